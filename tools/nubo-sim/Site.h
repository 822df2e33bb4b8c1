// The site's pages and sessions: what each request of a send is answered with,
// the faults of its stage aside, and the record of the faxes taken.

#pragma once

#include "Faults.h"
#include "Html.h"
#include "Options.h"

#include <httplib.h>
#include <nlohmann/json_fwd.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace nubosim {

class Site {
public:
    explicit Site(Options opt);

    void install(httplib::Server &svr);

private:
    // Makes the stage's page, with this request's faults, then ends the session
    // if --end-session-after names the stage.
    template <class Make>
    void faulted(Stage stage, const httplib::Request &req, httplib::Response &res, Make make);

    void endSession(const std::optional<std::string> &id);
    std::optional<std::string> sessionLogin(const httplib::Request &req);
    // Runs `handler` with the session's login, or sends the expired-session
    // redirect when there is none.
    template <class F>
    httplib::Server::Handler withSession(F handler);

    void record(const nlohmann::ordered_json &line);

    void login(const httplib::Request &req, httplib::Response &res);
    void console(const httplib::Request &req, httplib::Response &res, const std::string &login);
    std::string landingPage() const;
    std::string telephoneLink(const Served &served, int index) const;
    void consoleHome(httplib::Response &res, const std::string &login, const Served &served);
    void telephone(httplib::Response &res, const Served &served);
    void faxForm(httplib::Response &res, const Served &served);
    void formPart(const httplib::Request &req, httplib::Response &res);
    void sentForm(const httplib::Request &req, httplib::Response &res);
    void faxSubmit(const httplib::Request &req, httplib::Response &res, const std::string &login);
    bool readSubmission(const httplib::Request &req, const httplib::ContentReader &content,
                        httplib::Request &whole) const;

    // Whether --quota-after refuses the next fax.
    bool quotaReached();
    // Counts a fax against --quota-after; false when none is left.
    bool takeQuota();

    Options opt_;
    Faults faults_;
    std::mutex mutex_;
    std::map<std::string, std::string> sessions_;  // id -> login
    std::map<std::string, std::string> lastSent_;  // id -> recipient of its last fax
    int accepted_ = 0;                             // faxes taken, for --quota-after
};

// What every page carries besides its own content; `silentPort` is the port of
// --hanging-asset, if any.
PageExtras pageExtras(const Options &opt, int silentPort);

}  // namespace nubosim
