/*
 * Works out where the settings file and the journal of sends live, converts stored values to and
 * from their text form, and reads and writes the Connection, Site and Fax sections. The settings
 * path comes from the program's path and its install folder, and the journal path then follows
 * from the settings path. Readers call readIniValue once per key, each with its own default.
 * Writers gather every key and value of a section and pass them to writeIniValues in a single
 * call.
 */
#include "core/Settings.h"

#include "core/ExitStatusAndFolders.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QtGlobal>

namespace {

// sizeof counts the closing NUL, hence the minus one; the assert guarantees that half the alphabet
// is exactly 32, so the scramble pairs every character with exactly one other.
constexpr qsizetype AlphabetSize = sizeof(ScrambleAlphabet) - 1;
static_assert(AlphabetSize == 64, "the scramble alphabet holds 64 characters");

// One past the last separator, or 0 when there is none, since lastIndexOf gives -1.
qsizetype fileNameStart(const QString &path)
{
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    slash = qMax(slash, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return slash + 1;
}

// An empty text is rejected, and so is any sign or blank, so callers strip a sign before calling;
// base 16 takes both letter cases.
bool isDigits(const QString &text, int base)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool decimal = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!decimal && !(base == 16 && hex))
            return false;
    }
    return true;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString settingsFilePath(const QString &programPath)
{
    const qsizetype nameStart = fileNameStart(programPath);
    // A dot counts only inside the file name: "/opt/a.b/zirired" keeps its whole path and becomes
    // "/opt/a.b/zirired.ini", while "zirired.exe" becomes "zirired.ini".
    const qsizetype dot = programPath.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= nameStart ? programPath.left(dot) : programPath;
    return stem + QStringLiteral(".ini");
}

bool runsFromInstallFolder(const QString &programPath, const QString &installFolder)
{
    if (installFolder.isEmpty())
        return false;
    const QString folder = QFileInfo(programPath).absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalInstall = QFileInfo(installFolder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, so without the emptiness test
    // two missing folders would compare equal.
    return !canonicalFolder.isEmpty() && canonicalFolder == canonicalInstall;
}

QString settingsFileLocation(const QString &programPath, const QString &installFolder)
{
    const QString beside = settingsFilePath(programPath);
    // exists() follows links, so a dangling link beside the program would count as absent; the
    // isSymLink test keeps that link as the settings file too.
    if (QFileInfo::exists(beside) || QFileInfo(beside).isSymLink() || !runsFromInstallFolder(programPath, installFolder))
        return beside;
    // The names the print backend looks for too, under ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(zirired::SettingsFolder) + QLatin1Char('/') + QLatin1String(zirired::SettingsFile);
}

bool makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // Climbs from the path to its first existing ancestor, gathering each missing folder so that
    // the outermost is made first; at the root absolutePath returns the folder itself, which ends
    // the climb.
    for (QString folder = absolute; !QFileInfo::exists(folder); folder = QFileInfo(folder).absolutePath()) {
        missing.prepend(folder);
        if (QFileInfo(folder).absolutePath() == folder)
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        // A failed mkdir is accepted when the folder exists anyway, for example when it was made
        // meanwhile; the 0700 mode applies only to folders made here.
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(absolute).isDir();
}

QString journalFileLocation(const QString &programPath, const QString &settingsPath)
{
    if (QFileInfo(settingsPath).absoluteFilePath() == QFileInfo(settingsFilePath(programPath)).absoluteFilePath()) {
        const QString ini = QStringLiteral(".ini");
        // "/x/zirired.ini" gives "/x/zirired-journal.sqlite".
        const QString stem = settingsPath.endsWith(ini) ? settingsPath.chopped(ini.size()) : settingsPath;
        return stem + QStringLiteral("-journal.sqlite");
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/journal.sqlite");
}

QString scramblePassword(const QString &text)
{
    const QLatin1String alphabet(ScrambleAlphabet, AlphabetSize);
    QString result = text;
    for (QChar &c : result) {
        // Characters outside the alphabet give -1 and are kept. Index 5 becomes 37, and index 40
        // becomes 72 mod 64, which is 8; applying it again maps 37 back to 69 mod 64, which is 5.
        const qsizetype at = alphabet.indexOf(c);
        if (at >= 0)
            c = alphabet.at((at + AlphabetSize / 2) % AlphabetSize);
    }
    return result;
}

bool parseHideSender(const QString &value, bool defaultValue)
{
    // The reader already trims; a value set by other means gets the same treatment.
    qsizetype from = 0;
    qsizetype to = value.size();
    while (from < to && isBlank(value.at(from)))
        ++from;
    while (to > from && isBlank(value.at(to - 1)))
        --to;
    const QString text = value.mid(from, to - from);

    bool ok = false;
    // A bare "0x" is too short for this branch; it reaches the decimal test, where 'x' fails and
    // the default is returned. "0x10" gives 16, so the box is checked, while "0x100000000" exceeds
    // 32 bits and gives the default.
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        const QString digits = text.mid(2);
        // Up to 32 bits, as the stored value has always been a 32-bit integer.
        const qulonglong number = isDigits(digits, 16) ? digits.toULongLong(&ok, 16) : 0;
        if (!ok || number > 0xFFFFFFFFull)
            return defaultValue;
        return number != 0;
    }
    // The sign is dropped only for the digit test, and toInt still reads it: "-0" gives false,
    // while "99999999999" overflows int and gives the default.
    const QString digits =
        text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
    if (!isDigits(digits, 10))
        return defaultValue;
    const int number = text.toInt(&ok, 10);
    if (!ok)
        return defaultValue;
    return number != 0;
}

QString hideSenderValue(bool checked)
{
    return checked ? QStringLiteral("1") : QStringLiteral("0");
}

namespace {
const QString ConnectionSection = QStringLiteral("Connection");
const QString FaxSection = QStringLiteral("Fax");
const QString SiteSection = QStringLiteral("Site");
constexpr int DefaultWaitSeconds = 60;
} // namespace

ConnectionSettings readConnectionSettings(const QString &settingsFile)
{
    ConnectionSettings settings;
    settings.login = readIniValue(settingsFile, ConnectionSection, QStringLiteral("Login"));
    settings.fax = readIniValue(settingsFile, ConnectionSection, QStringLiteral("Fax"));
    const QString password = readIniValue(settingsFile, ConnectionSection, QStringLiteral("Password"));
    settings.password = password.isEmpty() ? password : scramblePassword(password);
    settings.hideSender =
        parseHideSender(readIniValue(settingsFile, ConnectionSection, QStringLiteral("HideSender")), true);
    return settings;
}

bool writeConnectionSettings(const QString &settingsFile, const ConnectionSettings &settings, PasswordPlace place)
{
    const QString folder = QFileInfo(settingsFile).absolutePath();
    // The folder must exist before the file can be written in it.
    makePrivateFolder(folder);
    const QString passwordKey = QStringLiteral("Password");
    QList<std::pair<QString, QString>> values{{QStringLiteral("Login"), settings.login},
                                              {QStringLiteral("Fax"), settings.fax}};
    // With PasswordPlace::Elsewhere no Password value is written; instead its key goes in the last
    // argument, the list of keys to drop.
    if (place == PasswordPlace::SettingsFile)
        values.append({passwordKey, scramblePassword(settings.password)});
    values.append({QStringLiteral("HideSender"), hideSenderValue(settings.hideSender)});
    // Access is narrowed only when a non-empty password goes into the file; an empty one leaves
    // the file's access as before.
    const bool secretInFile = place == PasswordPlace::SettingsFile && !settings.password.isEmpty();
    return writeIniValues(settingsFile, ConnectionSection, values,
                          secretInFile ? IniFileAccess::OwnerOnly : IniFileAccess::AsBefore,
                          place == PasswordPlace::Elsewhere ? QStringList{passwordKey} : QStringList());
}

SiteSettings readSiteSettings(const QString &settingsFile)
{
    SiteSettings settings;
    settings.address = readIniValue(settingsFile, SiteSection, QStringLiteral("Address"),
                                    QStringLiteral(ZIRIRED_DEFAULT_SITE));
    bool ok = false;
    const double seconds =
        readIniValue(settingsFile, SiteSection, QStringLiteral("WaitSeconds")).toDouble(&ok);
    // "2.5" gives 2500 ms, while "0", "-1", "90000" or "abc" give 60000; the one-day bound keeps
    // the milliseconds within an int (86,400,000).
    settings.waitLimitMs = !ok || seconds <= 0 || seconds > 24 * 3600 ? DefaultWaitSeconds * 1000
                                                                      : int(seconds * 1000);
    return settings;
}

CoverSettings readCoverSettings(const QString &settingsFile)
{
    CoverSettings settings;
    settings.senderName = readIniValue(settingsFile, FaxSection, QStringLiteral("SenderName"));
    // CoverPage is read with the same rules as HideSender, but an unreadable value means no cover
    // page.
    settings.byDefault = parseHideSender(readIniValue(settingsFile, FaxSection, QStringLiteral("CoverPage")), false);
    return settings;
}

void writeCoverSettings(const QString &settingsFile, const CoverSettings &settings)
{
    writeIniValues(settingsFile, FaxSection,
                   {{QStringLiteral("SenderName"), settings.senderName},
                    {QStringLiteral("CoverPage"), hideSenderValue(settings.byDefault)}});
}
