#pragma once
// A job with a number: "zirired --send" run for the user, the document on its
// standard input, watched until it ends. Its lines are relayed to CUPS as they
// come; it is stopped when CUPS cancels the job or past the time limit, and
// reaped with everything it started.
#include "Account.h"
#include "JobRules.h"

#include <string>

namespace printing {

// A send takes a minute or two; past this something is stuck.
constexpr int SendTimeLimitSeconds = 15 * 60;

// From now on, SIGTERM (CUPS cancelling the job) is noted rather than fatal, and a
// send running or about to run is stopped.
void catchCancel();

// How a send went: never started, nothing can have reached the site (whyNotStarted
// says what failed), or started and ended as end tells.
struct SendRun {
    bool started = false;
    std::string whyNotStarted;
    SendEnd end;
};

// Runs zirired --send --to=number --name=name, the document read from its start.
SendRun superviseSend(const Account &account, int document, const std::string &number, const std::string &name);

} // namespace printing
