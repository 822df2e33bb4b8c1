/*
 * Maps each send result to its journal name and back, and to its French words for users. The
 * reverse lookup is built on the forward one by trying every result, so the two cannot disagree
 * without a second table.
 */
#include "core/FaxResult.h"

#include <array>

namespace {

// Every enumerator, in declaration order; a result left out here could be written to the journal
// but never read back.
constexpr std::array AllResults{FaxResult::Sent,     FaxResult::QuotaReached, FaxResult::Refused,
                                FaxResult::Rejected, FaxResult::Failed,       FaxResult::Uncertain,
                                FaxResult::Interrupted};

} // namespace

QString faxResultName(FaxResult result)
{
    switch (result) {
    case FaxResult::Sent:
        return QStringLiteral("sent");
    case FaxResult::QuotaReached:
        return QStringLiteral("quota");
    case FaxResult::Refused:
        return QStringLiteral("refused");
    case FaxResult::Rejected:
        return QStringLiteral("rejected");
    case FaxResult::Failed:
        return QStringLiteral("failed");
    case FaxResult::Uncertain:
        return QStringLiteral("uncertain");
    case FaxResult::Interrupted:
        break;
    }
    // Interrupted, and any value no case matches, ends here, so the function returns on every
    // path.
    return QStringLiteral("interrupted");
}

std::optional<FaxResult> faxResultFromName(const QString &name)
{
    for (FaxResult result : AllResults) {
        // Comparison is exact and case-sensitive: "quota" gives QuotaReached, while "Quota" or an
        // empty name gives nullopt.
        if (faxResultName(result) == name)
            return result;
    }
    return std::nullopt;
}

QString faxResultText(FaxResult result)
{
    switch (result) {
    case FaxResult::Sent:
        return QStringLiteral("envoyé");
    case FaxResult::QuotaReached:
        return QStringLiteral("limite d'envoi atteinte");
    case FaxResult::Refused:
        return QStringLiteral("refusé avant l'envoi");
    case FaxResult::Rejected:
        return QStringLiteral("refusé par le site");
    case FaxResult::Failed:
        return QStringLiteral("échec");
    case FaxResult::Uncertain:
        return QStringLiteral("peut-être envoyé");
    case FaxResult::Interrupted:
        break;
    }
    // As in faxResultName, Interrupted's words come after the switch.
    return QStringLiteral("interrompu");
}
