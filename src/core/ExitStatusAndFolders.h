#pragma once
// What other programs rely on, shared by the command line and the print backend,
// which is plain C++ without Qt: the exit statuses of "zirired --send" and its
// words for a send that may have gone, and the folders, under the user's
// configuration and data homes, of the settings and of the outbox of printed
// documents.
namespace zirired {

enum ExitStatus : int {
    ExitSent = 0,       // every fax sent; also a listing or help shown
    ExitFailed = 1,     // a send failed or the site rejected it, for at least one recipient
    ExitUsage = 2,      // a usage error, or a check refused the send (nothing went to that recipient)
    ExitQuota = 3,      // the quota was reached; later recipients not tried
    ExitUncertain = 4,  // a document went and no answer came: it may have been sent
    ExitSigint = 130,   // stopped by SIGINT
    ExitSigterm = 143,  // stopped by SIGTERM
};

// The last error line of "zirired --send" (after "error: ") when it exits with
// ExitUncertain, or with ExitSigint or ExitSigterm once the document had gone. The
// print backend gives it as the job's reason, and says it itself when that line did
// not reach it: a user reading either knows to look on the site before sending
// again. UTF-8.
inline constexpr const char *UncertainSendText =
    "Le document est parti, mais le site n'a pas répondu : le fax a peut-être été envoyé. "
    "Vérifiez-le sur le site avant de le renvoyer.";

// $XDG_CONFIG_HOME (default ~/.config) / SettingsFolder / SettingsFile.
inline constexpr const char *SettingsFolder = "zirired";
inline constexpr const char *SettingsFile = "zirired.ini";
// $XDG_DATA_HOME (default ~/.local/share) / DataFolder / OutboxFolder.
inline constexpr const char *DataFolder = "Zirired";
inline constexpr const char *OutboxFolder = "outbox";
// The defaults of the two homes, below the user's home folder. A print job never
// sees a session's XDG_CONFIG_HOME or XDG_DATA_HOME (CUPS gives its backend an
// environment of its own), so the backend always takes these two.
inline constexpr const char *DefaultConfigHome = ".config";
inline constexpr const char *DefaultDataHome = ".local/share";

} // namespace zirired
