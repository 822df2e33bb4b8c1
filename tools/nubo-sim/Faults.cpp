/*
 * Turns each --fault value into a Fault and, while the server runs, decides which faults each
 * request gets and applies them. A Fault is either a kind on a stage or an element left out of a
 * stage's page. Parsing goes through the name tables below. At run time a handler calls take()
 * once for its stage, which counts the request against that stage's faults under the mutex. Then
 * serveInstead() answers in place of the page for the kinds that replace it. When that returns
 * false and the page is made, spoil() cuts or delays it. install() adds the redirect loop's
 * self-redirect, which runs before any route.
 */
#include "Faults.h"

#include "Html.h"
#include "Request.h"
#include "Stopping.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace nubosim {

namespace {

// The STAGE names of the command line, shared by --fault KIND@STAGE and, through parseStage, by
// --end-session-after.
const std::map<std::string, Stage> kStages{{"login", Stage::Login},
                                           {"console", Stage::Console},
                                           {"telephone", Stage::Telephone},
                                           {"faxform", Stage::FaxForm},
                                           {"submit", Stage::Submit}};

// The KIND of --fault KIND@STAGE; missing@ELEMENT is read on its own.
const std::map<std::string, FaultKind> kFaultKinds{{"cut", FaultKind::Cut},
                                                   {"http500", FaultKind::Http500},
                                                   {"http503", FaultKind::Http503},
                                                   {"redirect-loop", FaultKind::RedirectLoop},
                                                   {"hang", FaultKind::Hang},
                                                   {"slow", FaultKind::Slow},
                                                   {"late", FaultKind::Late}};
// Lists missing with the other kinds although kFaultKinds leaves it out, since addFault reads
// missing@ELEMENT before it looks a kind up.
const char *const kFaultKindList =
    "(cut, http500, http503, redirect-loop, hang, slow, late or missing)";

// Read both ways: by name in addFault and elementNamed, and by value through the linear scan of
// elementName.
const std::map<std::string, Element> kElements{
    {"telephone-link", Element::TelephoneLink}, {"fax-link", Element::FaxLink},
    {"destinataire", Element::Destinataire},    {"masque", Element::Masque},
    {"email_ack", Element::EmailAck},          {"document", Element::Document},
    {"envoyer", Element::Envoyer}};

// Ties each element to the stage whose page carries it: the telephone link is on the console, the
// fax link on the telephone page, and the default covers the five INPUTs of the fax form.
Stage stageOf(Element e) {
    switch (e) {
    case Element::TelephoneLink: return Stage::Console;
    case Element::FaxLink: return Stage::Telephone;
    default: return Stage::FaxForm;
    }
}

// Marks the requests of a redirect loop, which keep redirecting to themselves.
constexpr const char *kLoopKey = "boucle";

// The first call of the provider sends the head and the opening of a paragraph. Each later call
// waits 100 ms and sends one space, so the answer stays open until a write fails or the server
// stops.
void hang(httplib::Response &res) {
    // Held by a shared pointer so the text lives on with the provider after this function returns.
    const auto start = std::make_shared<const std::string>(
        "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Nubo</title>\n</head>\n<body>\n<p>Chargement en cours");
    // A fixed length keeps httplib from compressing, which would hold back our
    // writes; the length is never reached.
    constexpr size_t kNeverReached = size_t(1) << 40;
    res.set_content_provider(
        kNeverReached, kHtml, [start](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0) return sink.write(start->data(), start->size());
            // Checked before the sleep as well, so a stopping server ends the stream without
            // waiting another 100 ms.
            if (g_stopping) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Only a write finds out that the client went away; false closes our end.
            return !g_stopping && sink.is_writable() && sink.write(" ", 1);
        });
}

void cutHalfWay(httplib::Response &res) {
    // A redirect is turned into a 200 page that links to its Location, so the cut still leaves a
    // body to cut in half.
    if (res.status >= 300 && res.status < 400) {
        const std::string to = res.get_header_value("Location");
        res.headers.erase("Location");
        res.status = 200;
        res.set_content(page("Redirection", "<p>La suite est <a href=\"" + htmlEscape(to) +
                                                "\">ici</a>.</p>\n"),
                        kHtml);
    }
    // The body moves into the provider, and the Content-Type is taken out and handed back through
    // set_content_provider, so that the answer carries it once.
    const auto body = std::make_shared<const std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_content_provider(body->size(), type,
                             [body](size_t offset, size_t, httplib::DataSink &sink) {
                                 // The provider announces the whole size but stops at half of it.
                                 // For a body of 1001 bytes, half is 500: the call at offset 0
                                 // writes 500 bytes, and the next call, at offset 500, returns
                                 // false.
                                 const size_t half = body->size() / 2;
                                 // false makes httplib close the connection.
                                 if (offset >= half) return false;
                                 return sink.write(body->data() + offset, half - offset);
                             });
}

}  // namespace

std::string parseStage(const std::string &name, Stage &stage) {
    const auto st = kStages.find(name);
    if (st == kStages.end())
        return "invalid stage '" + name + "' (login, console, telephone, faxform or submit)";
    stage = st->second;
    return std::string();
}

// Splits at the first '@'. A missing fault takes its stage from the element; any other kind needs
// a known kind and stage. Nothing is added when an error string is returned.
std::string addFault(std::vector<Fault> &faults, const std::string &value) {
    const auto at = value.find('@');
    if (at == std::string::npos)
        return "invalid fault '" + value + "' (KIND@STAGE or missing@ELEMENT)";
    const std::string kind = value.substr(0, at);
    const std::string where = value.substr(at + 1);
    Fault f{FaultKind::Missing, Stage::Login};
    if (kind == "missing") {
        const auto e = kElements.find(where);
        if (e == kElements.end())
            return "invalid element '" + where +
                   "' (telephone-link, fax-link, destinataire, masque, email_ack, document "
                   "or envoyer)";
        f = Fault{FaultKind::Missing, stageOf(e->second), e->second};
    } else {
        const auto k = kFaultKinds.find(kind);
        if (k == kFaultKinds.end()) return "invalid fault kind '" + kind + "' " + kFaultKindList;
        Stage stage = Stage::Login;
        const std::string error = parseStage(where, stage);
        if (!error.empty()) return error;
        f = Fault{k->second, stage};
    }
    // Only faults that are not missing clash, and only on the same stage. So cut@login then
    // hang@login is refused, while http500@faxform and missing@masque go together, as do two
    // identical missing faults.
    for (const Fault &other : faults) {
        if (f.kind != FaultKind::Missing && other.kind != FaultKind::Missing &&
            f.stage == other.stage)
            return "one fault KIND per stage: '" + value + "'";
    }
    faults.push_back(f);
    return std::string();
}

std::string elementName(Element e) {
    for (const auto &named : kElements)
        if (named.second == e) return named.first;
    return std::string();
}

std::optional<Element> elementNamed(const std::string &name) {
    const auto e = kElements.find(name);
    if (e == kElements.end()) return std::nullopt;
    return e->second;
}

// used_ is sized from faults_ after the move, which works because faults_ is declared before used_
// and so is initialised first.
Faults::Faults(std::vector<Fault> faults, int times, int slowMs)
    : faults_(std::move(faults)), times_(times), slowMs_(slowMs), used_(faults_.size(), 0) {}

void Faults::install(httplib::Server &svr) {
    // The requests of a redirect loop go round before anything else is looked at.
    svr.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        // Only requests whose query carries the loop key are caught here, and they are sent back
        // to their own target. Since they never reach a route, they never call take(), and so use
        // up no fault times.
        if (rawQuery(req).count(kLoopKey) == 0) return httplib::Server::HandlerResponse::Unhandled;
        res.set_redirect(req.target);
        return httplib::Server::HandlerResponse::Handled;
    });
}

// Every fault of the stage that still has requests left is counted, even when several match.
// Missing elements add up, while the kind is the one fault addFault lets a stage have. With times_
// at 1, the first request of a faulted stage gets the fault and the second is served normally;
// with 0, every request gets it.
Served Faults::take(Stage stage) {
    Served served;
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < faults_.size(); ++i) {
        const Fault &f = faults_[i];
        if (f.stage != stage || (times_ > 0 && used_[i] >= times_)) continue;
        ++used_[i];
        if (f.kind == FaultKind::Missing) served.missing.insert(f.element);
        else served.kind = f.kind;
    }
    return served;
}

bool Faults::serveInstead(const Served &served, const httplib::Request &req,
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
    // A target without a query gets '?', one with a query gets '&': /tel_fax.pl goes to
    // /tel_fax.pl?boucle=1, and /console.pl?sommaire=telephone goes to
    // /console.pl?sommaire=telephone&boucle=1. From there install() keeps it going round.
    case FaultKind::RedirectLoop:
        res.set_redirect(req.target + (req.target.find('?') == std::string::npos ? "?" : "&") +
                         kLoopKey + "=1");
        return true;
    case FaultKind::Hang:
        hang(res);
        return true;
    // Holds before the page exists and then returns false, so the site still makes the page and a
    // slow submit is recorded after the hold.
    case FaultKind::Slow:
        hold(slowMs_);
        return false;
    case FaultKind::Late:  // held by spoil() once the page is made
    case FaultKind::Cut:
    case FaultKind::Missing:
        return false;
    }
    return false;
}

// Acts on the page the site has already made, so the submit is recorded before the cut or the
// hold. Kinds that were served instead, and missing elements, have nothing left to do here.
void Faults::spoil(const Served &served, httplib::Response &res) const {
    if (!served.kind) return;
    switch (*served.kind) {
    case FaultKind::Cut:
        cutHalfWay(res);
        return;
    case FaultKind::Late:
        // Held here, after the page is made (and a submit recorded), since
        // httplib only sends the answer once the handler returns.
        hold(slowMs_);
        return;
    case FaultKind::Http500:
    case FaultKind::Http503:
    case FaultKind::RedirectLoop:
    case FaultKind::Hang:
    case FaultKind::Slow:
    case FaultKind::Missing:
        return;
    }
}

}  // namespace nubosim
