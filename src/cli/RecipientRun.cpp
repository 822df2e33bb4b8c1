#include "cli/RecipientRun.h"

#include "cli/StatusPrinter.h"
#include "cli/TimingLines.h"
#include "fax/FaxSubmission.h"
#include "platform/Termination.h"

RecipientRun::RecipientRun(FaxSubmission &submission, const TerminationWatcher &termination,
                           const StatusPrinter &printer, const TimingLines &timings)
    : m_submission(submission), m_termination(termination), m_printer(printer), m_timings(timings)
{
}

SendEnd RecipientRun::send(const FaxRequest &request, const QList<ResolvedRecipient> &recipients)
{
    QList<FaxRequest> faxes;
    for (const ResolvedRecipient &recipient : recipients) {
        faxes.append(request);
        faxes.last().recipient = recipient.number;
        faxes.last().recipientTyped = recipient.typed;
    }
    if (firstRefusal(faxes))
        return SendEnd::before(FaxResult::Refused);

    const bool several = faxes.size() > 1;
    SendEnd end;
    bool quotaReached = false;
    for (qsizetype i = 0; i < faxes.size(); ++i) {
        // A request to stop between two runs, not delivered yet, starts no other.
        if (!quotaReached && end.stopSignal == 0 && m_termination.received() != 0) {
            end.stopSignal = m_termination.received();
            m_printer.printFailure(FaxSubmission::interruptedOutcome().message);
        }
        // The quota holds for every later fax; a request to stop, for the whole send.
        if (quotaReached || end.stopSignal != 0) {
            end.results.append({std::nullopt, quotaReached});
            continue;
        }
        const FaxOutcome outcome = runOne(i, faxes.at(i), recipients.at(i), several);
        quotaReached = outcome.result == FaxResult::QuotaReached;
        // Stopped by a signal, whatever the outcome: an upload cut short is uncertain.
        end.stopSignal = m_termination.received();
        end.results.append({outcome, false});
        m_timings.mark(QStringLiteral("journal-us %1 %2")
                           .arg(m_submission.journalWaitedMicroseconds())
                           .arg(m_submission.journalMicroseconds()));
        if (several)
            m_timings.mark(QStringLiteral("recipient-end %1").arg(i + 1));
    }

    if (several) {
        for (qsizetype i = 0; i < end.results.size(); ++i)
            writeLine(stderr, recipientSummary(recipients.at(i).label(), end.results.at(i)));
    }
    return end;
}

std::optional<FaxOutcome> RecipientRun::firstRefusal(const QList<FaxRequest> &faxes)
{
    // Nothing goes unless everyone can be sent to.
    for (const FaxRequest &fax : faxes) {
        if (!FaxSubmission::refusal(fax))
            continue;
        const FaxOutcome refused = m_submission.run(fax);
        m_printer.printError(refused.message);
        return refused;
    }
    return std::nullopt;
}

FaxOutcome RecipientRun::runOne(qsizetype index, const FaxRequest &fax, const ResolvedRecipient &recipient,
                                bool several)
{
    if (several)
        m_timings.mark(QStringLiteral("recipient-start %1").arg(index + 1));
    // A number says who it is; a name, which number it stood for.
    if (!recipient.contactName.isEmpty())
        m_printer.print(StatusLine::info(QStringLiteral("Destinataire : ") + recipient.label()));
    const FaxOutcome outcome = m_submission.run(fax);
    if (outcome.result == FaxResult::Refused)  // checked before: only a file changed meanwhile
        m_printer.printError(outcome.message);
    else if (outcome.result == FaxResult::Interrupted)
        m_printer.printFailure(outcome.message);  // the submission leaves it to whoever stopped it to say so
    return outcome;
}
