#pragma once
// What the backend tells CUPS: status lines on its standard error, which CUPS
// shows as the job's state, and the exit status that decides what becomes of the
// job.
#include <string>

namespace printing {

// The exit statuses CUPS gives a meaning to (cups/backend.h).
constexpr int BackendOk = 0;
constexpr int BackendFailed = 1;
constexpr int BackendCancel = 5;

// One status line for CUPS: "INFO: ", "ERROR: "...
void say(const char *prefix, const std::string &text);

// The words of a system error (an errno), for a status line.
std::string errorText(int error);

} // namespace printing
