#include "SilentServer.h"

#include "Stopping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace nubosim {

SilentServer::~SilentServer() {
    for (int fd : listeners_) ::close(fd);
}

bool SilentServer::open() {
    if (!listenOn(AF_INET)) return false;
    // A failure on IPv6 is ignored, and the server serves IPv4 only.
    listenOn(AF_INET6);
    return true;
}

void SilentServer::start() {
    thread_ = std::thread([this] { run(); });
}

void SilentServer::join() {
    if (thread_.joinable()) thread_.join();
}

bool SilentServer::listenOn(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&addr);
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<uint16_t>(port_));
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *in;
    } else {
        // Keeps the ::1 socket to IPv6 alone, so that it does not clash with the IPv4 listener on
        // the same port.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port_));
        in6->sin6_addr = in6addr_loopback;
        len = sizeof *in6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    // Port 0 lets the kernel choose a free port. It is read back from the IPv4 listener, so the
    // IPv6 listener then binds that same port.
    if (port_ == 0) {
        sockaddr_in bound{};
        socklen_t boundLen = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLen);
        port_ = ntohs(bound.sin_port);
    }
    listeners_.push_back(fd);
    return true;
}

void SilentServer::run() {
    std::vector<pollfd> fds;
    for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
    // The listeners fill the first `listening` entries, and each accepted client is appended after
    // them.
    const size_t listening = fds.size();
    char buffer[4096];
    while (!g_stopping) {
        // The 100 ms timeout means g_stopping is checked at least that often. Timeouts and poll
        // errors just loop again.
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            if (i < listening) {
                // Clients are blocking sockets, which is why recv below passes MSG_DONTWAIT.
                const int client = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) fds.push_back({client, POLLIN, 0});
                continue;
            }
            // The client closed its end or the line broke: let it go.
            if (::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0 ||
                (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                ::close(fds[i].fd);
                // The client is only marked here and erased after the loop, so the indices stay
                // valid while the loop runs.
                fds[i].fd = -1;
            }
        }
        fds.erase(std::remove_if(fds.begin() + listening, fds.end(),
                                 [](const pollfd &p) { return p.fd < 0; }),
                  fds.end());
        for (pollfd &p : fds) p.revents = 0;
    }
    // The clients are closed here, and the listeners are closed by the destructor.
    for (size_t i = listening; i < fds.size(); ++i) ::close(fds[i].fd);
}

}  // namespace nubosim
