// The far end of --hanging-asset: a statistics server of another host that
// takes connections and never answers. It reads what comes and throws it away,
// so that the client is never stuck on a full window, and writes nothing until
// the server stops.

#pragma once

#include <thread>
#include <vector>

namespace nubosim {

class SilentServer {
public:
    ~SilentServer();

    // Listens on 127.0.0.1 and, when it can, on the same port of ::1, since a
    // browser may try "localhost" there first; false when 127.0.0.1 fails.
    bool open();
    int port() const { return port_; }

    // Serves on a thread of its own until g_stopping is set.
    void start();
    void join();

private:
    bool listenOn(int family);
    void run();

    std::vector<int> listeners_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace nubosim
