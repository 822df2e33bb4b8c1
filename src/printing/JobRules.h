#pragma once
// What the CUPS backend makes of a job's words before anything uses them: the
// options, the document's name taken from the title, the fax number, the lines it
// relays, the user's folders, and what a job becomes once "zirired --send" has
// ended. No system call here, so that each rule can be tried on its own.
#include <string>
#include <utility>
#include <vector>

namespace printing {

using Options = std::vector<std::pair<std::string, std::string>>;

// The options of a job as CUPS passes them (argv[5]): name=value separated by
// blanks, values quoted with ' or " or escaped with \, {...} kept whole; a name
// alone is "true", "noNAME" is NAME=false.
Options parseOptions(const std::string &text);

// The last value given for name (CUPS keeps the last one too); found tells whether
// there was one.
std::string findOption(const Options &options, const std::string &name, bool *found = nullptr);

// The job's title as a plain file name ending in ".pdf": letters, digits, spaces,
// '-', '_' and '.' kept, anything else '_', no leading dot, at most 100 bytes.
std::string safeDocumentName(const std::string &title);

// "Lettre.pdf", 2 -> "Lettre (2).pdf".
std::string numberedName(const std::string &name, int number);

// Digits, spaces and + . - ( ) only, at least one digit, at most 40 characters.
bool isFaxNumber(const std::string &number);

// A line fit for one status line of CUPS: control characters turned to spaces,
// cut at maxBytes on a character boundary.
std::string printableLine(const std::string &line, std::size_t maxBytes = 1000);

// The output of "zirired --send", cut into lines as it comes: its "error: " lines
// are held back for the job's reason (an earlier one goes out when a later one
// comes), the others are to go out as INFO lines at once. Past 4096 bytes without a
// newline, what has come is taken as one line.
class OutputLines {
public:
    // The lines to say as INFO, in order, for what came.
    std::vector<std::string> take(const char *data, std::size_t size);
    // The same for a last line without its newline, once the output has ended.
    std::vector<std::string> finish();
    // The last "error: " line, without "error: ".
    const std::string &lastError() const { return m_lastError; }

private:
    void line(std::string text, std::vector<std::string> &info);
    std::string m_pending;
    std::string m_lastError;
};

// A home the backend may work below: absolute, and not the root folder itself.
bool isUsableHome(const std::string &home);

// The user's configuration and data homes as the window finds them with
// XDG_CONFIG_HOME and XDG_DATA_HOME unset: home/.config and home/.local/share.
// home is the password database's, absolute.
std::string configHome(const std::string &home);
std::string dataHome(const std::string &home);
// configHome(home)/zirired/zirired.ini.
std::string settingsFile(const std::string &home);
// The outbox below the home, a name a folder: .local, share, Zirired, outbox.
std::vector<std::string> outboxFolders();

// How "zirired --send" ended, as the backend saw it.
struct SendEnd {
    enum class Stop {
        None,       // it ended by itself, or something else stopped it
        Cancelled,  // the backend stopped it: CUPS cancelled the job (SIGTERM)
        TimeLimit,  // the backend stopped it: the job's time limit had passed
    };
    Stop stoppedBy = Stop::None;
    bool exited = true;     // ended with an exit status; else killed by a signal
    int code = 0;           // the exit status, or the signal
    std::string lastError;  // its last "error: " line, without "error: "
};

// What the job becomes. Every end but a sent fax is final: the job is cancelled,
// since once the program has its document, a retry could send the fax twice.
struct JobEnd {
    bool sent = false;   // the job completes
    bool error = true;   // the reason goes out as an ERROR line, else INFO
    std::string reason;  // the job's status, as lpstat -l shows it
};
JobEnd judgeSend(const SendEnd &end, const std::string &number, int timeLimitMinutes);

} // namespace printing
