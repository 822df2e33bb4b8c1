#include "Site.h"

#include "Request.h"
#include "Stopping.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <thread>

namespace nubosim {

namespace {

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

// The session a login answer opens, from its cookie.
std::optional<std::string> sessionSetBy(const httplib::Response &res) {
    const std::string cookie = res.get_header_value("Set-Cookie");
    const std::string prefix = "session=";
    if (cookie.rfind(prefix, 0) != 0) return std::nullopt;
    return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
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

// The fax form, less the elements the request's faults take away.
std::string faxFormHtml(const Served &served, SendButton button) {
    const auto unless = [&served](Element e, const std::string &html) {
        return served.lacks(e) ? std::string() : html;
    };
    const std::string envoyer =
        button == SendButton::Enabled
            ? "<p><input type=\"submit\" value=\"Envoyer\"></p>\n"
            : "<p><input type=\"submit\" id=\"envoyer\" value=\"Envoyer\" disabled></p>\n";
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
           unless(Element::Envoyer, envoyer) + "</form>\n";
}

// With --send-button script, what enables the button once a document is chosen.
// It listens on the document, so that it also serves a form put in later.
std::string sendButtonScript(SendButton button) {
    if (button != SendButton::Script) return std::string();
    return "<script>\n"
           "document.addEventListener('change', function (event) {\n"
           "  var input = event.target;\n"
           "  var button = document.getElementById('envoyer');\n"
           "  if (input.id === 'document' && button)\n"
           "    button.disabled = input.files.length === 0;\n"
           "});\n"
           "</script>\n";
}

// The fax form page; `above` goes between the heading and the form (an error,
// the news that the last fax went).
std::string faxFormPage(const Options &opt, const std::string &title, const Served &served,
                        const std::string &above = std::string()) {
    return page(title, "<h1>Envoyer un fax</h1>\n" + above + faxFormHtml(served, opt.sendButton) +
                           sendButtonScript(opt.sendButton));
}

// The fax form page of --form-by-script: a zone the site's script fills with the
// form a while after the load event, as a site built of scripts does. The form's
// address carries the elements the faults of this page take away.
std::string faxFormByScriptPage(const Options &opt, const Served &served,
                                const std::string &above = std::string()) {
    std::string part = "/tel_fax.pl?part=form";
    std::string sep = "&sans=";
    for (Element e : served.missing) {
        part += sep + elementName(e);
        sep = ",";
    }
    return page("Envoyer un fax",
                "<h1>Envoyer un fax</h1>\n" + above +
                "<div id=\"zone-formulaire\"></div>\n"
                "<script>\n"
                "window.addEventListener('load', function () {\n"
                "  setTimeout(function () {\n"
                "    fetch('" + part + "', {credentials: 'same-origin'})\n"
                "      .then(function (answer) { return answer.text(); })\n"
                "      .then(function (html) {\n"
                "        document.getElementById('zone-formulaire').innerHTML = html;\n"
                "      });\n"
                "  }, 700);\n"
                "});\n"
                "</script>\n" +
                    sendButtonScript(opt.sendButton));
}

// The console of --maintenance, at the console's address.
std::string maintenancePage() {
    return pageTitled("Nubo - Maintenance",
                      "<p>Votre espace abonné est en maintenance jusqu'à 6 h. Merci de votre "
                      "compréhension.</p>\n");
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

}  // namespace

Site::Site(Options opt)
    : opt_(std::move(opt)), faults_(opt_.faults, opt_.faultTimes, opt_.slowMs) {}

template <class Make>
void Site::faulted(Stage stage, const httplib::Request &req, httplib::Response &res, Make make) {
    const Served served = faults_.take(stage);
    if (!faults_.serveInstead(served, req, res)) {
        make(served);
        faults_.spoil(served, res);
    }
    if (opt_.endSessionAfter == stage)
        endSession(stage == Stage::Login ? sessionSetBy(res) : cookieValue(req, "session"));
}

void Site::endSession(const std::optional<std::string> &id) {
    if (!id) return;
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(*id);
    lastSent_.erase(*id);
}

std::optional<std::string> Site::sessionLogin(const httplib::Request &req) {
    const auto id = cookieValue(req, "session");
    if (!id) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(*id);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

template <class F>
httplib::Server::Handler Site::withSession(F handler) {
    return [this, handler](const httplib::Request &req, httplib::Response &res) {
        const auto login = sessionLogin(req);
        if (!login) {
            res.set_redirect("/login/erreur.pl");
            return;
        }
        handler(req, res, *login);
    };
}

void Site::record(const nlohmann::ordered_json &line) {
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

bool Site::quotaReached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opt_.quotaAfter >= 0 && accepted_ >= opt_.quotaAfter;
}

bool Site::takeQuota() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opt_.quotaAfter >= 0 && accepted_ >= opt_.quotaAfter) return false;
    ++accepted_;
    return true;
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
    if (opt_.maintenance) {
        res.set_content(maintenancePage(), kHtml);
        return;
    }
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

void Site::faxForm(httplib::Response &res, const Served &served) {
    res.set_content(opt_.formByScript ? faxFormByScriptPage(opt_, served)
                                      : faxFormPage(opt_, "Envoyer un fax", served),
                    kHtml);
}

// GET /tel_fax.pl?part=form of --form-by-script: the form alone, less the elements
// its `sans` names. Not a stage: the page that fetches it took the faults.
void Site::formPart(const httplib::Request &req, httplib::Response &res) {
    Served served;
    const auto params = rawQuery(req);
    const auto sans = params.find("sans");
    if (sans != params.end()) {
        size_t from = 0;
        while (from <= sans->second.size()) {
            const size_t comma = std::min(sans->second.find(',', from), sans->second.size());
            if (const auto e = elementNamed(sans->second.substr(from, comma - from)))
                served.missing.insert(*e);
            from = comma + 1;
        }
    }
    res.set_content(faxFormHtml(served, opt_.sendButton), kHtml);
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
        res.set_content(faxFormPage(opt_, "Envoyer un fax", Served()), kHtml);
        return;
    }
    res.set_content(faxFormPage(opt_, "Fax envoyé", Served(),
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
        // A site that draws its form by script draws it so in its refusal too.
        res.set_content(opt_.formByScript ? faxFormByScriptPage(opt_, Served(), refusals)
                                          : faxFormPage(opt_, "Envoyer un fax", Served(), refusals),
                        kHtml);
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
    if (!opt_.keepFolder.empty()) {
        const std::string kept = opt_.keepFolder + "/" + line["sha256"].get<std::string>() + ".bin";
        std::ofstream out(kept, std::ios::binary | std::ios::trunc);
        out.write(document->content.data(), static_cast<std::streamsize>(document->content.size()));
        if (out)
            line["kept"] = kept;
        else
            std::cerr << "nubo-sim: cannot write " << kept << "\n";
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

    Faults::install(svr);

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
                        if (opt_.maintenance) {
                            res.set_content(maintenancePage(), kHtml);
                            return;
                        }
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
                if (opt_.formByScript) {
                    const auto params = rawQuery(req);
                    const auto part = params.find("part");
                    if (part != params.end() && part->second == "form") {
                        formPart(req, res);
                        return;
                    }
                }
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

}  // namespace nubosim
