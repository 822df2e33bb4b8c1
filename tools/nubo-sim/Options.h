// The command line: the options of a run, their parsing and the usage text.

#pragma once

#include "Faults.h"

#include <optional>
#include <string>
#include <vector>

namespace nubosim {

enum class Mode { Normal, Quota, Frame };

// How a fax that went through is answered: with a page of its own, or with a
// redirect to the form again, which says the fax went.
enum class SentPage { Plain, Form };
// What --hanging-asset puts on every page.
enum class Hanging { None, Image, Script };
// The fax form's Envoyer button: enabled as it comes (the default), or disabled
// until the site's script enables it once a document is chosen, or for good.
enum class SendButton { Enabled, Script, Never };

struct Options {
    int port = 0;
    std::string recordFile;
    std::string keepFolder;  // where each accepted fax's document is kept, when set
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
    bool formByScript = false;          // the fax form fetched and put in by a script
    bool maintenance = false;           // the console is a maintenance page
    SendButton sendButton = SendButton::Enabled;
};

// The options of the command line; prints the usage text and exits for --help,
// prints a usage error and exits with status 2 for anything it cannot take.
Options parseArgs(int argc, char **argv);

}  // namespace nubosim
