// nubo-sim: a small local imitation of the Nubo subscriber web site.
//
// Zirired sends faxes by driving a hidden browser through that site. The
// tests, the demo and the benchmark point it at this server instead, so they
// run offline and can check what was "sent": every accepted fax is appended
// as one JSON line to the --record file. Only the pages Zirired walks through
// exist (login, console, telephone section, fax form), plus a few decoy links
// and two alternative behaviours: a full fax quota, and a login landing page
// that embeds console.pl in a frame.

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

namespace {

enum class Mode { Normal, Quota, Frame };

struct Options {
    int port = 0;
    std::string recordFile;
    Mode mode = Mode::Normal;
    int delayMs = 0;
    std::string login = "0123456789";
    std::string password = "secret";
};

constexpr const char *kHtml = "text/html; charset=utf-8";

const char *const kUsage =
    "Usage: nubo-sim [--port N] [--record FILE] [--mode normal|quota|frame]\n"
    "                [--delay MS] [--login L] [--password P]\n"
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
    "  --delay MS     hold every response MS milliseconds before sending it\n"
    "  --login L      accepted subscriber login (default 0123456789)\n"
    "  --password P   accepted password (default secret)\n"
    "  --help         show this text\n"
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

class Site {
public:
    explicit Site(Options opt) : opt_(std::move(opt)) {}

    void install(httplib::Server &svr);

private:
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
    void faxSubmit(const httplib::Request &req, httplib::Response &res, const std::string &login);

    Options opt_;
    std::mutex mutex_;
    std::map<std::string, std::string> sessions_;  // id -> login
};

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
        // No link to the fax form here: Zirired has to go through the section.
        res.set_content(
            page("Console",
                 "<h1>Espace abonné</h1>\n"
                 "<p>Ligne n° " + htmlEscape(login) + "</p>\n"
                 "<ul>\n"
                 "<li><a href=\"/console.pl?sommaire=internet\">Internet</a></li>\n"
                 "<li><a href=\"/console.pl?sommaire=television\">Télévision</a></li>\n"
                 "<li><a href=\"/console.pl?sommaire=telephone\">Téléphone</a></li>\n"
                 "<li><a href=\"/console.pl?sommaire=factures\">Factures</a></li>\n"
                 "</ul>\n"),
            kHtml);
    } else if (sommaire->second == "telephone") {
        res.set_content(page("Téléphone",
                             "<h1>Téléphone</h1>\n"
                             "<ul>\n"
                             "<li><a href=\"/tel_journal.pl\">Journal</a></li>\n"
                             "<li><a href=\"/tel_fax.pl\">Envoyer un fax</a></li>\n"
                             "</ul>\n" +
                                 back),
                        kHtml);
    } else {
        const std::string name = htmlEscape(sommaire->second);
        res.set_content(page("Rubrique " + name,
                             "<h1>Rubrique " + name + "</h1>\n"
                             "<p>Aucune option disponible pour le moment.</p>\n" +
                                 back),
                        kHtml);
    }
}

void Site::faxSubmit(const httplib::Request &req, httplib::Response &res,
                     const std::string &login) {
    if (opt_.mode == Mode::Quota) {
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
    record(line);

    res.set_content(page("Fax envoyé",
                         "<h1>Envoyer un fax</h1>\n"
                         "<p class=\"succes\">Votre fax a été envoyé au " + htmlEscape(to) +
                             ".</p>\n" + back),
                    kHtml);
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

    svr.Get("/login/login.pl",
            [this](const httplib::Request &req, httplib::Response &res) { login(req, res); });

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
        svr.Get("/accueil.pl", withSession([](const httplib::Request &, httplib::Response &res,
                                              const std::string &) {
                    res.set_content(
                        page("Accueil",
                             "<iframe src=\"/console.pl?cadre=bandeau\"></iframe>\n"
                             "<h1>Accueil</h1>\n"
                             "<ul>\n"
                             "<li><a href=\"/console.pl?sommaire=internet\">Internet</a></li>\n"
                             "<li><a href=\"/console.pl?sommaire=telephone\">Téléphone</a></li>\n"
                             "</ul>\n"),
                        kHtml);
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

    svr.Get("/tel_fax.pl", withSession([](const httplib::Request &, httplib::Response &res,
                                          const std::string &) {
                res.set_content(
                    page("Envoyer un fax",
                         "<h1>Envoyer un fax</h1>\n"
                         "<form method=\"post\" action=\"/tel_fax.pl\" enctype=\"multipart/form-data\">\n"
                         "<p><label for=\"destinataire\">Numéro du destinataire :</label>\n"
                         "<input type=\"text\" id=\"destinataire\" name=\"destinataire\"></p>\n"
                         "<p><label><input type=\"checkbox\" name=\"masque\" value=\"1\"> "
                         "Masquer mon numéro</label></p>\n"
                         "<p><label><input type=\"checkbox\" name=\"email_ack\" value=\"1\"> "
                         "Recevoir un accusé de réception par courriel</label></p>\n"
                         "<p><label for=\"document\">Document à envoyer :</label>\n"
                         "<input type=\"file\" id=\"document\" name=\"document\"></p>\n"
                         "<p><input type=\"submit\" value=\"Envoyer\"></p>\n"
                         "</form>\n"),
                    kHtml);
            }));

    svr.Post("/tel_fax.pl", withSession([this](const httplib::Request &req, httplib::Response &res,
                                               const std::string &login) {
                 faxSubmit(req, res, login);
             }));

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
        const bool known = arg == "--port" || arg == "--record" || arg == "--mode" ||
                           arg == "--delay" || arg == "--login" || arg == "--password";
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
        } else {
            opt.password = value;
        }
    }
    return opt;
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

    httplib::Server svr;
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
        svr.stop();
    });
    waiter.detach();  // never joined: it may still be waiting when the server ends

    std::printf("port %d\n", port);
    std::fflush(stdout);

    const bool ok = svr.listen_after_bind();
    return ok ? 0 : 1;
}
