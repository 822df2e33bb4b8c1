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
// leaves the console's telephone link to a script run at the load event.

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

enum class Mode { Normal, Quota, Frame };

// The requests a send makes, in order.
enum class Stage { Login, Console, Telephone, FaxForm, Submit };
enum class FaultKind { Cut, Http500, Http503, RedirectLoop, Hang, Slow, Late, Missing };
// What the program looks for on the pages, for missing@ELEMENT.
enum class Element { TelephoneLink, FaxLink, Destinataire, Masque, EmailAck, Document, Envoyer };

// How a fax that went through is answered: with a page of its own, or with a
// redirect to the form again, which says the fax went.
enum class SentPage { Plain, Form };
// What --hanging-asset puts on every page.
enum class Hanging { None, Image, Script };

struct Fault {
    FaultKind kind;
    Stage stage;
    Element element = Element::TelephoneLink;  // missing only
};

struct Options {
    int port = 0;
    std::string recordFile;
    Mode mode = Mode::Normal;
    int delayMs = 0;
    std::string login = "0123456789";
    std::string password = "secret";
    std::vector<Fault> faults;
    int faultTimes = 1;  // 0: every request
    int slowMs = 2000;
    int uploadRate = 0;  // bytes a second of a submission's body; 0: no limit
    int quotaAfter = -1;  // faxes accepted before the quota page; -1: no such limit
    bool tls = false;
    bool anyRecipient = false;          // no check of the recipient's number
    long long maxSize = -1;             // largest document taken, in bytes; -1: no limit
    std::optional<Stage> endSessionAfter;
    int loginWait = -1;                 // seconds on the waiting page; -1: no waiting page
    int refusalRefresh = -1;            // seconds before the refusal goes back to /; -1: never
    SentPage sentPage = SentPage::Plain;
    int assets = 0;                     // the site's own style sheets and images per page
    int assetMs = 200;                  // how long each of them takes
    Hanging hanging = Hanging::None;
    bool linksByScript = false;
};

// Set before the server stops, so that answers held open let go of their thread.
std::atomic<bool> g_stopping{false};

constexpr const char *kHtml = "text/html; charset=utf-8";

const char *const kUsage =
    "Usage: nubo-sim [--port N] [--record FILE] [--mode normal|quota|frame]\n"
    "                [--delay MS] [--login L] [--password P] [--tls]\n"
    "                [--fault KIND@STAGE | --fault missing@ELEMENT]... [--fault-times N]\n"
    "                [--slow-ms MS] [--upload-rate BYTES_PER_SECOND] [--quota-after N]\n"
    "                [--accept-any-recipient] [--max-size BYTES] [--end-session-after STAGE]\n"
    "                [--login-wait SECONDS] [--refusal-refresh SECONDS]\n"
    "                [--sent-page plain|form] [--assets N] [--asset-ms MS]\n"
    "                [--hanging-asset[=image|script]] [--links-by-script]\n"
    "\n"
    "Local imitation of the Nubo subscriber site. Listens on 127.0.0.1 only and,\n"
    "once listening, prints one line \"port N\" on stdout (with --hanging-asset,\n"
    "a second line \"hanging-port N\" follows it).\n"
    "\n"
    "  --port N       port to listen on; 0 or absent picks a free one\n"
    "  --record FILE  append one JSON line per accepted fax to FILE (created empty\n"
    "                 at start if missing); without it, submissions are not logged\n"
    "                 anywhere\n"
    "  --mode M       normal: usual site (default)\n"
    "                 quota:  every fax is refused with the quota page\n"
    "                 frame:  login lands on /accueil.pl, which frames console.pl\n"
    "  --quota-after N\n"
    "                 the first N faxes are accepted, every later one is refused\n"
    "                 with the quota page, as in quota mode (0: from the first);\n"
    "                 counted over every login of the run\n"
    "  --delay MS     hold every response MS milliseconds before sending it\n"
    "  --upload-rate BYTES_PER_SECOND\n"
    "                 read the body of a submission (POST /tel_fax.pl) no faster\n"
    "                 than that, as over a slow line: the browser's upload slows\n"
    "                 down to it. A body that does not arrive whole (the browser\n"
    "                 gave up) is not recorded. 0 or absent: no limit\n"
    "  --login L      accepted subscriber login (default 0123456789)\n"
    "  --password P   accepted password (default secret)\n"
    "  --tls          serve https with a self-signed certificate for 127.0.0.1\n"
    "                 made at start and kept in memory only (no browser trusts it);\n"
    "                 the port line is the same\n"
    "  --help         show this text\n"
    "\n"
    "What the site takes:\n"
    "  --accept-any-recipient\n"
    "                 take any destinataire. Without it a submission whose\n"
    "                 destinataire is not a French number of 10 digits (0, then\n"
    "                 1-9, then 8 digits; nothing else) is answered with the fax\n"
    "                 form again under an error, status 200; nothing recorded\n"
    "  --max-size BYTES\n"
    "                 a document larger than BYTES is answered the same way, under\n"
    "                 its own error; nothing recorded (default: no limit). Checked\n"
    "                 after the missing document, which keeps its own answer\n"
    "  --end-session-after STAGE\n"
    "                 every time the page of that STAGE has been answered, the\n"
    "                 session it used (for login: the one it opened) ends; the next\n"
    "                 request with it is sent to /login/erreur.pl\n"
    "\n"
    "How the site answers:\n"
    "  --login-wait SECONDS\n"
    "                 a successful login goes to /login/attente.pl, a waiting page\n"
    "                 that refreshes to the console (/accueil.pl in frame mode)\n"
    "                 after SECONDS; it needs the login's session\n"
    "  --refusal-refresh SECONDS\n"
    "                 the wrong-password page refreshes to / after SECONDS\n"
    "  --sent-page P  plain: a fax taken is answered with a page of its own\n"
    "                 (default); form: with a 303 to /tel_fax.pl?envoi=ok, which\n"
    "                 says the fax went and holds the fax form again. That page is\n"
    "                 not the faxform stage: no fault reaches it\n"
    "  --assets N     every HTML page carries N of the site's own assets, the same\n"
    "                 on every page: N/2 style sheets /static/styleK.css in the head,\n"
    "                 the rest images /static/imageK.png in the body (default 0)\n"
    "  --asset-ms MS  how long each asset takes to be answered (default 200); they\n"
    "                 need no session and may be cached for an hour\n"
    "  --hanging-asset[=image|script]\n"
    "                 also listen on a second port of 127.0.0.1 (and of ::1 when\n"
    "                 free) that takes connections, reads them and never answers\n"
    "                 until the server stops, and put on every HTML page a\n"
    "                 statistics tag from it, named by \"localhost\" as from another\n"
    "                 host: image (the default) a 1x1 <img> pixel.gif in the body,\n"
    "                 script a <script src> stats.js in the head, which blocks the\n"
    "                 page's parsing. https in the tag's address with --tls\n"
    "  --links-by-script\n"
    "                 the console's telephone link is not in its HTML: a script adds\n"
    "                 it to the list at the window's load event\n"
    "\n"
    "Faults, each on the requests of one stage of a send:\n"
    "  --fault KIND@STAGE       repeatable; one KIND per STAGE\n"
    "  --fault missing@ELEMENT  repeatable; the page goes without that element\n"
    "  --fault-times N          the first N requests of a faulted stage get the\n"
    "                           fault, later ones are served normally (default 1;\n"
    "                           0: every request); the requests of a redirect loop\n"
    "                           after its first do not count\n"
    "  --slow-ms MS             how long slow and late hold an answer (default 2000)\n"
    "\n"
    "  STAGE  login      GET /login/login.pl\n"
    "         console    GET /console.pl without sommaire (/accueil.pl in frame mode)\n"
    "         telephone  GET /console.pl?sommaire=telephone\n"
    "         faxform    GET /tel_fax.pl\n"
    "         submit     POST /tel_fax.pl\n"
    "  KIND   cut            headers with a Content-Length, half the body, then the\n"
    "                        connection closed. Where the site answers with a\n"
    "                        redirect (login, quota), the cut answer is a 200 page\n"
    "                        linking to its target, as a browser follows a redirect\n"
    "                        on its headers alone. A cut submit is recorded first:\n"
    "                        the site took the fax, then the connection dropped.\n"
    "         http500        a 500 \"Erreur interne\" page instead; nothing recorded\n"
    "         http503        a 503 \"Service indisponible\" page instead; nothing\n"
    "                        recorded\n"
    "         redirect-loop  a redirect to the same address plus \"boucle=1\", which\n"
    "                        redirects to itself forever; nothing recorded\n"
    "         hang           headers (a Content-Length never reached) and the start\n"
    "                        of a page, then a space every 100 ms until the client\n"
    "                        goes away or the server stops; nothing recorded\n"
    "         slow           the answer is held --slow-ms MS, then served normally\n"
    "                        (a slow submit is recorded after the hold)\n"
    "         late           the answer is made normally, then held --slow-ms MS\n"
    "                        before it is sent (a late submit is recorded first)\n"
    "  ELEMENT  telephone-link  the console's link to ?sommaire=telephone\n"
    "           fax-link        the telephone page's link to tel_fax.pl\n"
    "           destinataire, masque, email_ack, document, envoyer\n"
    "                           that INPUT of the fax form\n"
    "\n"
    "Record line: {\"login\", \"recipient\", \"masque\", \"email_ack\", \"file_name\",\n"
    "\"size\", \"sha256\"}. GET /health answers \"ok\" without a session.\n"
    "Refused submissions (recipient, size, missing document, quota) are not recorded.\n";

// ---------------------------------------------------------------- helpers

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX only. httplib's own query parsing turns '+' into a space, which
// would corrupt passwords holding a literal '+'.
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]);
            int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// First value of each key in the raw query of the request target.
std::map<std::string, std::string> rawQuery(const httplib::Request &req) {
    std::map<std::string, std::string> params;
    const auto q = req.target.find('?');
    if (q == std::string::npos) return params;
    std::string_view rest(req.target);
    rest.remove_prefix(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string()
                                                         : percentDecode(pair.substr(eq + 1));
        params.emplace(std::move(key), std::move(value));
    }
    return params;
}

std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// What every page of the site carries besides its own content: the site's
// style sheets and images (--assets) and the statistics tag of --hanging-asset.
// Made once before the server starts, only read afterwards.
struct PageExtras {
    std::string head;       // end of the head
    std::string bodyStart;  // start of the body, where a site puts its banner
    std::string bodyEnd;    // end of the body, where statistics tags go
};
PageExtras g_extras;

// `head` goes into this page's head only (a refresh, say).
std::string page(const std::string &title, const std::string &body,
                 const std::string &head = std::string()) {
    return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           title + " - Nubo</title>\n" + head + g_extras.head + "</head>\n<body>\n" +
           g_extras.bodyStart + body + g_extras.bodyEnd + "</body>\n</html>\n";
}

std::string refreshTo(int seconds, const std::string &url) {
    return "<meta http-equiv=\"refresh\" content=\"" + std::to_string(seconds) + ";url=" + url +
           "\">\n";
}

// Sleeps `ms`, but lets go of the thread as soon as the server stops.
void hold(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!g_stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(100)));
    }
}

// The recipients the site takes: French numbers of 10 digits, 0 then 1-9 then
// eight more, written without spaces or a country code.
bool frenchNumber(const std::string &n) {
    if (n.size() != 10 || n[0] != '0' || n[1] < '1' || n[1] > '9') return false;
    for (char c : n)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string sha256Hex(const std::string &data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += digits[md[i] >> 4];
        out += digits[md[i] & 0xf];
    }
    return out;
}

std::string newSessionId() {
    // libstdc++'s random_device reads the kernel's entropy source.
    static std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {  // 4 x 32 bits
        uint32_t v = rd();
        for (int j = 0; j < 8; ++j) {
            id += digits[v & 0xf];
            v >>= 4;
        }
    }
    return id;
}

std::optional<std::string> cookieValue(const httplib::Request &req, std::string_view name) {
    const size_t n = req.get_header_value_count("Cookie");
    for (size_t k = 0; k < n; ++k) {
        const std::string header = req.get_header_value("Cookie", k);
        std::string_view rest(header);
        while (!rest.empty()) {
            const auto semi = rest.find(';');
            std::string_view item = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
            const auto eq = item.find('=');
            if (eq != std::string_view::npos && item.substr(0, eq) == name)
                return std::string(item.substr(eq + 1));
        }
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ state

// The faults one request gets.
struct Served {
    std::optional<FaultKind> kind;  // any but Missing
    std::set<Element> missing;

    bool lacks(Element e) const { return missing.count(e) > 0; }
};

Stage stageOf(Element e) {
    switch (e) {
    case Element::TelephoneLink: return Stage::Console;
    case Element::FaxLink: return Stage::Telephone;
    default: return Stage::FaxForm;
    }
}

class Site {
public:
    explicit Site(Options opt) : opt_(std::move(opt)), used_(opt_.faults.size(), 0) {}

    void install(httplib::Server &svr);

private:
    // Counts this request against the stage's faults.
    Served take(Stage stage) {
        Served served;
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < opt_.faults.size(); ++i) {
            const Fault &f = opt_.faults[i];
            if (f.stage != stage || (opt_.faultTimes > 0 && used_[i] >= opt_.faultTimes)) continue;
            ++used_[i];
            if (f.kind == FaultKind::Missing) served.missing.insert(f.element);
            else served.kind = f.kind;
        }
        return served;
    }

    // The faults that answer in place of the page; true when the answer is made.
    bool serveInstead(const Served &served, const httplib::Request &req,
                      httplib::Response &res) const;
    // The faults that spoil the page once it is made.
    static void spoil(const Served &served, httplib::Response &res);

    // Makes the stage's page, with this request's faults, then ends the session
    // if --end-session-after names the stage.
    template <class Make>
    void faulted(Stage stage, const httplib::Request &req, httplib::Response &res, Make make) {
        const Served served = take(stage);
        if (!serveInstead(served, req, res)) {
            make(served);
            spoil(served, res);
            // Held here, after the page is made (and a submit recorded), since
            // httplib only sends the answer once the handler returns.
            if (served.kind == FaultKind::Late) hold(opt_.slowMs);
        }
        if (opt_.endSessionAfter == stage)
            endSession(stage == Stage::Login ? sessionSetBy(res) : cookieValue(req, "session"));
    }

    // The session a login answer opens, from its cookie.
    static std::optional<std::string> sessionSetBy(const httplib::Response &res) {
        const std::string cookie = res.get_header_value("Set-Cookie");
        const std::string prefix = "session=";
        if (cookie.rfind(prefix, 0) != 0) return std::nullopt;
        return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
    }

    void endSession(const std::optional<std::string> &id) {
        if (!id) return;
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.erase(*id);
        lastSent_.erase(*id);
    }

    std::optional<std::string> sessionLogin(const httplib::Request &req) {
        const auto id = cookieValue(req, "session");
        if (!id) return std::nullopt;
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = sessions_.find(*id);
        if (it == sessions_.end()) return std::nullopt;
        return it->second;
    }

    // Runs `handler` with the session's login, or sends the expired-session
    // redirect when there is none.
    template <class F>
    httplib::Server::Handler withSession(F handler) {
        return [this, handler](const httplib::Request &req, httplib::Response &res) {
            const auto login = sessionLogin(req);
            if (!login) {
                res.set_redirect("/login/erreur.pl");
                return;
            }
            handler(req, res, *login);
        };
    }

    void record(const nlohmann::ordered_json &line) {
        if (opt_.recordFile.empty()) return;
        const std::string text =
            line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::lock_guard<std::mutex> lock(mutex_);
        // Reopened each time so a reader sees the whole line as soon as we answer.
        std::ofstream out(opt_.recordFile, std::ios::app | std::ios::binary);
        out << text;
        out.close();
        if (!out) std::cerr << "nubo-sim: cannot write " << opt_.recordFile << "\n";
    }

    void login(const httplib::Request &req, httplib::Response &res);
    void console(const httplib::Request &req, httplib::Response &res, const std::string &login);
    std::string landingPage() const;
    std::string telephoneLink(const Served &served, int index) const;
    void consoleHome(httplib::Response &res, const std::string &login, const Served &served);
    void telephone(httplib::Response &res, const Served &served);
    void faxForm(httplib::Response &res, const Served &served);
    void sentForm(const httplib::Request &req, httplib::Response &res);
    void faxSubmit(const httplib::Request &req, httplib::Response &res, const std::string &login);
    bool readSubmission(const httplib::Request &req, const httplib::ContentReader &content,
                        httplib::Request &whole) const;

    // Whether --quota-after refuses the next fax.
    bool quotaReached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return opt_.quotaAfter >= 0 && accepted_ >= opt_.quotaAfter;
    }
    // Counts a fax against --quota-after; false when none is left.
    bool takeQuota() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (opt_.quotaAfter >= 0 && accepted_ >= opt_.quotaAfter) return false;
        ++accepted_;
        return true;
    }

    Options opt_;
    std::mutex mutex_;
    std::map<std::string, std::string> sessions_;  // id -> login
    std::map<std::string, std::string> lastSent_;  // id -> recipient of its last fax
    std::vector<int> used_;                        // per fault: requests it took
    int accepted_ = 0;                             // faxes taken, for --quota-after
};

// ------------------------------------------------------------------ faults

// Marks the requests of a redirect loop, which keep redirecting to themselves.
constexpr const char *kLoopKey = "boucle";

void hang(httplib::Response &res) {
    const auto start = std::make_shared<const std::string>(
        "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Nubo</title>\n</head>\n<body>\n<p>Chargement en cours");
    // A fixed length keeps httplib from compressing, which would hold back our
    // writes; the length is never reached.
    constexpr size_t kNeverReached = size_t(1) << 40;
    res.set_content_provider(
        kNeverReached, kHtml, [start](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0) return sink.write(start->data(), start->size());
            if (g_stopping) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Only a write finds out that the client went away; false closes our end.
            return !g_stopping && sink.is_writable() && sink.write(" ", 1);
        });
}

void cutHalfWay(httplib::Response &res) {
    if (res.status >= 300 && res.status < 400) {
        const std::string to = res.get_header_value("Location");
        res.headers.erase("Location");
        res.status = 200;
        res.set_content(page("Redirection", "<p>La suite est <a href=\"" + htmlEscape(to) +
                                                "\">ici</a>.</p>\n"),
                        kHtml);
    }
    const auto body = std::make_shared<const std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_content_provider(body->size(), type,
                             [body](size_t offset, size_t, httplib::DataSink &sink) {
                                 const size_t half = body->size() / 2;
                                 // false makes httplib close the connection.
                                 if (offset >= half) return false;
                                 return sink.write(body->data() + offset, half - offset);
                             });
}

bool Site::serveInstead(const Served &served, const httplib::Request &req,
                        httplib::Response &res) const {
    if (!served.kind) return false;
    switch (*served.kind) {
    case FaultKind::Http500:
        res.status = 500;
        res.set_content(page("Erreur interne",
                             "<h1>Erreur interne</h1>\n"
                             "<p>Le service est momentanément indisponible.</p>\n"),
                        kHtml);
        return true;
    case FaultKind::Http503:
        res.status = 503;
        res.set_content(page("Service indisponible",
                             "<h1>Service indisponible</h1>\n"
                             "<p>Le service d'envoi de fax est momentanément indisponible. "
                             "Réessayez plus tard.</p>\n"),
                        kHtml);
        return true;
    case FaultKind::RedirectLoop:
        res.set_redirect(req.target + (req.target.find('?') == std::string::npos ? "?" : "&") +
                         kLoopKey + "=1");
        return true;
    case FaultKind::Hang:
        hang(res);
        return true;
    case FaultKind::Slow:
        hold(opt_.slowMs);
        return false;
    case FaultKind::Late:  // held by faulted() once the page is made
    case FaultKind::Cut:
    case FaultKind::Missing:
        return false;
    }
    return false;
}

void Site::spoil(const Served &served, httplib::Response &res) {
    if (served.kind == FaultKind::Cut) cutHalfWay(res);
}

const std::string &loginFormHtml() {
    static const std::string html =
        "<form method=\"get\" action=\"/login/login.pl\">\n"
        "<p><label for=\"login\">Identifiant :</label>\n"
        "<input type=\"text\" id=\"login\" name=\"login\"></p>\n"
        "<p><label for=\"pass\">Mot de passe :</label>\n"
        "<input type=\"password\" id=\"pass\" name=\"pass\"></p>\n"
        "<p><input type=\"submit\" value=\"Se connecter\"></p>\n"
        "</form>\n";
    return html;
}

void Site::login(const httplib::Request &req, httplib::Response &res) {
    const auto params = rawQuery(req);
    const auto l = params.find("login");
    const auto p = params.find("pass");
    if (l == params.end() || p == params.end() || l->second != opt_.login ||
        p->second != opt_.password) {
        res.set_content(page("Connexion",
                             "<h1>Connexion à l'espace abonné</h1>\n"
                             "<p class=\"erreur\">Identifiant ou mot de passe incorrect</p>\n" +
                                 loginFormHtml(),
                             opt_.refusalRefresh >= 0 ? refreshTo(opt_.refusalRefresh, "/")
                                                      : std::string()),
                        kHtml);
        return;
    }
    const std::string id = newSessionId();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_[id] = l->second;
    }
    res.set_header("Set-Cookie", "session=" + id + "; Path=/; HttpOnly");
    res.set_redirect(opt_.loginWait >= 0 ? "/login/attente.pl" : landingPage());
}

// Where a login lands, the console stage.
std::string Site::landingPage() const {
    return opt_.mode == Mode::Frame ? "/accueil.pl" : "/console.pl";
}

// The console's link to the telephone section: in the list, or with
// --links-by-script added to the list by a script once the page has loaded, at
// position `index` of the list's items.
std::string Site::telephoneLink(const Served &served, int index) const {
    if (served.lacks(Element::TelephoneLink)) return std::string();
    if (!opt_.linksByScript)
        return "<li><a href=\"/console.pl?sommaire=telephone\">Téléphone</a></li>\n";
    // A real site's menus are often built by its scripts; the link then only
    // exists once the load event has run, after every asset of the page.
    return "<script>\n"
           "window.addEventListener('load', function () {\n"
           "  var list = document.querySelector('ul');\n"
           "  var item = document.createElement('li');\n"
           "  var link = document.createElement('a');\n"
           "  link.href = '/console.pl?sommaire=telephone';\n"
           "  link.textContent = 'Téléphone';\n"
           "  item.appendChild(link);\n"
           "  list.insertBefore(item, list.children[" +
           std::to_string(index) +
           "] || null);\n"
           "});\n"
           "</script>\n";
}

void Site::console(const httplib::Request &req, httplib::Response &res, const std::string &login) {
    const auto params = rawQuery(req);
    const auto cadre = params.find("cadre");
    if (cadre != params.end() && cadre->second == "bandeau") {
        res.set_content(page("Bandeau", "<p>Nubo - votre espace abonné</p>\n"), kHtml);
        return;
    }

    const auto sommaire = params.find("sommaire");
    const std::string back = "<p><a href=\"/console.pl\">Retour à la console</a></p>\n";
    if (sommaire == params.end()) {
        faulted(Stage::Console, req, res,
                [&](const Served &served) { consoleHome(res, login, served); });
    } else if (sommaire->second == "telephone") {
        faulted(Stage::Telephone, req, res, [&](const Served &served) { telephone(res, served); });
    } else {
        const std::string name = htmlEscape(sommaire->second);
        res.set_content(page("Rubrique " + name,
                             "<h1>Rubrique " + name + "</h1>\n"
                             "<p>Aucune option disponible pour le moment.</p>\n" +
                                 back),
                        kHtml);
    }
}

void Site::consoleHome(httplib::Response &res, const std::string &login, const Served &served) {
    // No link to the fax form here: Zirired has to go through the section.
    const std::string link = telephoneLink(served, 2);
    const bool inList = !opt_.linksByScript;
    res.set_content(page("Console",
                         "<h1>Espace abonné</h1>\n"
                         "<p>Ligne n° " + htmlEscape(login) + "</p>\n"
                         "<ul>\n"
                         "<li><a href=\"/console.pl?sommaire=internet\">Internet</a></li>\n"
                         "<li><a href=\"/console.pl?sommaire=television\">Télévision</a></li>\n" +
                             (inList ? link : std::string()) +
                             "<li><a href=\"/console.pl?sommaire=factures\">Factures</a></li>\n"
                             "</ul>\n" +
                             (inList ? std::string() : link)),
                    kHtml);
}

void Site::telephone(httplib::Response &res, const Served &served) {
    const std::string faxLink = served.lacks(Element::FaxLink)
                                    ? ""
                                    : "<li><a href=\"/tel_fax.pl\">Envoyer un fax</a></li>\n";
    res.set_content(page("Téléphone",
                         "<h1>Téléphone</h1>\n"
                         "<ul>\n"
                         "<li><a href=\"/tel_journal.pl\">Journal</a></li>\n" +
                             faxLink +
                             "</ul>\n"
                             "<p><a href=\"/console.pl\">Retour à la console</a></p>\n"),
                    kHtml);
}

// The fax form, less the elements the request's faults take away.
std::string faxFormHtml(const Served &served) {
    const auto unless = [&served](Element e, const char *html) {
        return served.lacks(e) ? std::string() : std::string(html);
    };
    return "<form method=\"post\" action=\"/tel_fax.pl\" enctype=\"multipart/form-data\">\n" +
           unless(Element::Destinataire,
                  "<p><label for=\"destinataire\">Numéro du destinataire :</label>\n"
                  "<input type=\"text\" id=\"destinataire\" name=\"destinataire\"></p>\n") +
           unless(Element::Masque,
                  "<p><label><input type=\"checkbox\" name=\"masque\" value=\"1\"> "
                  "Masquer mon numéro</label></p>\n") +
           unless(Element::EmailAck,
                  "<p><label><input type=\"checkbox\" name=\"email_ack\" value=\"1\"> "
                  "Recevoir un accusé de réception par courriel</label></p>\n") +
           unless(Element::Document,
                  "<p><label for=\"document\">Document à envoyer :</label>\n"
                  "<input type=\"file\" id=\"document\" name=\"document\"></p>\n") +
           unless(Element::Envoyer, "<p><input type=\"submit\" value=\"Envoyer\"></p>\n") +
           "</form>\n";
}

// The fax form page; `above` goes between the heading and the form (an error,
// the news that the last fax went).
std::string faxFormPage(const std::string &title, const Served &served,
                        const std::string &above = std::string()) {
    return page(title, "<h1>Envoyer un fax</h1>\n" + above + faxFormHtml(served));
}

void Site::faxForm(httplib::Response &res, const Served &served) {
    res.set_content(faxFormPage("Envoyer un fax", served), kHtml);
}

// GET /tel_fax.pl?envoi=ok of --sent-page form: the result of the session's last
// fax, with the form again for the next one. Not the faxform stage.
void Site::sentForm(const httplib::Request &req, httplib::Response &res) {
    std::optional<std::string> to;
    if (const auto id = cookieValue(req, "session")) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = lastSent_.find(*id);
        if (it != lastSent_.end()) to = it->second;
    }
    if (!to) {  // no fax went in this session: just the form
        res.set_content(faxFormPage("Envoyer un fax", Served()), kHtml);
        return;
    }
    res.set_content(faxFormPage("Fax envoyé", Served(),
                                "<p class=\"succes\">Votre fax a été envoyé au " + htmlEscape(*to) +
                                    ".</p>\n"),
                    kHtml);
}

void Site::faxSubmit(const httplib::Request &req, httplib::Response &res,
                     const std::string &login) {
    if (opt_.mode == Mode::Quota || quotaReached()) {
        res.set_redirect("/tel_ulfax.pl");
        return;
    }
    const std::string back =
        "<p><a href=\"/console.pl?sommaire=telephone\">Retour à la rubrique Téléphone</a></p>\n";
    // httplib puts every multipart field, files or not, into req.files.
    const auto field = [&req](const char *name) -> std::optional<httplib::MultipartFormData> {
        if (!req.has_file(name)) return std::nullopt;
        return req.get_file_value(name);
    };
    const auto document = field("document");
    if (!document || document->content.empty()) {
        res.set_content(page("Envoyer un fax",
                             "<h1>Envoyer un fax</h1>\n"
                             "<p class=\"erreur\">Aucun document joint</p>\n" +
                                 back),
                        kHtml);
        return;
    }
    const auto recipient = field("destinataire");
    const std::string to = recipient ? recipient->content : std::string();

    // A refused submission gets the form back, as from the real site, which
    // gives no other sign that nothing was sent.
    std::string refusals;
    if (!opt_.anyRecipient && !frenchNumber(to))
        refusals += "<p class=\"erreur\">Le numéro du destinataire n'est pas valide : seuls les "
                    "numéros français à 10 chiffres sont acceptés.</p>\n";
    if (opt_.maxSize >= 0 && document->content.size() > static_cast<size_t>(opt_.maxSize))
        refusals += "<p class=\"erreur\">Le document dépasse la taille maximale autorisée (" +
                    std::to_string(opt_.maxSize) + " octets).</p>\n";
    if (!refusals.empty()) {
        res.set_content(faxFormPage("Envoyer un fax", Served(), refusals), kHtml);
        return;
    }

    nlohmann::ordered_json line;
    line["login"] = login;
    line["recipient"] = to;
    line["masque"] = req.has_file("masque");
    line["email_ack"] = req.has_file("email_ack");
    line["file_name"] = document->filename;
    line["size"] = document->content.size();
    line["sha256"] = sha256Hex(document->content);
    // Counted once the fax is taken: two sends at once cannot both get the last one.
    if (!takeQuota()) {
        res.set_redirect("/tel_ulfax.pl");
        return;
    }
    record(line);

    if (opt_.sentPage == SentPage::Form) {
        if (const auto id = cookieValue(req, "session")) {
            std::lock_guard<std::mutex> lock(mutex_);
            lastSent_[*id] = to;
        }
        res.set_redirect("/tel_fax.pl?envoi=ok", 303);
        return;
    }
    res.set_content(page("Fax envoyé",
                         "<h1>Envoyer un fax</h1>\n"
                         "<p class=\"succes\">Votre fax a été envoyé au " + htmlEscape(to) +
                             ".</p>\n" + back),
                    kHtml);
}

// Holds a reader back to a rate: after each piece, sleeps until the bytes so far
// are due. The pieces are at most httplib's receive buffer (4 KiB).
class Throttle {
public:
    explicit Throttle(int bytesPerSecond)
        : rate_(bytesPerSecond), start_(std::chrono::steady_clock::now()) {}

    // False once the server is stopping: the read is abandoned.
    bool take(size_t bytes) {
        if (rate_ > 0) {
            taken_ += bytes;
            std::this_thread::sleep_until(
                start_ + std::chrono::microseconds(static_cast<int64_t>(taken_ * 1e6 / rate_)));
        }
        return !g_stopping;
    }

private:
    int rate_;
    std::chrono::steady_clock::time_point start_;
    uint64_t taken_ = 0;
};

// The whole body of a submission, read at the upload rate, into the fields httplib
// fills when it reads a body itself. False when it did not arrive whole.
bool Site::readSubmission(const httplib::Request &req, const httplib::ContentReader &content,
                          httplib::Request &whole) const {
    Throttle throttle(opt_.uploadRate);
    if (req.is_multipart_form_data()) {
        auto current = whole.files.end();
        return content(
            [&](const httplib::MultipartFormData &file) {
                current = whole.files.emplace(file.name, file);
                return true;
            },
            [&](const char *data, size_t length) {
                current->second.content.append(data, length);
                return throttle.take(length);
            });
    }
    return content([&](const char *data, size_t length) {
        whole.body.append(data, length);
        return throttle.take(length);
    });
}

void Site::install(httplib::Server &svr) {
    svr.Get("/health", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("ok", "text/plain; charset=utf-8");
    });

    svr.Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(page("Connexion",
                             "<h1>Connexion à l'espace abonné</h1>\n" + loginFormHtml()),
                        kHtml);
    });

    // The requests of a redirect loop go round before anything else is looked at.
    svr.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (rawQuery(req).count(kLoopKey) == 0) return httplib::Server::HandlerResponse::Unhandled;
        res.set_redirect(req.target);
        return httplib::Server::HandlerResponse::Handled;
    });

    svr.Get("/login/login.pl", [this](const httplib::Request &req, httplib::Response &res) {
        faulted(Stage::Login, req, res, [&](const Served &) { login(req, res); });
    });

    svr.Get("/login/erreur.pl", [](const httplib::Request &, httplib::Response &res) {
        // The real site says the same for a refused login and a lost session.
        res.set_content(page("Session expirée",
                             "<h1>Session expirée</h1>\n"
                             "<p class=\"erreur\">Identifiant ou mot de passe incorrect, ou "
                             "session expirée.</p>\n"
                             "<p><a href=\"/\">Connexion</a></p>\n"),
                        kHtml);
    });

    if (opt_.loginWait >= 0) {
        // Between the login and the console; the browser moves on by itself.
        svr.Get("/login/attente.pl", withSession([this](const httplib::Request &,
                                                         httplib::Response &res,
                                                         const std::string &) {
                    res.set_content(page("Connexion en cours",
                                         "<h1>Connexion en cours</h1>\n"
                                         "<p>Connexion en cours…</p>\n",
                                         refreshTo(opt_.loginWait, landingPage())),
                                    kHtml);
                }));
    }

    if (opt_.assets > 0) {
        // The site's own style sheets and images, slow as a busy server's; the
        // numbers name the ones the pages carry, any other is not found.
        const int ms = opt_.assetMs;
        const int sheets = opt_.assets / 2;
        const int images = opt_.assets - sheets;
        const auto asset = [ms](int count, std::string body, const char *type) {
            return [ms, count, body, type](const httplib::Request &req, httplib::Response &res) {
                const std::string number = req.matches[1].str();
                const int k = number.size() > 6 ? 0 : std::atoi(number.c_str());
                if (k < 1 || k > count || number != std::to_string(k)) {
                    res.status = 404;
                    return;
                }
                hold(ms);
                res.set_header("Cache-Control", "max-age=3600");
                res.set_content(body, type);
            };
        };
        svr.Get(R"(/static/style(\d+)\.css)",
                asset(sheets, ".nubo { color: inherit; }\n", "text/css; charset=utf-8"));
        // A transparent 1x1 PNG.
        static const unsigned char kPixel[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
            0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
            0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78,
            0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0d, 0x0a, 0x2d, 0xb4, 0x00,
            0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        svr.Get(R"(/static/image(\d+)\.png)",
                asset(images, std::string(reinterpret_cast<const char *>(kPixel), sizeof kPixel),
                      "image/png"));
    }

    svr.Get("/console.pl", withSession([this](const httplib::Request &req, httplib::Response &res,
                                              const std::string &login) {
                console(req, res, login);
            }));

    if (opt_.mode == Mode::Frame) {
        // The landing page of this mode: the console stage.
        svr.Get("/accueil.pl", withSession([this](const httplib::Request &req,
                                                  httplib::Response &res, const std::string &) {
                    faulted(Stage::Console, req, res, [&](const Served &served) {
                        // Last in the list, script or not.
                        res.set_content(
                            page("Accueil",
                                 "<iframe src=\"/console.pl?cadre=bandeau\"></iframe>\n"
                                 "<h1>Accueil</h1>\n"
                                 "<ul>\n"
                                 "<li><a href=\"/console.pl?sommaire=internet\">Internet</a></li>\n" +
                                     (opt_.linksByScript ? std::string()
                                                         : telephoneLink(served, 1)) +
                                     "</ul>\n" +
                                     (opt_.linksByScript ? telephoneLink(served, 1)
                                                         : std::string())),
                            kHtml);
                    });
                }));
    }

    svr.Get("/tel_journal.pl", withSession([](const httplib::Request &, httplib::Response &res,
                                              const std::string &) {
                res.set_content(page("Journal",
                                     "<h1>Journal des appels</h1>\n"
                                     "<p>Aucun appel ce mois-ci.</p>\n"
                                     "<p><a href=\"/console.pl?sommaire=telephone\">Retour</a></p>\n"),
                                kHtml);
            }));

    svr.Get("/tel_fax.pl", withSession([this](const httplib::Request &req, httplib::Response &res,
                                              const std::string &) {
                if (opt_.sentPage == SentPage::Form) {
                    const auto params = rawQuery(req);
                    const auto envoi = params.find("envoi");
                    if (envoi != params.end() && envoi->second == "ok") {
                        sentForm(req, res);
                        return;
                    }
                }
                faulted(Stage::FaxForm, req, res, [&](const Served &served) { faxForm(res, served); });
            }));

    // The body is read here, not by httplib, so that it can come in slowly.
    const auto submit = withSession([this](const httplib::Request &req, httplib::Response &res,
                                           const std::string &login) {
        faulted(Stage::Submit, req, res, [&](const Served &) { faxSubmit(req, res, login); });
    });
    svr.Post("/tel_fax.pl", [this, submit](const httplib::Request &req, httplib::Response &res,
                                           const httplib::ContentReader &content) {
        httplib::Request whole = req;
        if (!readSubmission(req, content, whole)) {
            // Whoever sent it is gone or going: nothing is taken.
            res.status = 400;
            return;
        }
        submit(whole, res);
    });

    svr.Get("/tel_ulfax.pl", withSession([](const httplib::Request &, httplib::Response &res,
                                            const std::string &) {
                res.set_content(page("Envoyer un fax",
                                     "<h1>Envoyer un fax</h1>\n"
                                     "<p class=\"erreur\">La limite maximale d'envoi de fax a été "
                                     "atteinte</p>\n"),
                                kHtml);
            }));

    // Only fills in pages for errors that have no body yet (404, 413, ...).
    svr.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty()) return;
        const std::string title =
            res.status == 404 ? "Page introuvable" : "Erreur " + std::to_string(res.status);
        res.set_content(page(title, "<h1>" + title + "</h1>\n"), kHtml);
    });

    if (opt_.delayMs > 0) {
        const int ms = opt_.delayMs;
        svr.set_post_routing_handler([ms](const httplib::Request &, httplib::Response &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
    }
}

// ---------------------------------------------------------- command line

[[noreturn]] void usageError(const std::string &msg) {
    std::cerr << "nubo-sim: " << msg << "\n" << "Try 'nubo-sim --help'.\n";
    std::exit(2);
}

long long parseNumber(const std::string &opt, const std::string &value, long long min,
                      long long max) {
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(value, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != value.size() || v < min || v > max)
        usageError("invalid value for " + opt + ": '" + value + "'");
    return v;
}

int parseInt(const std::string &opt, const std::string &value, int min, int max) {
    return static_cast<int>(parseNumber(opt, value, min, max));
}

const std::map<std::string, Stage> &stageNames() {
    static const std::map<std::string, Stage> stages{{"login", Stage::Login},
                                                     {"console", Stage::Console},
                                                     {"telephone", Stage::Telephone},
                                                     {"faxform", Stage::FaxForm},
                                                     {"submit", Stage::Submit}};
    return stages;
}

Fault parseFault(const std::string &value) {
    const auto at = value.find('@');
    if (at == std::string::npos) usageError("invalid fault '" + value + "' (KIND@STAGE or missing@ELEMENT)");
    const std::string kind = value.substr(0, at);
    const std::string where = value.substr(at + 1);
    if (kind == "missing") {
        static const std::map<std::string, Element> elements{
            {"telephone-link", Element::TelephoneLink}, {"fax-link", Element::FaxLink},
            {"destinataire", Element::Destinataire},    {"masque", Element::Masque},
            {"email_ack", Element::EmailAck},          {"document", Element::Document},
            {"envoyer", Element::Envoyer}};
        const auto e = elements.find(where);
        if (e == elements.end())
            usageError("invalid element '" + where +
                       "' (telephone-link, fax-link, destinataire, masque, email_ack, document "
                       "or envoyer)");
        return Fault{FaultKind::Missing, stageOf(e->second), e->second};
    }
    static const std::map<std::string, FaultKind> kinds{{"cut", FaultKind::Cut},
                                                        {"http500", FaultKind::Http500},
                                                        {"http503", FaultKind::Http503},
                                                        {"redirect-loop", FaultKind::RedirectLoop},
                                                        {"hang", FaultKind::Hang},
                                                        {"slow", FaultKind::Slow},
                                                        {"late", FaultKind::Late}};
    const auto &stages = stageNames();
    const auto k = kinds.find(kind);
    if (k == kinds.end())
        usageError("invalid fault kind '" + kind +
                   "' (cut, http500, http503, redirect-loop, hang, slow, late or missing)");
    const auto st = stages.find(where);
    if (st == stages.end())
        usageError("invalid stage '" + where + "' (login, console, telephone, faxform or submit)");
    return Fault{k->second, st->second};
}

Options parseArgs(int argc, char **argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        std::string value;
        bool inlineValue = false;
        const auto eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        if (arg == "--tls" || arg == "--accept-any-recipient" || arg == "--links-by-script") {
            if (inlineValue) usageError(arg + " takes no value");
            if (arg == "--tls") opt.tls = true;
            else if (arg == "--accept-any-recipient") opt.anyRecipient = true;
            else opt.linksByScript = true;
            continue;
        }
        if (arg == "--hanging-asset") {
            // Its value is optional, so it can only be given with '='.
            if (!inlineValue || value == "image") opt.hanging = Hanging::Image;
            else if (value == "script") opt.hanging = Hanging::Script;
            else usageError("invalid value for --hanging-asset: '" + value + "' (image or script)");
            continue;
        }
        const bool known = arg == "--port" || arg == "--record" || arg == "--mode" ||
                           arg == "--delay" || arg == "--login" || arg == "--password" ||
                           arg == "--fault" || arg == "--fault-times" || arg == "--slow-ms" ||
                           arg == "--upload-rate" || arg == "--quota-after" ||
                           arg == "--max-size" || arg == "--end-session-after" ||
                           arg == "--login-wait" || arg == "--refusal-refresh" ||
                           arg == "--sent-page" || arg == "--assets" || arg == "--asset-ms";
        if (!known) usageError("unknown option '" + std::string(argv[i]) + "'");
        if (!inlineValue) {
            if (i + 1 >= argc) usageError("option " + arg + " needs a value");
            value = argv[++i];
        }
        if (arg == "--port") {
            opt.port = parseInt(arg, value, 0, 65535);
        } else if (arg == "--record") {
            if (value.empty()) usageError("--record needs a file name");
            opt.recordFile = value;
        } else if (arg == "--mode") {
            if (value == "normal") opt.mode = Mode::Normal;
            else if (value == "quota") opt.mode = Mode::Quota;
            else if (value == "frame") opt.mode = Mode::Frame;
            else usageError("invalid mode '" + value + "' (normal, quota or frame)");
        } else if (arg == "--delay") {
            opt.delayMs = parseInt(arg, value, 0, 3600 * 1000);
        } else if (arg == "--login") {
            opt.login = value;
        } else if (arg == "--fault") {
            const Fault f = parseFault(value);
            for (const Fault &other : opt.faults) {
                if (f.kind != FaultKind::Missing && other.kind != FaultKind::Missing &&
                    f.stage == other.stage)
                    usageError("one fault KIND per stage: '" + value + "'");
            }
            opt.faults.push_back(f);
        } else if (arg == "--fault-times") {
            opt.faultTimes = parseInt(arg, value, 0, 1000000);
        } else if (arg == "--slow-ms") {
            opt.slowMs = parseInt(arg, value, 0, 3600 * 1000);
        } else if (arg == "--upload-rate") {
            opt.uploadRate = parseInt(arg, value, 0, 1000 * 1000 * 1000);
        } else if (arg == "--quota-after") {
            opt.quotaAfter = parseInt(arg, value, 0, 1000000);
        } else if (arg == "--max-size") {
            opt.maxSize = parseNumber(arg, value, 0, 1LL << 40);
        } else if (arg == "--end-session-after") {
            const auto st = stageNames().find(value);
            if (st == stageNames().end())
                usageError("invalid stage '" + value +
                           "' (login, console, telephone, faxform or submit)");
            opt.endSessionAfter = st->second;
        } else if (arg == "--login-wait") {
            opt.loginWait = parseInt(arg, value, 0, 24 * 3600);
        } else if (arg == "--refusal-refresh") {
            opt.refusalRefresh = parseInt(arg, value, 0, 24 * 3600);
        } else if (arg == "--sent-page") {
            if (value == "plain") opt.sentPage = SentPage::Plain;
            else if (value == "form") opt.sentPage = SentPage::Form;
            else usageError("invalid value for --sent-page: '" + value + "' (plain or form)");
        } else if (arg == "--assets") {
            opt.assets = parseInt(arg, value, 0, 1000);
        } else if (arg == "--asset-ms") {
            opt.assetMs = parseInt(arg, value, 0, 3600 * 1000);
        } else {
            opt.password = value;
        }
    }
    return opt;
}

// ------------------------------------------------------------------- tls

struct KeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509 *c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool addExtension(X509 *cert, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for 127.0.0.1 signed by its own key, never written anywhere: no
// browser can trust it, which is the point.
std::pair<Cert, Key> throwAwayCertificate() {
    Key key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert) return {};
    std::random_device rd;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(rd() & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("nubo-sim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    const bool ok = X509_set_issuer_name(cert.get(), name) == 1 &&
                    X509_set_pubkey(cert.get(), key.get()) == 1 &&
                    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") &&
                    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                    addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
                    X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) return {};
    return {std::move(cert), std::move(key)};
}

std::unique_ptr<httplib::Server> makeServer(bool tls) {
    if (!tls) return std::make_unique<httplib::Server>();
    const auto [cert, key] = throwAwayCertificate();
    if (!cert) return nullptr;
    // The context takes its own references to both.
    auto svr = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!svr->is_valid()) return nullptr;
    return svr;
}

// ---------------------------------------------------------- hanging port

// The far end of --hanging-asset: a statistics server of another host that
// takes connections and never answers. It reads what comes and throws it away,
// so that the client is never stuck on a full window, and writes nothing until
// the server stops.
class Silent {
public:
    ~Silent() {
        for (int fd : listeners_) ::close(fd);
    }

    // Listens on 127.0.0.1 and, when it can, on the same port of ::1, since a
    // browser may try "localhost" there first; false when 127.0.0.1 fails.
    bool open() {
        if (!listenOn(AF_INET)) return false;
        listenOn(AF_INET6);
        return true;
    }
    int port() const { return port_; }

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    bool listenOn(int family) {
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
        if (port_ == 0) {
            sockaddr_in bound{};
            socklen_t boundLen = sizeof bound;
            getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLen);
            port_ = ntohs(bound.sin_port);
        }
        listeners_.push_back(fd);
        return true;
    }

    void run() {
        std::vector<pollfd> fds;
        for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
        const size_t listening = fds.size();
        char buffer[4096];
        while (!g_stopping) {
            if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                if (i < listening) {
                    const int client = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) fds.push_back({client, POLLIN, 0});
                    continue;
                }
                // The client closed its end or the line broke: let it go.
                if (::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0 ||
                    (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
            fds.erase(std::remove_if(fds.begin() + listening, fds.end(),
                                     [](const pollfd &p) { return p.fd < 0; }),
                      fds.end());
            for (pollfd &p : fds) p.revents = 0;
        }
        for (size_t i = listening; i < fds.size(); ++i) ::close(fds[i].fd);
    }

    std::vector<int> listeners_;
    int port_ = 0;
    std::thread thread_;
};

// What every page carries besides its own content; `silentPort` is the port of
// --hanging-asset, if any.
PageExtras pageExtras(const Options &opt, int silentPort) {
    PageExtras extras;
    const int sheets = opt.assets / 2;
    const int images = opt.assets - sheets;
    for (int k = 1; k <= sheets; ++k)
        extras.head += "<link rel=\"stylesheet\" href=\"/static/style" + std::to_string(k) +
                       ".css\">\n";
    for (int k = 1; k <= images; ++k)
        extras.bodyStart += "<img src=\"/static/image" + std::to_string(k) + ".png\" alt=\"\">\n";
    // "localhost" and another port: another host to the browser. Over https the
    // tag is https too, as a browser would block or upgrade a plain one.
    const std::string stats = std::string(opt.tls ? "https" : "http") + "://localhost:" +
                              std::to_string(silentPort);
    if (opt.hanging == Hanging::Script)
        extras.head += "<script src=\"" + stats + "/stats.js\"></script>\n";
    else if (opt.hanging == Hanging::Image)
        extras.bodyEnd +=
            "<img src=\"" + stats + "/pixel.gif\" width=\"1\" height=\"1\" alt=\"\">\n";
    return extras;
}

}  // namespace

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

    Silent silent;
    if (opt.hanging != Hanging::None && !silent.open()) {
        std::cerr << "nubo-sim: cannot listen on a second port of 127.0.0.1\n";
        return 1;
    }
    // Before the first request: the pages only read it.
    g_extras = pageExtras(opt, silent.port());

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
