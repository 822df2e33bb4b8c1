#include "cli/SendExitStatus.h"

#include "core/ExitStatusAndFolders.h"
#include "platform/Termination.h"

int sendExitStatus(const QList<FaxResult> &results, int stopSignal)
{
    if (stopSignal != 0)
        return TerminationWatcher::exitStatus(stopSignal);
    if (results.contains(FaxResult::QuotaReached))
        return zirired::ExitQuota;
    if (results.contains(FaxResult::Uncertain))
        return zirired::ExitUncertain;
    for (const FaxResult failure :
         {FaxResult::Failed, FaxResult::Rejected, FaxResult::Refused, FaxResult::Interrupted}) {
        if (results.contains(failure))
            return zirired::ExitFailed;
    }
    return zirired::ExitSent;
}
