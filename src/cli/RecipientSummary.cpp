/*
 * Builds one recipient's summary line from its RecipientResult: why it was not tried, or its
 * result's words followed by a page count or a reason.
 */
#include "cli/RecipientSummary.h"

#include "fax/FaxSubmission.h"

QString recipientSummary(const QString &recipient, const RecipientResult &result)
{
    if (!result.outcome) {
        return QStringLiteral("%1 : non tenté (%2)")
            .arg(recipient,
                 result.notTriedForQuota ? QStringLiteral("limite atteinte") : QStringLiteral("envoi interrompu"));
    }
    const FaxOutcome &outcome = *result.outcome;
    const QString words = faxResultText(outcome.result);
    const bool explained = outcome.result == FaxResult::Failed || outcome.result == FaxResult::Rejected
        || outcome.result == FaxResult::Refused;
    // What went, or may have: its pages, when they are known.
    if ((outcome.result == FaxResult::Sent || outcome.result == FaxResult::Uncertain) && outcome.pages > 0) {
        return QStringLiteral("%1 : %2, %3").arg(recipient, words, FaxSubmission::pagesText(outcome.pages));
    }
    // A sent or uncertain fax with no known pages also ends here with its bare words; simplified()
    // keeps a multi-line message on one line.
    if (!explained || outcome.message.isEmpty())
        return QStringLiteral("%1 : %2").arg(recipient, words);
    return QStringLiteral("%1 : %2 (%3)").arg(recipient, words, outcome.message.simplified());
}
