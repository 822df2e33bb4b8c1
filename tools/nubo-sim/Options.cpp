/*
 * Reads the command line into an Options in a single pass and prints the usage text. Every option
 * is checked as it is read. A bad value prints a message and exits with status 2, and --help
 * prints the usage and exits with 0, so the caller only ever gets a fully checked Options. Numbers
 * go through parseNumber, with a range per option. Fault and stage values are handed to addFault
 * and parseStage, whose error strings become usage errors.
 */
#include "Options.h"

#include <cstdlib>
#include <exception>
#include <iostream>

namespace nubosim {

namespace {

// Printed whole on stdout by --help. The header of the faults asks that each new fault KIND get
// its lines under KIND here.
const char *const kUsage =
    "Usage: nubo-sim [--port N] [--record FILE] [--mode normal|quota|frame]\n"
    "                [--delay MS] [--login L] [--password P] [--tls]\n"
    "                [--fault KIND@STAGE | --fault missing@ELEMENT]... [--fault-times N]\n"
    "                [--slow-ms MS] [--upload-rate BYTES_PER_SECOND] [--quota-after N]\n"
    "                [--accept-any-recipient] [--max-size BYTES] [--end-session-after STAGE]\n"
    "                [--login-wait SECONDS] [--refusal-refresh SECONDS]\n"
    "                [--sent-page plain|form] [--assets N] [--asset-ms MS]\n"
    "                [--hanging-asset[=image|script]] [--links-by-script]\n"
    "                [--form-by-script] [--maintenance] [--send-button script|never]\n"
    "\n"
    "Local imitation of the Nubo subscriber site. Listens on 127.0.0.1 only and,\n"
    "once listening, prints one line \"port N\" on stdout (with --hanging-asset,\n"
    "a second line \"hanging-port N\" follows it).\n"
    "\n"
    "  --port N       port to listen on; 0 or absent picks a free one\n"
    "  --record FILE  append one JSON line per accepted fax to FILE (created empty\n"
    "                 at start if missing); without it, submissions are not logged\n"
    "                 anywhere\n"
    "  --keep DIR     keep the document of each accepted fax in DIR (an existing\n"
    "                 folder), named after its SHA-256; its record's \"kept\" names it\n"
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
    "  --form-by-script\n"
    "                 the fax form page (GET /tel_fax.pl) arrives with an empty zone\n"
    "                 where the form goes: some 700 ms after the window's load event\n"
    "                 a script fetches the form from /tel_fax.pl?part=form and puts\n"
    "                 it there. The same form (the faults' missing elements aside),\n"
    "                 taken the same way; a refusal of a submission (the form again)\n"
    "                 draws it the same way, the other answers hold it as usual\n"
    "  --maintenance  the console (/accueil.pl in frame mode) is a maintenance page\n"
    "                 titled \"Nubo - Maintenance\", without links: the login succeeds\n"
    "                 and lands on it\n"
    "  --send-button B\n"
    "                 the fax form's Envoyer button comes disabled. script: the\n"
    "                 site's script enables it once a document is chosen (the file\n"
    "                 input's change event); never: nothing enables it, as with a\n"
    "                 broken script of the site\n"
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

// Status 2 tells a usage error apart from the 0 of --help.
[[noreturn]] void usageError(const std::string &msg) {
    std::cerr << "nubo-sim: " << msg << "\n" << "Try 'nubo-sim --help'.\n";
    std::exit(2);
}

// std::stoll parses in base 10 and reports how many characters it used. When it throws, for text
// that is no number or one beyond long long, used is reset to 0, so every failure ends in the same
// message. Trailing text is refused: for "5ms", used is 1 against a size of 3. The bounds are
// inclusive, so with 0..65535, "-1" and "70000" are both refused and "65535" is taken.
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
    // The cast cannot lose anything, since min and max are ints and parseNumber has already kept
    // the value between them.
    return static_cast<int>(parseNumber(opt, value, min, max));
}

}  // namespace

// Options given twice keep their last value, except --fault, which adds one more fault each time
// and is checked against those before it.
Options parseArgs(int argc, char **argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Parsing stops at --help: options before it have already been checked, and those after it
        // are never looked at.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        std::string value;
        bool inlineValue = false;
        const auto eq = arg.find('=');
        // Only arguments that start with "--" are split, at their first '=', so "--login=a=b"
        // gives the login "a=b". A bare "x=1" is left whole and fails below as an unknown option.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        // These flags never take a value, so "--tls=1" is refused rather than having its value
        // ignored.
        if (arg == "--tls" || arg == "--accept-any-recipient" || arg == "--links-by-script" ||
            arg == "--form-by-script" || arg == "--maintenance") {
            if (inlineValue) usageError(arg + " takes no value");
            if (arg == "--tls") opt.tls = true;
            else if (arg == "--accept-any-recipient") opt.anyRecipient = true;
            else if (arg == "--links-by-script") opt.linksByScript = true;
            else if (arg == "--form-by-script") opt.formByScript = true;
            else opt.maintenance = true;
            continue;
        }
        // Given without '=', the next argument is not taken as its value: "--hanging-asset script"
        // means the image tag, followed by an unknown option "script".
        if (arg == "--hanging-asset") {
            // Its value is optional, so it can only be given with '='.
            if (!inlineValue || value == "image") opt.hanging = Hanging::Image;
            else if (value == "script") opt.hanging = Hanging::Script;
            else usageError("invalid value for --hanging-asset: '" + value + "' (image or script)");
            continue;
        }
        // Any argument not listed here, including one with no leading dashes, is an unknown
        // option.
        const bool known = arg == "--port" || arg == "--record" || arg == "--keep" || arg == "--mode" ||
                           arg == "--delay" || arg == "--login" || arg == "--password" ||
                           arg == "--fault" || arg == "--fault-times" || arg == "--slow-ms" ||
                           arg == "--upload-rate" || arg == "--quota-after" ||
                           arg == "--max-size" || arg == "--end-session-after" ||
                           arg == "--login-wait" || arg == "--refusal-refresh" ||
                           arg == "--sent-page" || arg == "--assets" || arg == "--asset-ms" ||
                           arg == "--send-button";
        // The message quotes argv[i] as typed, with any "=value" still in it.
        if (!known) usageError("unknown option '" + std::string(argv[i]) + "'");
        if (!inlineValue) {
            if (i + 1 >= argc) usageError("option " + arg + " needs a value");
            // The next argument is taken as the value whatever it looks like, so "--login --tls"
            // sets the login to "--tls" and leaves TLS off.
            value = argv[++i];
        }
        if (arg == "--port") {
            // 0 is allowed and, as the usage says, asks for a free port.
            opt.port = parseInt(arg, value, 0, 65535);
        } else if (arg == "--record") {
            // Only "--record=" can give an empty name here, since a separate argument is never
            // checked for emptiness in any other way.
            if (value.empty()) usageError("--record needs a file name");
            opt.recordFile = value;
        } else if (arg == "--keep") {
            if (value.empty()) usageError("--keep needs a folder");
            opt.keepFolder = value;
        } else if (arg == "--mode") {
            if (value == "normal") opt.mode = Mode::Normal;
            else if (value == "quota") opt.mode = Mode::Quota;
            else if (value == "frame") opt.mode = Mode::Frame;
            else usageError("invalid mode '" + value + "' (normal, quota or frame)");
        } else if (arg == "--delay") {
            // Milliseconds up to one hour, which fits in an int.
            opt.delayMs = parseInt(arg, value, 0, 3600 * 1000);
        } else if (arg == "--login") {
            // Taken as given, even empty.
            opt.login = value;
        } else if (arg == "--fault") {
            const std::string error = addFault(opt.faults, value);
            // The error is addFault's own text, and the fault is not added.
            if (!error.empty()) usageError(error);
        } else if (arg == "--fault-times") {
            opt.faultTimes = parseInt(arg, value, 0, 1000000);
        } else if (arg == "--slow-ms") {
            opt.slowMs = parseInt(arg, value, 0, 3600 * 1000);
        } else if (arg == "--upload-rate") {
            // One billion bytes per second is the most that is taken; 0 is allowed and, as the
            // usage says, means no limit.
            opt.uploadRate = parseInt(arg, value, 0, 1000 * 1000 * 1000);
        } else if (arg == "--quota-after") {
            opt.quotaAfter = parseInt(arg, value, 0, 1000000);
        } else if (arg == "--max-size") {
            // Read as a long long, since sizes up to 2^40 bytes go beyond an int.
            opt.maxSize = parseNumber(arg, value, 0, 1LL << 40);
        } else if (arg == "--end-session-after") {
            Stage stage = Stage::Login;
            // Uses the same stage names as --fault, so an error names the same five stages.
            const std::string error = parseStage(value, stage);
            if (!error.empty()) usageError(error);
            opt.endSessionAfter = stage;
        } else if (arg == "--login-wait") {
            // Seconds up to one day.
            opt.loginWait = parseInt(arg, value, 0, 24 * 3600);
        } else if (arg == "--refusal-refresh") {
            opt.refusalRefresh = parseInt(arg, value, 0, 24 * 3600);
        } else if (arg == "--sent-page") {
            if (value == "plain") opt.sentPage = SentPage::Plain;
            else if (value == "form") opt.sentPage = SentPage::Form;
            else usageError("invalid value for --sent-page: '" + value + "' (plain or form)");
        } else if (arg == "--send-button") {
            if (value == "script") opt.sendButton = SendButton::Script;
            else if (value == "never") opt.sendButton = SendButton::Never;
            else usageError("invalid value for --send-button: '" + value + "' (script or never)");
        } else if (arg == "--assets") {
            // At most 1000 assets; the usage splits them, N/2 style sheets and the rest images.
            opt.assets = parseInt(arg, value, 0, 1000);
        } else if (arg == "--asset-ms") {
            opt.assetMs = parseInt(arg, value, 0, 3600 * 1000);
        } else {
            // --password is the one known option not handled above, so it ends up here.
            opt.password = value;
        }
    }
    // Options never given keep the values Options starts with.
    return opt;
}

}  // namespace nubosim
