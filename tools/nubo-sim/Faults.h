// Faults on the stages of a send, so that the tests see how the program copes:
// their kinds, how a --fault value names one, and how each is served.
//
// To add a fault KIND:
//  1. a FaultKind below;
//  2. its name in kFaultKinds (Faults.cpp) and in the "invalid fault kind"
//     message under it;
//  3. how it is served, in Faults::serveInstead() when it answers in place of
//     the page, or in Faults::spoil() when it acts on the page once made; both
//     switch over every kind, so -Wswitch points at them;
//  4. its lines under KIND in the usage text (Options.cpp).
// The site only calls take(), serveInstead() and spoil(): it stays as it is.
// A new ELEMENT for missing@ also needs the page that leaves it out.

#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace nubosim {

// The requests a send makes, in order.
enum class Stage { Login, Console, Telephone, FaxForm, Submit };
enum class FaultKind { Cut, Http500, Http503, RedirectLoop, Hang, Slow, Late, Missing };
// What the program looks for on the pages, for missing@ELEMENT.
enum class Element { TelephoneLink, FaxLink, Destinataire, Masque, EmailAck, Document, Envoyer };

struct Fault {
    FaultKind kind;
    Stage stage;
    Element element = Element::TelephoneLink;  // missing only
};

// Reads a STAGE of the command line into `stage`; the usage error when it
// names none, empty otherwise.
std::string parseStage(const std::string &name, Stage &stage);
// Reads the value of one --fault into `faults`, after the ones given before
// it; the usage error when it is not a fault or clashes with them, empty
// otherwise.
std::string addFault(std::vector<Fault> &faults, const std::string &value);
// The ELEMENT of missing@ELEMENT that names `e`, and the element a name names.
std::string elementName(Element e);
std::optional<Element> elementNamed(const std::string &name);

// The faults one request gets.
struct Served {
    std::optional<FaultKind> kind;  // any but Missing
    std::set<Element> missing;

    bool lacks(Element e) const { return missing.count(e) > 0; }
};

// The faults of a run and what each has taken so far.
class Faults {
public:
    // `times`: the requests each takes (0: every one); `slowMs`: how long slow
    // and late hold an answer.
    Faults(std::vector<Fault> faults, int times, int slowMs);

    // The routes the faults answer by themselves, before the site's own.
    static void install(httplib::Server &svr);

    // Counts this request against the stage's faults.
    Served take(Stage stage);
    // The faults that answer in place of the page; true when the answer is made.
    bool serveInstead(const Served &served, const httplib::Request &req,
                      httplib::Response &res) const;
    // The faults that spoil the page once it is made (and a submit recorded).
    void spoil(const Served &served, httplib::Response &res) const;

private:
    std::vector<Fault> faults_;
    int times_;
    int slowMs_;
    std::mutex mutex_;
    std::vector<int> used_;  // per fault: requests it took
};

}  // namespace nubosim
