#pragma once
// The exit status of `zirired --send`: one status for the whole send, whatever became
// of each recipient, the most pressing first: a signal, a usage error, the quota, a
// fax that may have gone, a check's refusal, a failure (why: SendExitStatus.cpp).
#include "cli/RecipientSummary.h"
#include "core/FaxResult.h"

#include <QList>

#include <optional>

// What a send came to, as its exit status reads it.
struct SendEnd {
    // The arguments make no send (a name of no contact, or of several): nothing tried.
    bool usageError = false;
    // How the send ended before any recipient's run, for all of them: a failure of the
    // command line itself (Failed: run as root, the address book or standard input
    // unreadable), a request to stop while standard input was read (Interrupted), a
    // check that refused one recipient, so that nothing goes to anyone (Refused).
    std::optional<FaxResult> endedBeforeRuns;
    // One per recipient, in the order given, once the runs began.
    QList<RecipientResult> results;
    // The signal that stopped the send, SIGINT or SIGTERM; 0 when none did.
    int stopSignal = 0;

    static SendEnd usage();
    static SendEnd before(FaxResult result, int stopSignal = 0);
};

int sendExitStatus(const SendEnd &end);
