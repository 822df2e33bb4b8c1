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
// a slow page, a missing element) so that the tests see how the program copes,
// --upload-rate takes a submission in as slowly as a poor line brings it,
// --quota-after lets a number of faxes through before the quota is reached, and
// --tls serves https with a throw-away certificate no browser trusts.

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pthread.h>
#include <signal.h>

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
enum class FaultKind { Cut, Http500, RedirectLoop, Hang, Slow, Missing };
// What the program looks for on the pages, for missing@ELEMENT.
enum class Element { TelephoneLink, FaxLink, Destinataire, Masque, EmailAck, Document, Envoyer };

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
};

// Set before the server stops, so that answers held open let go of their thread.
std::atomic<bool> g_stopping{false};

constexpr const char *kHtml = "text/html; charset=utf-8";

const char *const kUsage =
    "Usage: nubo-sim [--port N] [--record FILE] [--mode normal|quota|frame]\n"
    "                [--delay MS] [--login L] [--password P] [--tls]\n"
    "                [--fault KIND@STAGE | --fault missing@ELEMENT]... [--fault-times N]\n"
    "                [--slow-ms MS] [--upload-rate BYTES_PER_SECOND] [--quota-after N]\n"
    "\n"
    "Local imitation of the Nubo subscriber site. Listens on 127.0.0.1 only and,\n"
    "once listening, prints one line \"port N\" on stdout.\n"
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
    "Faults, each on the requests of one stage of a send:\n"
    "  --fault KIND@STAGE       repeatable; one KIND per STAGE\n"
    "  --fault missing@ELEMENT  repeatable; the page goes without that element\n"
    "  --fault-times N          the first N requests of a faulted stage get the\n"
    "                           fault, later ones are served normally (default 1;\n"
    "                           0: every request); the requests of a redirect loop\n"
    "                           after its first do not count\n"
    "  --slow-ms MS             how long slow holds an answer (default 2000)\n"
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
    "         redirect-loop  a redirect to the same address plus \"boucle=1\", which\n"
    "                        redirects to itself forever; nothing recorded\n"
    "         hang           headers (a Content-Length never reached) and the start\n"
    "                        of a page, then a space every 100 ms until the client\n"
    "                        goes away or the server stops; nothing recorded\n"
    "         slow           the answer is held --slow-ms MS, then served normally\n"
    "  ELEMENT  telephone-link  the console's link to ?sommaire=telephone\n"
    "           fax-link        the telephone page's link to tel_fax.pl\n"
    "           destinataire, masque, email_ack, document, envoyer\n"
    "                           that INPUT of the fax form\n"
    "\n"
    "Record line: {\"login\", \"recipient\", \"masque\", \"email_ack\", \"file_name\",\n"
    "\"size\", \"sha256\"}. GET /health answers \"ok\" without a session.\n";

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

std::string page(const std::string &title, const std::string &body) {
    return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           title + " - Nubo</title>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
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

    // Makes the stage's page, with this request's faults.
    template <class Make>
    void faulted(Stage stage, const httplib::Request &req, httplib::Response &res, Make make) {
        const Served served = take(stage);
        if (serveInstead(served, req, res)) return;
        make(served);
        spoil(served, res);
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
    void consoleHome(httplib::Response &res, const std::string &login, const Served &served);
    void telephone(httplib::Response &res, const Served &served);
    void faxForm(httplib::Response &res, const Served &served);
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
    case FaultKind::RedirectLoop:
        res.set_redirect(req.target + (req.target.find('?') == std::string::npos ? "?" : "&") +
                         kLoopKey + "=1");
        return true;
    case FaultKind::Hang:
        hang(res);
        return true;
    case FaultKind::Slow:
        std::this_thread::sleep_for(std::chrono::milliseconds(opt_.slowMs));
        return false;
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
                                 loginFormHtml()),
                        kHtml);
        return;
    }
    const std::string id = newSessionId();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_[id] = l->second;
    }
    res.set_header("Set-Cookie", "session=" + id + "; Path=/; HttpOnly");
    res.set_redirect(opt_.mode == Mode::Frame ? "/accueil.pl" : "/console.pl");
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
    const std::string telephoneLink =
        served.lacks(Element::TelephoneLink)
            ? ""
            : "<li><a href=\"/console.pl?sommaire=telephone\">Téléphone</a></li>\n";
    res.set_content(page("Console",
                         "<h1>Espace abonné</h1>\n"
                         "<p>Ligne n° " + htmlEscape(login) + "</p>\n"
                         "<ul>\n"
                         "<li><a href=\"/console.pl?sommaire=internet\">Internet</a></li>\n"
                         "<li><a href=\"/console.pl?sommaire=television\">Télévision</a></li>\n" +
                             telephoneLink +
                             "<li><a href=\"/console.pl?sommaire=factures\">Factures</a></li>\n"
                             "</ul>\n"),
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

void Site::faxForm(httplib::Response &res, const Served &served) {
    const auto unless = [&served](Element e, const char *html) {
        return served.lacks(e) ? std::string() : std::string(html);
    };
    res.set_content(
        page("Envoyer un fax",
             "<h1>Envoyer un fax</h1>\n"
             "<form method=\"post\" action=\"/tel_fax.pl\" enctype=\"multipart/form-data\">\n" +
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
                 "</form>\n"),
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
        res.set_content(page("Session expirée",
                             "<h1>Session expirée</h1>\n"
                             "<p>Votre session a expiré. Merci de vous reconnecter.</p>\n"
                             "<p><a href=\"/\">Connexion</a></p>\n"),
                        kHtml);
    });

    svr.Get("/console.pl", withSession([this](const httplib::Request &req, httplib::Response &res,
                                              const std::string &login) {
                console(req, res, login);
            }));

    if (opt_.mode == Mode::Frame) {
        // The landing page of this mode: the console stage.
        svr.Get("/accueil.pl", withSession([this](const httplib::Request &req,
                                                  httplib::Response &res, const std::string &) {
                    faulted(Stage::Console, req, res, [&](const Served &served) {
                        const std::string telephoneLink =
                            served.lacks(Element::TelephoneLink)
                                ? ""
                                : "<li><a href=\"/console.pl?sommaire=telephone\">Téléphone</a></li>\n";
                        res.set_content(
                            page("Accueil",
                                 "<iframe src=\"/console.pl?cadre=bandeau\"></iframe>\n"
                                 "<h1>Accueil</h1>\n"
                                 "<ul>\n"
                                 "<li><a href=\"/console.pl?sommaire=internet\">Internet</a></li>\n" +
                                     telephoneLink + "</ul>\n"),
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

int parseInt(const std::string &opt, const std::string &value, int min, int max) {
    size_t used = 0;
    long v = 0;
    try {
        v = std::stol(value, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != value.size() || v < min || v > max)
        usageError("invalid value for " + opt + ": '" + value + "'");
    return static_cast<int>(v);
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
                                                        {"redirect-loop", FaultKind::RedirectLoop},
                                                        {"hang", FaultKind::Hang},
                                                        {"slow", FaultKind::Slow}};
    static const std::map<std::string, Stage> stages{{"login", Stage::Login},
                                                     {"console", Stage::Console},
                                                     {"telephone", Stage::Telephone},
                                                     {"faxform", Stage::FaxForm},
                                                     {"submit", Stage::Submit}};
    const auto k = kinds.find(kind);
    if (k == kinds.end())
        usageError("invalid fault kind '" + kind +
                   "' (cut, http500, redirect-loop, hang, slow or missing)");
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
        if (arg == "--tls") {
            if (inlineValue) usageError("--tls takes no value");
            opt.tls = true;
            continue;
        }
        const bool known = arg == "--port" || arg == "--record" || arg == "--mode" ||
                           arg == "--delay" || arg == "--login" || arg == "--password" ||
                           arg == "--fault" || arg == "--fault-times" || arg == "--slow-ms" ||
                           arg == "--upload-rate" || arg == "--quota-after";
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
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Faxes of several tens of MB must go through.
    svr.set_payload_max_length(size_t(1) << 30);

    Site site(opt);
    site.install(svr);

    const int port = opt.port == 0 ? svr.bind_to_any_port("127.0.0.1")
                                   : (svr.bind_to_port("127.0.0.1", opt.port) ? opt.port : -1);
    if (port <= 0) {
        std::cerr << "nubo-sim: cannot listen on 127.0.0.1:" << opt.port << "\n";
        return 1;
    }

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
    std::fflush(stdout);

    const bool ok = svr.listen_after_bind();
    return ok ? 0 : 1;
}
