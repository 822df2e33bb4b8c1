// The end of a run, as every held answer and the silent server see it.

#pragma once

#include <atomic>

namespace nubosim {

// Set before the server stops, so that answers held open let go of their thread.
extern std::atomic<bool> g_stopping;

// Sleeps `ms`, but lets go of the thread as soon as the server stops.
void hold(int ms);

}  // namespace nubosim
