#pragma once
// The faxes of one send, to each recipient in turn through one submission. Every one
// is checked before any goes; a failure does not stop the next one, the quota stops
// those after it, and a request to stop all of them. The lines of each run are
// printed as they come, and a send to several ends on one summary line each.
#include "cli/RecipientLookup.h"
#include "cli/SendExitStatus.h"
#include "fax/FaxRequest.h"

#include <QList>

#include <optional>

class FaxSubmission;
class StatusPrinter;
class TerminationWatcher;
class TimingLines;

class RecipientRun {
public:
    // termination tells of the requests to stop; it interrupts the submission itself.
    RecipientRun(FaxSubmission &submission, const TerminationWatcher &termination, const StatusPrinter &printer,
                 const TimingLines &timings);

    // Sends request to each recipient's number, in the order given: one result per
    // recipient, or the refusal that ended the send before any run.
    SendEnd send(const FaxRequest &request, const QList<ResolvedRecipient> &recipients);

private:
    // The first refusal of the checks, run for the journal to record it; nothing when
    // every fax can go.
    std::optional<FaxOutcome> firstRefusal(const QList<FaxRequest> &faxes);
    // The run of the fax to the recipient at index (from 0), after its start mark.
    FaxOutcome runOne(qsizetype index, const FaxRequest &fax, const ResolvedRecipient &recipient, bool several);

    FaxSubmission &m_submission;
    const TerminationWatcher &m_termination;
    const StatusPrinter &m_printer;
    const TimingLines &m_timings;
};
