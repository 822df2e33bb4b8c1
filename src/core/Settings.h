#pragma once
// Settings file location and the encodings of the values stored in it.
#include <QString>

// The program's path with its extension replaced by ".ini" (added when it has none).
QString settingsFilePath(const QString &programPath);

// Whether the program runs from the folder it is installed in (by the package),
// rather than from a build folder or a copy elsewhere.
bool runsFromInstallFolder(const QString &programPath,
                           const QString &installFolder = QStringLiteral(ZIRIRED_INSTALL_BINDIR));

// The settings file the program uses. The file beside the program whenever it
// exists (a portable copy) or the program does not run from its install folder;
// otherwise zirired/zirired.ini in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config).
QString settingsFileLocation(const QString &programPath,
                             const QString &installFolder = QStringLiteral(ZIRIRED_INSTALL_BINDIR));

// Makes the folder and every missing one above it, each readable by its owner only
// (0700); folders already there are left as they are. Whether path is a folder then.
bool makePrivateFolder(const QString &path);

// The journal of sends that goes with the settings file in use: beside it, named
// after it ("zirired-journal.sqlite"), when it is the file beside the program;
// otherwise journal.sqlite in the user's data folder (AppLocalDataLocation, by
// default ~/.local/share/Zirired).
QString journalFileLocation(const QString &programPath, const QString &settingsPath);

// The alphabet of the password scrambling, each of A-Z a-z 0-9, space and hyphen once.
// Changing it makes every password already stored unreadable.
constexpr char ScrambleAlphabet[] =
    "pkceEK 8jbCiYudR9ISqnNoZ42g0fGl6hyPAUM1vLF5xWaDHmT-sOBV73wtXJzQr";

// Swaps each alphabet character with the one half the alphabet away; other
// characters are kept. Applying it twice gives the text back. This only keeps the
// password from being read at a glance in the file; it is no protection.
QString scramblePassword(const QString &text);

// The "hide sender" box from its stored value: an integer (decimal, or hexadecimal
// after "0x"), checked when not 0; defaultValue when the value is not an integer.
bool parseHideSender(const QString &value, bool defaultValue);

QString hideSenderValue(bool checked);

// The fields the program remembers, section "Connection" of the settings file.
struct ConnectionSettings {
    QString login;
    QString fax;
    QString password;  // in the clear: unscrambled on reading
    bool hideSender = true;
};

// Reads the four keys; a missing file, section or key gives the defaults. Never throws.
ConnectionSettings readConnectionSettings(const QString &settingsFile);

// Where the password is kept: in the file, scrambled (where no keyring answers, and
// in every file of the Windows version), or elsewhere, the file holding no line of it.
enum class PasswordPlace { SettingsFile, Elsewhere };

// Writes the four keys in one replacement of the file, the password scrambled; a
// missing folder of the user's configuration is made, private to its owner (0700).
// A file others could read is made its owner's only once a password goes in: true
// then. Throws Error, the file left as it was, when it cannot be written.
// PasswordPlace::Elsewhere writes the three others and removes every Password line.
bool writeConnectionSettings(const QString &settingsFile, const ConnectionSettings &settings,
                             PasswordPlace place = PasswordPlace::SettingsFile);

// Where the site is and how long a page may take, section "Site" of the settings
// file. Read once per send.
struct SiteSettings {
    QString address;          // checked when the send logs in, not here
    int waitLimitMs = 60000;  // of every wait for a page
};

// "Address" (default: the built-in site) and "WaitSeconds" (default 60; a value
// that is not a number of seconds above 0 and at most a day gives the default).
SiteSettings readSiteSettings(const QString &settingsFile);

// What a cover page takes from the settings file, section "Fax": the sender's name
// ("SenderName") and whether a fax gets a cover page unless told otherwise
// ("CoverPage", "1" or "0"; read as the hide-sender box is, by default not).
struct CoverSettings {
    QString senderName;
    bool byDefault = false;
};
CoverSettings readCoverSettings(const QString &settingsFile);
// Throws Error, the file left as it was, when it cannot be written.
void writeCoverSettings(const QString &settingsFile, const CoverSettings &settings);
