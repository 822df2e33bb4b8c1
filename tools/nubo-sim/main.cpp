// nubo-sim: a small local imitation of the Nubo subscriber web site.
//
// Zirired sends faxes by driving a hidden browser through that site. The
// tests, the demo and the benchmark point it at this server instead, so they
// run offline and can check what was "sent": every accepted fax is appended
// as one JSON line to the --record file. Only the pages Zirired walks through
// exist (login, console, telephone section, fax form), plus a few decoy links
// and two alternative behaviours: a full fax quota, and a login landing page
// that embeds console.pl in a frame. Faults can be put on the stages of a send
// (a cut connection, an error status, a redirect loop, a page that never ends,
// a slow page, a page held after it is made, a missing element) so that the
// tests see how the program copes, --upload-rate takes a submission in as
// slowly as a poor line brings it, --quota-after lets a number of faxes through
// before the quota is reached, and --tls serves https with a throw-away
// certificate no browser trusts.
//
// The real site is picky and slow in ways of its own, and so is this one: it
// refuses a recipient that is not a French 10-digit number (unless
// --accept-any-recipient) and, with --max-size, a document that is too big,
// answering with the form again; --end-session-after drops the session after
// one stage; --login-wait puts a waiting page with a timed refresh between the
// login and the console; --refusal-refresh sends the wrong-password page back
// to the login form by itself; --sent-page form answers a fax with a redirect
// to a result page that holds the form again; --assets gives every page slow
// style sheets and images of the site's own; --hanging-asset adds a statistics
// image or script from another port that never answers; --links-by-script
// leaves the console's telephone link to a script run at the load event, and
// --form-by-script the fax form to a script that fetches it a while after;
// --send-button keeps the form's button disabled until a document is chosen, or
// for good; --maintenance puts a maintenance page in place of the console.
//
// The parts: Options (the command line and its usage text), Site (the pages
// and sessions), Faults (the faults and how each is served; Faults.h says how
// to add one), Html (the frame of every page), Request (queries and cookies as
// the site reads them), Tls (the throw-away certificate), SilentServer (the far
// end of --hanging-asset) and Stopping (the end of a run, which every held
// answer waits on). This file only puts them together.

#include "Options.h"
#include "SilentServer.h"
#include "Site.h"
#include "Stopping.h"
#include "Tls.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

using namespace nubosim;

int main(int argc, char **argv) {
    const Options opt = parseArgs(argc, argv);

    if (!opt.recordFile.empty()) {
        // Fail now rather than at the first fax; also lets readers open the file
        // before anything was sent.
        std::ofstream probe(opt.recordFile, std::ios::app);
        if (!probe) {
            std::cerr << "nubo-sim: cannot open record file " << opt.recordFile << "\n";
            return 1;
        }
    }

    // Block the stop signals before any thread exists so that they all inherit
    // the mask and only the waiter below receives them; stopping the server
    // from a real signal handler would not be safe.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const std::unique_ptr<httplib::Server> server = makeServer(opt.tls);
    if (!server) {
        std::cerr << "nubo-sim: cannot set up TLS\n";
        return 1;
    }
    httplib::Server &svr = *server;
    // httplib's default also sets SO_REUSEPORT, which lets a second simulator
    // bind a port that is already taken and share its connections.
    //
    // httplib writes the headers and the body of an answer apart; on a reused
    // connection Nagle's algorithm then holds the body until the client's
    // delayed ack, some 40 ms. This httplib (0.11) sets its socket options and
    // TCP_NODELAY on the listening socket only, and Linux hands TCP_NODELAY on
    // to every socket accept() returns from it.
    svr.set_tcp_nodelay(true);
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    // Faxes of several tens of MB must go through.
    svr.set_payload_max_length(size_t(1) << 30);
    // httplib gives each connection a thread of its pool for as long as it is
    // kept alive, and the library's pool has 8 or so: a browser's connections
    // waiting on slow assets, hung pages or idle keep-alives would leave none
    // for the pages themselves.
    svr.new_task_queue = [] { return new httplib::ThreadPool(64); };

    Site site(opt);
    site.install(svr);

    const int port = opt.port == 0 ? svr.bind_to_any_port("127.0.0.1")
                                   : (svr.bind_to_port("127.0.0.1", opt.port) ? opt.port : -1);
    if (port <= 0) {
        std::cerr << "nubo-sim: cannot listen on 127.0.0.1:" << opt.port << "\n";
        return 1;
    }

    SilentServer silent;
    if (opt.hanging != Hanging::None && !silent.open()) {
        std::cerr << "nubo-sim: cannot listen on a second port of 127.0.0.1\n";
        return 1;
    }
    // Before the first request: the pages only read it.
    setPageExtras(pageExtras(opt, silent.port()));

    std::thread waiter([&svr, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // stop() does nothing until the accept loop runs; a signal can come
        // right after the port line.
        while (!svr.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_stopping = true;
        svr.stop();
    });
    waiter.detach();  // never joined: it may still be waiting when the server ends

    std::printf("port %d\n", port);
    if (opt.hanging != Hanging::None) {
        std::printf("hanging-port %d\n", silent.port());
        silent.start();
    }
    std::fflush(stdout);

    const bool ok = svr.listen_after_bind();
    g_stopping = true;  // also when listening failed: the silent port lets go too
    silent.join();
    return ok ? 0 : 1;
}
