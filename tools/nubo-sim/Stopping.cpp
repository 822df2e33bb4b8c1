/*
 * Defines the shared stop flag and a sleep that checks it between slices.
 */
#include "Stopping.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace nubosim {

std::atomic<bool> g_stopping{false};

void hold(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!g_stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        // Slices of at most 100 ms: a 250 ms hold sleeps 100, 100, then 50.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(100)));
    }
}

}  // namespace nubosim
