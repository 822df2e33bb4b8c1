#include "cli/SendExitStatus.h"

#include "core/ExitStatusAndFolders.h"
#include "platform/Termination.h"

#include <algorithm>

using namespace zirired;

SendEnd SendEnd::usage()
{
    SendEnd end;
    end.usageError = true;
    return end;
}

SendEnd SendEnd::before(FaxResult result, int stopSignal)
{
    SendEnd end;
    end.endedBeforeRuns = result;
    end.stopSignal = stopSignal;
    return end;
}

int sendExitStatus(const SendEnd &end)
{
    QList<FaxResult> results;
    if (end.endedBeforeRuns)
        results.append(*end.endedBeforeRuns);
    for (const RecipientResult &result : end.results) {
        if (result.outcome)
            results.append(result.outcome->result);
    }
    const bool everyOneSent = !end.usageError && !end.endedBeforeRuns
        && std::all_of(end.results.cbegin(), end.results.cend(), [](const RecipientResult &result) {
               return result.outcome && result.outcome->result == FaxResult::Sent;
           });

    // The most pressing first, once other recipients may have been tried:
    // - a signal: whoever stopped the send asked for it, and a shell reads 128 + N as
    //   such; a document already up says so on its own line and in the journal;
    // - a usage error: found before anything is tried, it is alone;
    // - the quota: the recipients after it were not tried and are still to send;
    // - a fax that may have gone (4), above any refusal or failure, so that no script
    //   sends it again without looking on the site;
    // - a check's refusal (2): before the runs it stops them all; during them the
    //   document changed after it was checked (gone, emptied). Either way the caller
    //   has its input to mend, where a failure (1) may pass when tried again;
    // - any other end, or a recipient not tried, is a failure; 0 only when each was sent.
    if (end.stopSignal != 0)
        return TerminationWatcher::exitStatus(end.stopSignal);
    if (end.usageError)
        return ExitUsage;
    if (results.contains(FaxResult::QuotaReached))
        return ExitQuota;
    if (results.contains(FaxResult::Uncertain))
        return ExitUncertain;
    if (results.contains(FaxResult::Refused))
        return ExitUsage;
    return everyOneSent ? ExitSent : ExitFailed;
}
