/*
 * Data-driven Qt tests for readIniValue, writeIniValue and writeIniValues, which look up, set or
 * remove keys of one section in a settings file. Each test writes raw bytes into a temporary
 * folder, calls the function under test, then compares either the returned string or the file's
 * exact bytes, so spacing, line endings, encodings and untouched lines are all checked byte for
 * byte. Read rows cover case-insensitive names, the first of duplicated sections and keys, quote
 * stripping, Windows-1252 detection, UTF-16 with a byte order mark, and huge or damaged files.
 * Write rows cover where new keys and sections go, which encoding is kept or converted, and, on
 * Unix, links, permissions, owners and failed writes, whose error messages must name the path but
 * not the value being saved.
 */
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Written by hand, with the oddities such files collect over the years.
const QByteArray HandWritten =
    "; Zirired\n"
    "[Site]\n"
    "Address = https://abonne.nubo.example  \n"
    "Timeout=30\n"
    "[site]\n"
    "Address=second\n"
    "OnlySecond=x\n"
    "[Account]\n"
    "  Login  =  \"jean.dupont\"  \n"
    "Password='secret'\n"
    "Mixed=\"abc'\n"
    "Inner=\"a\"b\"\n"
    "Twice=\"\"x\"\"\n"
    "Padded=  \"  padded  \"  \n"
    "notakeyline\n"
    "Empty=\n"
    "Login=duplicate\n"
    "  ; Hidden=1\n"
    "\n"
    "[ Options ]\n"
    "HideSender=1\n"
    "\tTabbed\t=\ttab value\t\n"
    "Accent=Télécopie\n";





// Encodes text as UTF-16 in the given byte order; with byteOrderMark true the WriteBom flag puts
// the two-byte mark first, and with false the bytes carry no mark, which the rows use to check
// that only marked UTF-16 is recognised.
QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding, bool byteOrderMark = true)
{
    QStringEncoder encoder(encoding, byteOrderMark ? QStringConverter::Flag::WriteBom
                                                   : QStringConverter::Flag::Default);
    return encoder(text);
}

// Lines repeated up to about size bytes.
QByteArray Repeated(const QByteArray &line, qsizetype size)
{
    QByteArray text;
    // The loop can overshoot size by up to one line less a byte, so reserving size plus one line
    // lets the 10 MB buffers be allocated once.
    text.reserve(size + line.size());
    // Only whole lines are appended, so every copy keeps its line break: the result is the
    // smallest multiple of line that reaches size, e.g. a 4-byte header line with size 10 stops
    // after 3 copies, at 12 bytes.
    while (text.size() < size)
        text += line;
    return text;
}

// Size of the filler in the large-file rows, so that reads and edits must get through megabytes of
// unrelated lines before the one they want.
constexpr qsizetype TenMegabytes = 10 * 1024 * 1024;
// Length of one over-long section name, key, value or equals-less line in the damaged-file rows,
// far beyond the 2047 characters readIniValue returns by default.
constexpr qsizetype LongLine = 100000;

// Every byte from 0xA0 to 0xFF, where Windows-1252 is Latin-1.
QByteArray latinHalf()
{
    QByteArray bytes;
    // One byte of each value, 96 in all; 0x80 to 0x9F are left out because there the two encodings
    // differ, and the Symboles line checks them on their own.
    for (int byte = 0xA0; byte <= 0xFF; ++byte)
        bytes += char(byte);
    return bytes;
}

// Saved by the Windows version of the program: its text in the ANSI code page.
QByteArray windows1252File()
{
    // Raw bytes with no byte order mark, some of them invalid as UTF-8, so the reader has to take
    // the whole file as Windows-1252. Literals are split after some hex escapes because C++ would
    // otherwise read a following hex-digit letter into the escape. The Password line comes from
    // scramblePassword at run time, converted with toLatin1 here and with toUtf8 in utf8File, so
    // both files and the expected row hold the same scrambled text.
    return "; Param\xE8tres de Zirired \x96 ne pas modifier\n"
           "[Connection]\n"
           "Login=H\xE9l\xE8ne\n"
           "Fax=0102030405\n"
           "; mot de passe brouill\xE9\n"
           "Password=" + scramblePassword(QStringLiteral("pässwörd")).toLatin1() + "\n"
           "HideSender=1\n"
           "\n"
           "[Coordonn\xE9" "es]\n"
           "Ville=Orl\xE9" "ans\n"
           "Soci\xE9t\xE9=\x93" "Caf\xE9 & fils\x94\n"
           "Symboles=\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
           "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\n"
           "Latin=" + latinHalf() + "\n";
}

// The same file, character for character, in UTF-8.
QByteArray utf8File()
{
    return "; Paramètres de Zirired – ne pas modifier\n"
           "[Connection]\n"
           "Login=Hélène\n"
           "Fax=0102030405\n"
           "; mot de passe brouillé\n"
           "Password=" + scramblePassword(QStringLiteral("pässwörd")).toUtf8() + "\n"
           "HideSender=1\n"
           "\n"
           "[Coordonnées]\n"
           "Ville=Orléans\n"
           "Société=“Café & fils”\n"
           "Symboles=€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ\n"
           "Latin=" + QString::fromLatin1(latinHalf()).toUtf8() + "\n";
}


} // namespace

// Qt Test fixture in which every private slot is a test and each slot with a _data twin runs once
// per row that twin adds. m_dir is one temporary folder kept for the whole run, so tests that use
// path() reuse fixed file names and first overwrite or remove them; tests that compare a folder's
// full listing make their own QTemporaryDir instead, as do tests that change a folder's
// permissions or owner.
class TestIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Only joins the name onto m_dir; it creates nothing, so the file exists only once a test
    // writes it.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test runs the slots in the order they are declared, feeding each one the rows of its
    // _data slot.
    void read_data();
    void read();
    void readSkipsByteOrderMark();
    void readWindows1252_data();
    void readWindows1252();
    void readMissingFile();
    void truncate_data();
    void truncate();
    void write_data();
    void write();
    void writeNewFile();
    void writeWindows1252_data();
    void writeWindows1252();
    void roundTrip_data();
    void roundTrip();
    void lineBreakInValue_data();
    void lineBreakInValue();
    void badName_data();
    void badName();
    void readDamaged_data();
    void readDamaged();
    void writeDamaged_data();
    void writeDamaged();
    void writeSeveral_data();
    void writeSeveral();
    void removeKey_data();
    void removeKey();
    void unusablePath_data();
    void unusablePath();
#ifdef Q_OS_UNIX
    // These tests need POSIX links, file modes, owners, umask, named pipes or a file size limit,
    // so they are declared, and defined, only on Unix.
    void writeThroughLink_data();
    void writeThroughLink();
    void newFileIsPrivate();
    void existingModeKept_data();
    void existingModeKept();
    void ownerKeptWhenRootSaves();
    void groupNotKeptLosesItsRights();
    void noWritePermission_data();
    void noWritePermission();
    void fileSizeLimit_data();
    void fileSizeLimit();
#endif
    // Outside the Unix block: a path whose parent is a plain file must fail on every platform.
    void parentIsFile();
};

// Every row is added twice, once on HandWritten as is and once through withCrLf with " (CRLF)"
// added to its name, so each read rule is checked under both line endings. The expected value
// "<default>" is the fallback read() passes, so it marks rows where the key must count as absent.
void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Plain char pointers keep the table short; fromUtf8 turns them into QString when each row is
    // added, which matters for the accented value.
    struct Row {
        const char *name;
        const char *section;
        const char *key;
        const char *expected;
    };
    // Rows follow HandWritten: [Site] and [site] are one section and only the first copy is
    // searched, so OnlySecond is not found, and of the two Login lines in [Account] the first
    // wins. After trimming, quotes are removed only as one matching pair around the whole value:
    // Mixed keeps both, Inner keeps its middle one, Twice loses just the outer pair, and Padded
    // keeps the spaces inside. An empty value is returned as empty, not as the fallback.
    const Row rows[] = {
        {"section and key in other case", "SITE", "aDDress", "https://abonne.nubo.example"},
        {"first of duplicate sections", "Site", "Address", "https://abonne.nubo.example"},
        {"key only in later duplicate section", "site", "OnlySecond", "<default>"},
        {"first of duplicate keys, quotes removed", "Account", "login", "jean.dupont"},
        {"single quotes removed", "Account", "Password", "secret"},
        {"mismatched quotes kept", "Account", "Mixed", "\"abc'"},
        {"inner quote kept", "Account", "Inner", "a\"b"},
        {"one pair of quotes removed", "Account", "Twice", "\"x\""},
        {"spaces inside quotes kept", "Account", "Padded", "  padded  "},
        {"empty value is no default", "Account", "Empty", ""},
        {"line without equals is no key", "Account", "notakeyline", "<default>"},
        {"commented key ignored", "Account", "Hidden", "<default>"},
        {"spaces inside brackets", "options", "HideSender", "1"},
        {"tabs trimmed", "Options", "Tabbed", "tab value"},
        {"utf-8 value", "Options", "Accent", "Télécopie"},
        {"key of another section", "Site", "HideSender", "<default>"},
        {"missing section", "Fax", "Address", "<default>"},
        {"missing key", "Site", "Port", "<default>"},
    };
    for (const Row &row : rows) {
        for (bool crlf : {false, true}) {
            QTest::addRow("%s%s", row.name, crlf ? " (CRLF)" : "")
                << (crlf ? withCrLf(HandWritten) : HandWritten) << QString::fromUtf8(row.section)
                << QString::fromUtf8(row.key) << QString::fromUtf8(row.expected);
        }
    }
}

// Writes the row's bytes over read.ini in the shared folder, so each row's content is the whole
// file.
void TestIniFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("read.ini"));
    writeAll(file, content);
    // Passing "<default>" tells a missing key apart from a key whose value is empty.
    QCOMPARE(readIniValue(file, section, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::readSkipsByteOrderMark()
{
    const QString file = path(QStringLiteral("bom.ini"));
    // The three bytes before [Site] are the UTF-8 byte order mark; left in the first line, they
    // would stop it starting with '[' and [Site] would not be found.
    writeAll(file, "\xEF\xBB\xBF[Site]\nAddress=x\n");
    QCOMPARE(readIniValue(file, QStringLiteral("Site"), QStringLiteral("Address")),
             QStringLiteral("x"));
}

void TestIniFile::readWindows1252_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    struct Row {
        const char *name;
        const char *section;
        const char *key;
        // A QString rather than a char pointer, because two expected values are built at run time,
        // from scramblePassword and from fromLatin1.
        QString expected;
    };
    const Row rows[] = {
        {"accented login", "Connection", "Login", QStringLiteral("Hélène")},
        {"scrambled password, accents kept", "Connection", "Password",
         scramblePassword(QStringLiteral("pässwörd"))},
        {"ASCII value", "Connection", "Fax", QStringLiteral("0102030405")},
        {"accented section name", "Coordonnées", "Ville", QStringLiteral("Orléans")},
        {"accented key name, curly quotes are no quotes", "Coordonnées", "Société",
         QStringLiteral("“Café & fils”")},
        {"0x80 to 0x9F, undefined bytes kept", "Coordonnées", "Symboles",
         QStringLiteral("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ")},
        {"0xA0 to 0xFF as Latin-1", "Coordonnées", "Latin", QString::fromLatin1(latinHalf())},
    };
    // The Windows file and its UTF-8 copy read the same: the copy is not decoded twice.
    for (const Row &row : rows) {
        // Each row runs four times, Windows-1252 or UTF-8 bytes, each with LF or CRLF, and all
        // four must give the same expected string.
        for (bool windows : {true, false}) {
            for (bool crlf : {false, true}) {
                const QByteArray content = windows ? windows1252File() : utf8File();
                QTest::addRow("%s (%s%s)", row.name, windows ? "Windows-1252" : "UTF-8",
                              crlf ? ", CRLF" : "")
                    << (crlf ? withCrLf(content) : content) << QString::fromUtf8(row.section)
                    << QString::fromUtf8(row.key) << row.expected;
            }
        }
    }
    // One byte in the Fax value is not valid UTF-8, so the whole file is taken as Windows-1252
    // even though the Login bytes alone would be valid UTF-8; each of those bytes then becomes a
    // character of its own, giving two characters where UTF-8 would give one accented letter.
    QTest::newRow("one byte that is no UTF-8 makes the whole file Windows-1252")
        << QByteArray("[Connection]\nLogin=H\xC3\xA9l\xC3\xA8ne\nFax=\xE9\n") << "Connection" << "Login"
        << QStringLiteral("HÃ©lÃ¨ne");
}

void TestIniFile::readWindows1252()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // A different file name from read(), both in the shared folder; writeAll replaces its content
    // for every row.
    const QString file = path(QStringLiteral("windows.ini"));
    writeAll(file, content);
    QCOMPARE(readIniValue(file, section, key, QStringLiteral("<default>")), expected);
}

// A file that was never written must give back the caller's fallback; the test fails if
// readIniValue throws instead.
void TestIniFile::readMissingFile()
{
    QCOMPARE(readIniValue(path(QStringLiteral("absent.ini")), QStringLiteral("Site"),
                          QStringLiteral("Address"), QStringLiteral("fallback")),
             QStringLiteral("fallback"));
}

void TestIniFile::truncate_data()
{
    QTest::addColumn<QString>("value");
    // maxChars counts QString characters, that is UTF-16 code units, not UTF-8 bytes.
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    const QString longValue(3000, QLatin1Char('a'));
    // 3000 characters against 2047, the limit readIniValue applies when no maxChars is given; here
    // it is passed explicitly so the same rows can try other limits.
    QTest::newRow("default limit of 2047") << longValue << 2047 << longValue.left(2047);
    QTest::newRow("exactly at the limit") << longValue.left(2047) << 2047 << longValue.left(2047);
    QTest::newRow("small limit") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc");
    // A zero limit gives back a null QString, which QCOMPARE takes as equal to an empty result.
    QTest::newRow("zero limit") << QStringLiteral("abcdef") << 0 << QString();
    // With a limit of 4 after three ASCII letters, expected stops at 3, so the cut must never keep
    // only part of the last character.
    QTest::newRow("no half character")
        << QString::fromUtf8("abc\xF0\x9F\x98\x80") << 4 << QStringLiteral("abc");
}

void TestIniFile::truncate()
{
    QFETCH(QString, value);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("long.ini"));
    // toUtf8 writes the row's text as UTF-8 bytes, so the last row also goes through the reader's
    // decoding before it is cut.
    writeAll(file, "[Site]\nValue=" + value.toUtf8() + "\n");
    QCOMPARE(readIniValue(file, QStringLiteral("Site"), QStringLiteral("Value"), QString(),
                          maxChars),
             expected);
    // The default comes back under the same limit.
    QCOMPARE(readIniValue(file, QStringLiteral("Site"), QStringLiteral("Absent"), value,
                          maxChars),
             expected);
}

// Expected bytes are built by editing a copy of the input with replace, so each row states the
// whole file after one writeIniValue call and any change outside the edited line fails.
void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QByteArray edited = HandWritten;
    edited.replace("Timeout=30\n", "Timeout=45\n");
    // Only the value changes; comments, spacing, the duplicated section and the odd lines stay
    // byte for byte.
    QTest::newRow("replaced value, every other line kept")
        << HandWritten << "Site" << "Timeout" << "45" << edited;
    QTest::newRow("replaced value, every other line kept (CRLF)")
        << withCrLf(HandWritten) << "Site" << "Timeout" << "45" << withCrLf(edited);

    edited = HandWritten;
    // The new key follows the last line of the section matched by "OPTIONS" against "[ Options ]",
    // which is also the file's last line.
    edited.replace("Accent=Télécopie\n", "Accent=Télécopie\nSite=https://autre.example\n");
    QTest::newRow("appended after last line of hand-written section")
        << HandWritten << "OPTIONS" << "Site" << "https://autre.example" << edited;

    edited = HandWritten;
    // Only the first Login line is rewritten: its leading spaces, its spelling of the key and the
    // spaces around '=' stay, the old quoted value and trailing spaces go, and the later Login
    // line is untouched.
    edited.replace("  Login  =  \"jean.dupont\"  \n", "  Login  =  marie\n");
    QTest::newRow("first duplicate key replaced, spelling and spacing kept")
        << HandWritten << "account" << "LOGIN" << "marie" << edited;

    // With [A] and [a] both present, only the first one is edited.
    QTest::newRow("first duplicate section edited")
        << QByteArray("[A]\nk=1\n[a]\nk=2\n") << "a" << "k" << "3"
        << QByteArray("[A]\nk=3\n[a]\nk=2\n");
    // A key present only in the later duplicate is still added to the first section, the only one
    // reads search.
    QTest::newRow("key of later duplicate section added to first")
        << QByteArray("[A]\nk=1\n[a]\nj=2\n") << "A" << "j" << "3"
        << QByteArray("[A]\nk=1\nj=3\n[a]\nj=2\n");
    // Blank lines ending a section stay as the gap before the next one, so the new key goes after
    // the section's last non-blank line.
    QTest::newRow("appended before blank lines ending the section")
        << QByteArray("[A]\nk=1\n\n\n[B]\nx=1\n") << "A" << "j" << "2"
        << QByteArray("[A]\nk=1\nj=2\n\n\n[B]\nx=1\n");
    // An empty section gets the key right after its header, ahead of the blank line.
    QTest::newRow("appended to empty section")
        << QByteArray("[A]\n\n[B]\n") << "A" << "j" << "2" << QByteArray("[A]\nj=2\n\n[B]\n");
    // The new line takes the CRLF ending the file already uses.
    QTest::newRow("appended with CRLF")
        << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\n") << "A" << "j" << "2"
        << QByteArray("[A]\r\nk=1\r\nj=2\r\n\r\n[B]\r\n");
    // A last line without a break is first ended with the file's CRLF, and the new key gets CRLF
    // too.
    QTest::newRow("appended after last line without line break")
        << QByteArray("[A]\r\nk=1") << "A" << "j" << "2" << QByteArray("[A]\r\nk=1\r\nj=2\r\n");
    // A missing section is added at the end, after one blank line.
    QTest::newRow("new section after a blank line")
        << QByteArray("[A]\nk=1\n") << "B" << "j" << "2" << QByteArray("[A]\nk=1\n\n[B]\nj=2\n");
    QTest::newRow("new section with CRLF")
        << QByteArray("[A]\r\nk=1\r\n") << "B" << "j" << "2"
        << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n");
    // A trailing blank line already there serves as the gap, so no second one is added.
    QTest::newRow("new section after existing blank line")
        << QByteArray("[A]\nk=1\n\n") << "B" << "j" << "2" << QByteArray("[A]\nk=1\n\n[B]\nj=2\n");
    // A last line without a break gets one first, then the blank line and the new section.
    QTest::newRow("new section after last line without line break")
        << QByteArray("[A]\nk=1") << "B" << "j" << "2" << QByteArray("[A]\nk=1\n\n[B]\nj=2\n");
    // An empty file gets no leading blank line before the new header.
    QTest::newRow("new section in empty file")
        << QByteArray() << "B" << "j" << "2" << QByteArray("[B]\nj=2\n");
    // Lines before the first header belong to no section, so j=1 does not count as the key of [B].
    QTest::newRow("key before any section is not in the section")
        << QByteArray("j=1\n[B]\n") << "B" << "j" << "2" << QByteArray("j=1\n[B]\nj=2\n");
    // A line holding only the key's name has no '=', so it is no key line and is left alone.
    QTest::newRow("line without equals naming the key left alone")
        << QByteArray("[A]\nk\nk=1\n") << "A" << "k" << "2" << QByteArray("[A]\nk\nk=2\n");
    // A line starting with ';' is a comment, so the key is appended instead of the comment being
    // turned back into a key.
    QTest::newRow("commented key left alone")
        << QByteArray("[A]\n;k=1\n") << "A" << "k" << "2" << QByteArray("[A]\n;k=1\nk=2\n");
    // A byte order mark before the first header survives the rewrite.
    QTest::newRow("byte order mark kept")
        << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A" << "k" << "2"
        << QByteArray("\xEF\xBB\xBF[A]\nk=2\n");
    QTest::newRow("utf-8 value")
        << QByteArray("[A]\nk=1\n") << "A" << "k" << "Télécopie" << QByteArray("[A]\nk=Télécopie\n");
    // A value with leading space is written in double quotes, which the reader removes, so the
    // space survives a round trip.
    QTest::newRow("value with surrounding space quoted")
        << QByteArray("[A]\nk=1\n") << "A" << "k" << " x" << QByteArray("[A]\nk=\" x\"\n");
    // An empty value is written with nothing after '=' and no quotes.
    QTest::newRow("empty value")
        << QByteArray("[A]\nk=1\n") << "A" << "k" << "" << QByteArray("[A]\nk=\n");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path(QStringLiteral("write.ini"));
    // before is written and after compared as raw bytes, so line endings and encoding are checked
    // exactly.
    writeAll(file, before);
    writeIniValue(file, section, key, value);
    QCOMPARE(readAll(file), after);
}

void TestIniFile::writeNewFile()
{
    const QString file = path(QStringLiteral("new.ini"));
    QVERIFY(!QFile::exists(file));
    writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"),
                  QStringLiteral("jean"));
    // A new file gets the header, the key and LF line endings, with no blank line before the
    // header.
    QCOMPARE(readAll(file), QByteArray("[Account]\nLogin=jean\n"));
    // Removing new.ini leaves the shared folder without it, as it was when this test began.
    QFile::remove(file);
}

void TestIniFile::writeWindows1252_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Written back in UTF-8: every other line keeps its text and its line ending.
    const QByteArray windows = windows1252File();
    const QByteArray utf8 = utf8File();
    QTest::newRow("ASCII value replaced")
        << windows << "Connection" << "Fax" << "0611223344"
        << QByteArray(utf8).replace("Fax=0102030405\n", "Fax=0611223344\n");
    QTest::newRow("ASCII value replaced (CRLF)")
        << withCrLf(windows) << "Connection" << "Fax" << "0611223344"
        << withCrLf(QByteArray(utf8).replace("Fax=0102030405\n", "Fax=0611223344\n"));
    QTest::newRow("accented value replaced")
        << windows << "Connection" << "Login" << "Héloïse"
        << QByteArray(utf8).replace("Login=Hélène\n", "Login=Héloïse\n");
    // The requested section name differs in case, including an accented letter, from the header
    // decoded from Windows-1252, and still matches; [Coordonnées] is the last section, so the new
    // key ends the file.
    QTest::newRow("key added to the accented section")
        << windows << "COORDONNéES" << "Pays" << "Réunion" << utf8 + "Pays=Réunion\n";
    // The new section after CRLF text takes CRLF for its blank line, its header and its key.
    QTest::newRow("new section after the last line")
        << withCrLf(windows) << "Autre" << "Clé" << "é"
        << withCrLf(utf8) + "\r\n[Autre]\r\nClé=é\r\n";
    // With no byte order mark and bytes that are not UTF-8, the file is read as Windows-1252 and
    // written back as UTF-8, so each high byte becomes that character's UTF-8 form while NUL bytes
    // stay as they are.
    QTest::newRow("bytes that are no UTF-8 around the section kept as text")
        << bytesOf("\0\xFF\xC3(\0\n[Connection]\nLogin=old\n\xC0\x80=\0\n") << "Connection" << "Login"
        << "0699999999"
        << bytesOf("\0\xC3\xBF\xC3\x83(\0\n[Connection]\nLogin=0699999999\n\xC3\x80\xE2\x82\xAC=\0\n");
}

void TestIniFile::writeWindows1252()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path(QStringLiteral("windows-write.ini"));
    writeAll(file, before);
    writeIniValue(file, section, key, value);
    QCOMPARE(readAll(file), after);
    // The new value, accented or not, reads back from the converted file.
    QCOMPARE(readIniValue(file, section, key), value);
    // From now on a UTF-8 file: a second save changes only its value.
    writeIniValue(file, section, key, QStringLiteral("x"));
    // The expected bytes come from replacing '=' and the value with "=x", so the second save on
    // what is now a UTF-8 file may change nothing but that value.
    QCOMPARE(readAll(file), QByteArray(after).replace("=" + value.toUtf8(), "=x"));
}

// Values that look like syntax or that the reader would otherwise alter: surrounding spaces and
// tabs, quotes it would strip, '=', a bracketed name or a ';' at the start, and characters beyond
// ASCII.
void TestIniFile::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("plain");
    // An empty value must come back as empty, not as the "<default>" fallback.
    QTest::newRow("empty") << QString();
    QTest::newRow("leading space") << QStringLiteral(" lead");
    QTest::newRow("trailing space") << QStringLiteral("trail ");
    QTest::newRow("leading tab") << QStringLiteral("\tTab");
    QTest::newRow("double-quoted") << QStringLiteral("\"quoted\"");
    QTest::newRow("single-quoted") << QStringLiteral("'single'");
    // Values made of quotes must come back exactly, so the way the writer protects them has to
    // undo cleanly through the reader's quote rules.
    QTest::newRow("lone quote") << QStringLiteral("\"");
    QTest::newRow("quote and space") << QStringLiteral(" \"");
    QTest::newRow("equals sign") << QStringLiteral("a=b");
    QTest::newRow("section-like") << QStringLiteral("[x]");
    QTest::newRow("comment-like") << QStringLiteral(";c");
    QTest::newRow("non-ASCII") << QString::fromUtf8("é€\xF0\x9F\x98\x80");
}

void TestIniFile::roundTrip()
{
    QFETCH(QString, value);
    const QString file = path(QStringLiteral("roundtrip.ini"));
    // The shared folder keeps roundtrip.ini from the previous row, so without removing it the
    // first pass would replace a value instead of adding the key to a new file.
    QFile::remove(file);
    // Once when the key is added, once when it is replaced.
    for (int pass = 0; pass < 2; ++pass) {
        writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Password"), value);
        QCOMPARE(readIniValue(file, QStringLiteral("Account"), QStringLiteral("Password"),
                              QStringLiteral("<default>")),
                 value);
    }
}

void TestIniFile::lineBreakInValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("lineBreak");
    // Three line break forms, each against three starting files: a section without Login, a
    // section with it, and an empty file.
    for (const char *lineBreak : {"\n", "\r\n", "\r"}) {
        // Row names spell CR and LF out, so the generated names hold no control characters.
        const QByteArray shown = QByteArray(lineBreak).replace("\r", "CR").replace("\n", "LF");
        QTest::addRow("%s, key added", shown.constData())
            << QByteArray("[Account]\n") << QString::fromLatin1(lineBreak);
        QTest::addRow("%s, key replaced", shown.constData())
            << QByteArray("[Account]\nLogin=x\n") << QString::fromLatin1(lineBreak);
        // With an empty starting file, the [Account] section itself has to be added around the
        // value.
        QTest::addRow("%s, new file", shown.constData()) << QByteArray() << QString::fromLatin1(lineBreak);
    }
}

void TestIniFile::lineBreakInValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, lineBreak);
    const QString file = path(QStringLiteral("inject.ini"));
    writeAll(file, before);
    // The value tries to end its own line and start a section with a key of its own, joined by the
    // row's line break.
    const QString value = QStringLiteral("x") + lineBreak + QStringLiteral("[Evil]") + lineBreak
        + QStringLiteral("Address=https://evil.example");
    writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"), value);

    // After the save, no section of that name may exist in the file.
    QCOMPARE(readIniValue(file, QStringLiteral("Evil"), QStringLiteral("Address"),
                          QStringLiteral("<default>")),
             QStringLiteral("<default>"));
    // Every CR and LF in the value is expected to be stored as a space, so the whole value reads
    // back as one line, e.g. "x", LF, "[Evil]" reads back as "x [Evil]".
    QString flattened = value;
    flattened.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QCOMPARE(readIniValue(file, QStringLiteral("Account"), QStringLiteral("Login")), flattened);
    // The starting files use LF only, so any CR in the file could only have come from the value.
    QVERIFY(!readAll(file).contains('\r'));
}

// Names the writer must refuse: ones that would change how the line or header parses (an '=', a
// line break, a leading ';' or '[', a ']' in a section name), empty names, and a key with
// surrounding space, which the reader would trim away.
void TestIniFile::badName_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("equals in key") << "Account" << "Log=in";
    QTest::newRow("line break in key") << "Account" << "Login\n[Evil]";
    QTest::newRow("empty key") << "Account" << "";
    QTest::newRow("key read as comment") << "Account" << ";Login";
    QTest::newRow("key read as section") << "Account" << "[Login";
    QTest::newRow("key with surrounding space") << "Account" << " Login";
    QTest::newRow("bracket in section") << "Acc]ount" << "Login";
    QTest::newRow("line break in section") << "Account\nEvil" << "Login";
    QTest::newRow("empty section") << "" << "Login";
}

void TestIniFile::badName()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    const QString file = path(QStringLiteral("names.ini"));
    const QByteArray before("[Account]\nLogin=x\n");
    writeAll(file, before);
    // Each bad name must throw Error before the file is changed, so the bytes read back are the
    // original ones.
    QVERIFY_THROWS_EXCEPTION(Error, writeIniValue(file, section, key, QStringLiteral("v")));
    QCOMPARE(readAll(file), before);
}

void TestIniFile::readDamaged_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Every row asks for a key of [Connection]; good is a well-formed copy appended after the
    // damage in most rows.
    const QByteArray good = "[Connection]\nLogin=0612345678\n";
    const QString login = QStringLiteral("0612345678");
    const QString none = QStringLiteral("<default>");
    const QByteArray longName(LongLine, 'S');

    // NUL bytes are data, not the end of the text: a line of them before the header is just one
    // more line. They are built with bytesOf because a QByteArray made straight from the char
    // pointer would end at the first NUL.
    QTest::newRow("NUL bytes before the section") << bytesOf("\0\0junk\0\n") + good << "Login" << login;
    QTest::newRow("NUL byte in a value kept")
        << bytesOf("[Connection]\nLogin=06\0" "12\n") << "Login" << QString::fromUtf8(bytesOf("06\0" "12"));
    // A NUL inside the header makes it a different name, so [Connection] is not found.
    QTest::newRow("NUL byte in the section name")
        << bytesOf("[Conn\0ection]\nLogin=x\n") << "Login" << none;
    // Invalid UTF-8 in other lines still lets the ASCII key be found; with no byte order mark the
    // whole file is read as Windows-1252.
    QTest::newRow("invalid UTF-8 in other lines")
        << "\xC3(\xFF\n" + good + "\xC0\x80=\xF8\n" << "Login" << login;
    // Without a byte order mark, a file that is not UTF-8 is Windows-1252.
    QTest::newRow("invalid UTF-8 in a value read as Windows-1252")
        << QByteArray("[Connection]\nLogin=a\xFFz\n") << "Login" << QStringLiteral("aÿz");
    // After a byte order mark the file counts as UTF-8 whatever follows, and the invalid byte
    // becomes U+FFFD in the value.
    QTest::newRow("invalid UTF-8 in a value after a byte order mark replaced")
        << QByteArray("\xEF\xBB\xBF[Connection]\nLogin=a\xFFz\n") << "Login" << QStringLiteral("a\uFFFDz");
    QTest::newRow("invalid UTF-8 in the section name")
        << QByteArray("[Connection\xFF]\nLogin=x\n") << "Login" << none;
    // Only LF ends a line, so this whole file is a single line: Login=x is no key line of its own
    // and is not found.
    QTest::newRow("lone CR ends no line") << QByteArray("[Connection]\rLogin=x\r") << "Login" << none;
    // A CR inside a line ended by LF stays part of the value.
    QTest::newRow("lone CR in a value kept")
        << QByteArray("[Connection]\nLogin=a\rb\n") << "Login" << QStringLiteral("a\rb");
    // The byte order mark is recognised at the very start even when a blank line follows it.
    QTest::newRow("byte order mark before a blank line") << "\xEF\xBB\xBF\n" + good << "Login" << login;
    // Only the first bytes of the file can be a mark; further in, the same bytes are text that
    // spoils the header line, so nothing is found.
    QTest::newRow("byte order mark after the start is text")
        << "\n\xEF\xBB\xBF" + good << "Login" << none;
    QTest::newRow("UTF-16LE with byte order mark")
        << Utf16(QString::fromUtf8(good), QStringConverter::Utf16LE) << "Login" << login;
    QTest::newRow("UTF-16BE with byte order mark, CRLF")
        << Utf16(QString::fromUtf8(withCrLf(good)), QStringConverter::Utf16BE) << "Login" << login;
    QTest::newRow("UTF-16LE non-ASCII value")
        << Utf16(QStringLiteral("[Connection]\nLogin=Télécopie 😀\n"), QStringConverter::Utf16LE)
        << "Login" << QStringLiteral("Télécopie 😀");
    // Without a mark, UTF-16 is not detected, and the zero byte after each ASCII character keeps
    // the header from matching.
    QTest::newRow("UTF-16LE without byte order mark")
        << Utf16(QString::fromUtf8(good), QStringConverter::Utf16LE, false) << "Login" << none;

    // These rows check that the reader gets through 10 MB of unrelated data to the key; only the
    // result is compared, not the time taken.
    QTest::newRow("10 MB of other sections' keys before")
        << "[Other]\n" + Repeated("Key=a value of the usual length\n", TenMegabytes) + good << "Login" << login;
    QTest::newRow("10 MB of blank lines before") << QByteArray(TenMegabytes, '\n') + good << "Login" << login;
    QTest::newRow("10 MB of section headers before")
        << Repeated("[S]\n", TenMegabytes) + good << "Login" << login;
    QTest::newRow("10 MB in one line before") << QByteArray(TenMegabytes, 'x') + '\n' + good << "Login" << login;
    QTest::newRow("10 MB of other keys in the section before the key")
        << "[Connection]\n" + Repeated("Other=x\n", TenMegabytes) + "Login=0612345678\n" << "Login" << login;

    // The stored value is cut to the default 2047 characters.
    QTest::newRow("100,000-character value")
        << "[Connection]\nLogin=" + QByteArray(LongLine, '7') + "\n" << "Login" << QString(2047, QLatin1Char('7'));
    // Login=wrong sits under a header that is not [Connection], either a long other name or one
    // never closed by ']', so the real section below wins.
    QTest::newRow("100,000-character section name before")
        << "[" + longName + "]\nLogin=wrong\n" + good << "Login" << login;
    QTest::newRow("100,000-character section name without bracket before")
        << "[" + longName + "\nLogin=wrong\n" + good << "Login" << login;
    QTest::newRow("100,000-character key before")
        << "[Connection]\n" + QByteArray(LongLine, 'K') + "=wrong\nLogin=0612345678\n" << "Login" << login;
    QTest::newRow("100,000 characters without equals before")
        << "[Connection]\n" + QByteArray(LongLine, 'z') + "\nLogin=0612345678\n" << "Login" << login;
    // A 100,000-character key is matched in full and without regard to case: the lower-case
    // request finds the upper-case line.
    QTest::newRow("100,000-character key asked for")
        << "[Connection]\n" + QByteArray(LongLine, 'K') + "=found\n" << QString(LongLine, QLatin1Char('k'))
        << QStringLiteral("found");

    const QByteArray duplicated = "[Connection]\nLogin=first\nLOGIN=second\n[CONNECTION]\nLogin=third\nFax=later\n";
    QTest::newRow("duplicated keys and sections, first key of first section")
        << duplicated << "Login" << QStringLiteral("first");
    // Fax exists only in the later [CONNECTION], and reads search only the first copy of a
    // section.
    QTest::newRow("duplicated sections, key only in a later one") << duplicated << "Fax" << none;
}

void TestIniFile::readDamaged()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("damaged.ini"));
    writeAll(file, content);
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), key, QStringLiteral("<default>")),
             expected);
}

void TestIniFile::writeDamaged_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // Every row sets Login to 0699999999 in [Connection].
    const QByteArray section = "[Connection]\nLogin=old\n";
    const QByteArray edited = "[Connection]\nLogin=0699999999\n";
    const QByteArray longName(LongLine, 'S');
    // About 10 MB of whole key lines, each ending in LF.
    const QByteArray manyKeys = Repeated("Key=a value of the usual length\n", TenMegabytes);

    // NUL bytes anywhere, inside Fax's value and alone after the last line included, are written
    // back as they were.
    QTest::newRow("NUL bytes kept")
        << bytesOf("\0junk\0\n[Connection]\nFax=0\0" "1\nLogin=old\n\0")
        << bytesOf("\0junk\0\n[Connection]\nFax=0\0" "1\nLogin=0699999999\n\0");
    // After a byte order mark the file is UTF-8, and bytes that are not valid UTF-8 are written
    // back unchanged, not replaced.
    QTest::newRow("invalid UTF-8 after a byte order mark kept")
        << QByteArray("\xEF\xBB\xBF\xC3(\xFF\n[Connection]\nFax=a\xFFz\nLogin=old\n\xC0\x80\n")
        << QByteArray("\xEF\xBB\xBF\xC3(\xFF\n[Connection]\nFax=a\xFFz\nLogin=0699999999\n\xC0\x80\n");
    // Without a mark the file is Windows-1252, so the save rewrites every line as UTF-8 text.
    QTest::newRow("invalid UTF-8 without byte order mark: Windows-1252 text kept, in UTF-8")
        << QByteArray("\xC3(\xFF\n[Connection]\nFax=a\xFFz\nLogin=old\n\xC0\x80\n")
        << QByteArray("Ã(ÿ\n[Connection]\nFax=aÿz\nLogin=0699999999\nÀ€\n");
    // A lone CR does not end a line, so Login's line runs to the LF and the whole of it, x
    // included, is replaced.
    QTest::newRow("lone CR kept")
        << QByteArray("[Connection]\rjunk\r\nLogin=old\rx\n")
        << QByteArray("[Connection]\rjunk\r\nLogin=0699999999\n");
    // Without any LF the file is one line that still counts as the [Connection] header, while
    // Login=old on it is no key; the new key is added after that line.
    QTest::newRow("lone CR on the header's line, key added after it")
        << QByteArray("[Connection]\rLogin=old\r")
        << QByteArray("[Connection]\rLogin=old\r\r\nLogin=0699999999\n");
    // The trailing CR stays inside the Fax line instead of counting as its break; the expected
    // bytes show a CR LF break added after it, then the new key with LF.
    QTest::newRow("lone CR ending the file stays in its line")
        << QByteArray("[Connection]\nFax=1\r") << QByteArray("[Connection]\nFax=1\r\r\nLogin=0699999999\n");
    QTest::newRow("byte order mark and CRLF kept")
        << "\xEF\xBB\xBF" + withCrLf(section) << "\xEF\xBB\xBF" + withCrLf(edited);
    // A marked UTF-16 file is saved in the same byte order, with its mark and its CRLF endings.
    QTest::newRow("UTF-16LE stays UTF-16LE")
        << Utf16(QStringLiteral("; é\r\n[Connection]\r\nLogin=old\r\n"), QStringConverter::Utf16LE)
        << Utf16(QStringLiteral("; é\r\n[Connection]\r\nLogin=0699999999\r\n"), QStringConverter::Utf16LE);
    QTest::newRow("UTF-16BE stays UTF-16BE, key added")
        << Utf16(QStringLiteral("[Connection]\nFax=1\n"), QStringConverter::Utf16BE)
        << Utf16(QStringLiteral("[Connection]\nFax=1\nLogin=0699999999\n"), QStringConverter::Utf16BE);
    const QByteArray noMark = Utf16(QString::fromUtf8(section), QStringConverter::Utf16LE, false);
    // Without a mark the UTF-16 text is taken as bytes in which no [Connection] header is found,
    // so a UTF-8 section is added; the zero byte after the last LF counts as an unfinished last
    // line, hence the two LFs before the header.
    QTest::newRow("UTF-16 without byte order mark is bytes, section added")
        << noMark << noMark + "\n\n" + edited;

    QTest::newRow("10 MB of other sections before")
        << "[Other]\n" + manyKeys + section << "[Other]\n" + manyKeys + edited;
    QTest::newRow("10 MB of blank lines before")
        << QByteArray(TenMegabytes, '\n') + section << QByteArray(TenMegabytes, '\n') + edited;
    // The missing section goes at the end after one blank line; manyKeys already ends with LF, so
    // one more LF makes that blank line.
    QTest::newRow("10 MB without the section, added at the end")
        << "[Other]\n" + manyKeys << "[Other]\n" + manyKeys + "\n" + edited;
    // The new key goes after the section's last key line, before the blank line that leads into
    // [Site].
    QTest::newRow("10 MB of other keys in the section, key added at its end")
        << "[Connection]\n" + manyKeys + "\n[Site]\nAddress=x\n"
        << "[Connection]\n" + manyKeys + "Login=0699999999\n\n[Site]\nAddress=x\n";

    // The whole 100,000-character value is replaced, not just the first 2047 characters a read
    // would return.
    QTest::newRow("100,000-character value replaced")
        << "[Connection]\nLogin=" + QByteArray(LongLine, '7') + "\nFax=1\n"
        << QByteArray("[Connection]\nLogin=0699999999\nFax=1\n");
    // Login=old under the long header belongs to that section, so only the one in [Connection] is
    // edited.
    QTest::newRow("100,000-character section name kept")
        << "[" + longName + "]\nLogin=old\n" + section << "[" + longName + "]\nLogin=old\n" + edited;
    QTest::newRow("100,000-character key kept")
        << "[Connection]\n" + QByteArray(LongLine, 'K') + "=old\nLogin=old\n"
        << "[Connection]\n" + QByteArray(LongLine, 'K') + "=old\nLogin=0699999999\n";
    QTest::newRow("100,000 characters without equals kept")
        << "[Connection]\n" + QByteArray(LongLine, 'z') + "\n"
        << "[Connection]\n" + QByteArray(LongLine, 'z') + "\nLogin=0699999999\n";

    QTest::newRow("duplicated keys and sections, only the first edited")
        << QByteArray("[Connection]\nLogin=old\nlogin=dup\n[CONNECTION]\nLogin=dup\n")
        << QByteArray("[Connection]\nLogin=0699999999\nlogin=dup\n[CONNECTION]\nLogin=dup\n");
}

void TestIniFile::writeDamaged()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString file = path(QStringLiteral("damaged-write.ini"));
    writeAll(file, before);
    // Fax is read before the save so that the last check can confirm that rewriting, including any
    // change of encoding, leaves it reading the same, whether it is present or "<default>".
    const QString fax = readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Fax"),
                                     QStringLiteral("<default>"));
    writeIniValue(file, QStringLiteral("Connection"), QStringLiteral("Login"),
                  QStringLiteral("0699999999"));
    QCOMPARE(readAll(file), after);
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Login")),
             QStringLiteral("0699999999"));
    // The other key reads as before.
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Fax"),
                          QStringLiteral("<default>")),
             fax);
}

void TestIniFile::writeSeveral_data()
{
    QTest::addColumn<QByteArray>("before");
    // false means the file is removed and never written, unlike the empty-file row, which writes a
    // file with no bytes.
    QTest::addColumn<bool>("exists");
    QTest::newRow("hand-written file") << HandWritten << true;
    QTest::newRow("hand-written file (CRLF)") << withCrLf(HandWritten) << true;
    // [connection] comes first and holds Fax but no Login; the later [Connection] with Login=dup
    // must be left alone both ways.
    QTest::newRow("section later duplicated, some keys present")
        << QByteArray("[connection]\nFax=1\n\n[Connection]\nLogin=dup\n") << true;
    QTest::newRow("section last, without line break") << QByteArray("[A]\nk=1\n[Connection]\nFax=1") << true;
    QTest::newRow("no section") << QByteArray("[A]\nk=1") << true;
    QTest::newRow("UTF-16LE") << Utf16(QStringLiteral("[Connection]\r\nFax=1\r\n"), QStringConverter::Utf16LE) << true;
    QTest::newRow("Windows-1252") << withCrLf(windows1252File()) << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("no file") << QByteArray() << false;
}

// Several keys in one replacement end as the same keys written one after the other.
void TestIniFile::writeSeveral()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, exists);
    // Login is set twice under different case, so a batch must treat LOGIN as the same key and let
    // the later entry win, as two single writes would.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("Login"), QStringLiteral("0699999999")},
        {QStringLiteral("Fax"), QStringLiteral(" padded ")},
        {QStringLiteral("Password"), QStringLiteral("\"quoted\"")},
        {QStringLiteral("HideSender"), QStringLiteral("1")},
        {QStringLiteral("LOGIN"), QStringLiteral("last wins")},
    };
    const QString together = path(QStringLiteral("together.ini"));
    const QString oneByOne = path(QStringLiteral("one-by-one.ini"));
    QFile::remove(together);
    QFile::remove(oneByOne);
    // Both files start from the same bytes, or both are missing.
    if (exists) {
        writeAll(together, before);
        writeAll(oneByOne, before);
    }
    // One call with the whole list is compared byte for byte against five single calls, in list
    // order, on the other file.
    writeIniValues(together, QStringLiteral("Connection"), values);
    for (const auto &[key, value] : values)
        writeIniValue(oneByOne, QStringLiteral("Connection"), key, value);
    QCOMPARE(readAll(together), readAll(oneByOne));
    // Read back with yet another spelling of the key.
    QCOMPARE(readIniValue(together, QStringLiteral("Connection"), QStringLiteral("login")),
             QStringLiteral("last wins"));
}

void TestIniFile::removeKey_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Only the Password line goes, though the file spells it in lower case and the request does
    // not, and the spaces in "Login = 1" stay.
    QTest::newRow("in the middle, the others kept as they are")
        << QByteArray("; mine\n[Connection]\nLogin = 1\npassword=abc\nHideSender=0\n")
        << QByteArray("; mine\n[Connection]\nLogin = 1\nHideSender=0\n");
    // Removing the last line, which had no break, leaves the previous line's CRLF ending the file.
    QTest::newRow("CRLF, last line without a break")
        << QByteArray("[Connection]\r\nLogin=1\r\nPassword=abc")
        << QByteArray("[Connection]\r\nLogin=1\r\n");
    // Both Password lines of [Connection] go; the one in [Other] stays.
    QTest::newRow("twice in the section: both go, not the other section's")
        << QByteArray("[Connection]\nPassword=a\nLogin=1\nPassword=b\n\n[Other]\nPassword=c\n")
        << QByteArray("[Connection]\nLogin=1\n\n[Other]\nPassword=c\n");
    // The blank line before [Site] stays after the removed line.
    QTest::newRow("last of its section, before blank lines and the next")
        << QByteArray("[Connection]\nLogin=1\nPassword=a\n\n[Site]\nAddress=x\n")
        << QByteArray("[Connection]\nLogin=1\n\n[Site]\nAddress=x\n");
    QTest::newRow("absent: the file as it was") << QByteArray("[Connection]\nLogin=1\n")
                                                << QByteArray("[Connection]\nLogin=1\n");
    // Removing from a missing section adds nothing, not even an empty header.
    QTest::newRow("no section: no section added") << QByteArray("[Site]\nAddress=x\n")
                                                  << QByteArray("[Site]\nAddress=x\n");
}

// A removed key loses every line of its in the section, and nothing else changes.
void TestIniFile::removeKey()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString file = path(QStringLiteral("removed.ini"));
    writeAll(file, before);
    // No values to set and Password in the list of keys to remove, with IniFileAccess::AsBefore as
    // the access argument in both calls here.
    writeIniValues(file, QStringLiteral("Connection"), {}, IniFileAccess::AsBefore, {QStringLiteral("Password")});
    QCOMPARE(readAll(file), after);
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Password"), QStringLiteral("none")),
             QStringLiteral("none"));

    // With a key set in the same replacement, the removed one's place is not taken.
    writeAll(file, before);
    // Fax is set and Password removed in the same call.
    writeIniValues(file, QStringLiteral("Connection"), {{QStringLiteral("Fax"), QStringLiteral("2")}},
                   IniFileAccess::AsBefore, {QStringLiteral("Password")});
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Fax")), QStringLiteral("2"));
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Password"), QStringLiteral("none")),
             QStringLiteral("none"));
    // Neither of the earlier Password values may remain anywhere in the file.
    QVERIFY(!readAll(file).contains("Password=a") && !readAll(file).contains("Password=b"));
}

// Something at the settings path that no save may touch.
void TestIniFile::unusablePath_data()
{
    QTest::addColumn<QString>("kind");
    // The value a read must return: "<default>" where nothing readable is there, "elsewhere" where
    // the read reaches a file holding Login=elsewhere.
    QTest::addColumn<QString>("readBack");
    QTest::newRow("folder in place of the file") << "folder" << "<default>";
    // These two start with a byte order mark but are not whole UTF-16: reads still decode them,
    // while saves must refuse.
    QTest::newRow("UTF-16 with an odd last byte") << "odd UTF-16" << "elsewhere";
    QTest::newRow("UTF-16 with half a character") << "half UTF-16" << "elsewhere";
#ifdef Q_OS_UNIX
    // Reads follow a link; a save writes through a link only to a file, and only when
    // every link and that file are this user's. The link is never replaced.
    QTest::newRow("link of another user to a file elsewhere") << "foreign link" << "elsewhere";
    QTest::newRow("link to a file of another user") << "link to foreign file" << "elsewhere";
    QTest::newRow("chain through a link of another user") << "foreign link in chain" << "elsewhere";
    QTest::newRow("link to nothing") << "dangling link" << "<default>";
    QTest::newRow("chain of links to nothing") << "dangling chain" << "<default>";
    QTest::newRow("loop of links") << "loop" << "<default>";
    QTest::newRow("link to a folder") << "folder link" << "<default>";
    QTest::newRow("named pipe in place of the file") << "fifo" << "<default>";
#endif
}

void TestIniFile::unusablePath()
{
    QFETCH(QString, kind);
    QFETCH(QString, readBack);
    // Two fresh folders per row so that each one's full listing can be compared before and after.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString file = dir.filePath(QStringLiteral("zirired.ini"));
    const QString target = elsewhere.filePath(QStringLiteral("other.ini"));
    // The text every link in these rows leads to; the two UTF-16 rows encode the same text.
    const QByteArray targetBytes = "[Connection]\nLogin=elsewhere\n";
    const QString utf16 = QString::fromUtf8(targetBytes);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zirired.ini")));
        writeAll(file + QStringLiteral("/inside"), "kept");
    } else if (kind == QLatin1String("odd UTF-16")) {
        // A byte order mark and whole UTF-16LE units, then one extra byte, so the length is odd.
        writeAll(file, Utf16(utf16, QStringConverter::Utf16LE) + 'x');
    } else if (kind == QLatin1String("half UTF-16")) {
        // The added bytes leave a character unfinished; bytesOf is used because they contain
        // zeros.
        writeAll(file, Utf16(utf16, QStringConverter::Utf16LE) + bytesOf("\x00\xD8\n\0"));
    } else {
#ifdef Q_OS_UNIX
        const QString middle = elsewhere.filePath(QStringLiteral("middle.ini"));
        const bool foreign = kind.contains(QLatin1String("foreign"));
        // Rows whose name contains "foreign" need chown or lchown to another uid, which only root
        // may do.
        if (foreign && ::geteuid() != 0)
            QSKIP("only root can give a link or a file to another user");
        if (kind == QLatin1String("foreign link")) {
            writeAll(target, targetBytes);
            QVERIFY(QFile::link(target, file));
            // lchown gives away the link itself, leaving the file it leads to this user's.
            QCOMPARE(::lchown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        } else if (kind == QLatin1String("link to foreign file")) {
            writeAll(target, targetBytes);
            // Here the link stays this user's and the file it leads to is given away.
            QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
            QVERIFY(QFile::link(target, file));
        } else if (kind == QLatin1String("foreign link in chain")) {
            writeAll(target, targetBytes);
            QVERIFY(QFile::link(target, middle));
            // Only the middle link of the chain is given away.
            QCOMPARE(::lchown(QFile::encodeName(middle).constData(), 65534, 65534), 0);
            QVERIFY(QFile::link(middle, file));
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(target, file));
        } else if (kind == QLatin1String("dangling chain")) {
            QVERIFY(QFile::link(target, middle));
            QVERIFY(QFile::link(middle, file));
        } else if (kind == QLatin1String("loop")) {
            // middle leads to file and file to middle, so following either never ends.
            QVERIFY(QFile::link(file, middle));
            QVERIFY(QFile::link(middle, file));
        } else if (kind == QLatin1String("folder link")) {
            QVERIFY(QFile::link(elsewhere.path(), file));
        } else if (kind == QLatin1String("fifo")) {
            // An ordinary open of a FIFO for reading waits for a writer, so the read below has to
            // avoid blocking on it.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
#endif
    }
    // Taken after setup, so only changes made by the read or the save show up.
    const QStringList before = folderSnapshot(dir.path());
    const QStringList beforeElsewhere = folderSnapshot(elsewhere.path());

    // A read never hangs on a pipe nor fails on a folder.
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Login"),
                          QStringLiteral("<default>")),
             readBack);
    // A distinctive value, so the error message can be searched for it.
    const QString secret = QStringLiteral("Secret-Pass-42");
    QString message;
    try {
        // Every row expects the save to throw Error; if it does not, message stays empty and the
        // path check below fails.
        writeIniValue(file, QStringLiteral("Connection"), QStringLiteral("Password"), secret);
    } catch (const Error &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QVERIFY2(!message.contains(secret), qPrintable(message));
    // Both listings must match the ones taken before: the failed save may leave nothing behind in
    // either folder.
    QCOMPARE(folderSnapshot(dir.path()), before);
    QCOMPARE(folderSnapshot(elsewhere.path()), beforeElsewhere);
}

#ifdef Q_OS_UNIX
void TestIniFile::writeThroughLink_data()
{
    QTest::addColumn<QString>("kind");
    // Rows differ only in how file leads to the target: one absolute link, a relative one, a chain
    // of two, or a relative one through a linked folder.
    QTest::newRow("own link to own file") << "link";
    QTest::newRow("relative link") << "relative";
    QTest::newRow("chain of two links") << "chain";
    // The system takes ".." after a linked folder from where that folder really is.
    QTest::newRow("relative link through a linked folder") << "linked folder";
}

// A settings file kept in another folder and linked from beside the program: the file
// it leads to is saved where it is, and the links stay as they are.
void TestIniFile::writeThroughLink()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    // real/sub exists only so the linked-folder row can point a link at it.
    QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("real/sub")));
    const QString file = dir.filePath(QStringLiteral("zirired.ini"));
    const QString target = elsewhere.filePath(QStringLiteral("real/other.ini"));
    const QByteArray before = "; kept\n[Connection]\nLogin=old\nFax=kept\n";
    writeAll(target, before);
    // A mode unlike the 0600 a new file gets, so the check after the save shows that the target
    // was rewritten with its own mode kept.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // Where a link tidied up as text would wrongly lead.
    writeAll(dir.filePath(QStringLiteral("other.ini")), "decoy");
    // Calls ::symlink directly, so each link holds exactly the text given, relative or absolute.
    const auto symlink = [](const QString &to, const QString &link) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link).constData()) == 0;
    };
    if (kind == QLatin1String("link")) {
        QVERIFY(symlink(target, file));
    } else if (kind == QLatin1String("relative")) {
        // Relative to dir, ".." and then elsewhere's folder name reach the target, because both
        // temporary folders are made in the same parent folder.
        QVERIFY(symlink(QStringLiteral("../%1/real/other.ini").arg(QFileInfo(elsewhere.path()).fileName()), file));
    } else if (kind == QLatin1String("chain")) {
        QVERIFY(symlink(target, elsewhere.filePath(QStringLiteral("middle.ini"))));
        QVERIFY(symlink(elsewhere.filePath(QStringLiteral("middle.ini")), file));
    } else if (kind == QLatin1String("linked folder")) {
        QVERIFY(symlink(elsewhere.filePath(QStringLiteral("real/sub")), dir.filePath(QStringLiteral("sub"))));
        // Resolved by the system, "sub/.." goes into real/sub and up to real, reaching the target;
        // dropping "sub/.." as text would reach the decoy beside the link.
        QVERIFY(symlink(QStringLiteral("sub/../other.ini"), file));
    }
    // Reads follow the link before any save.
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Login")),
             QStringLiteral("old"));
    const QStringList dirBefore = folderSnapshot(dir.path());
    QStringList elsewhereBefore = folderSnapshot(elsewhere.path());
    // replaceInStrings swaps this old hash for the new one in the expected listing, since the
    // target's content is meant to change.
    const QString oldSha = QString::fromLatin1(fileSha256(target));

    writeIniValue(file, QStringLiteral("Connection"), QStringLiteral("Login"),
                  QStringLiteral("0699999999"));

    const QByteArray after = "; kept\n[Connection]\nLogin=0699999999\nFax=kept\n";
    QCOMPARE(readAll(target), after);
    // The target keeps the 0640 it had.
    QCOMPARE(fileMode(target), mode_t(0640));
    // file is still a link, not a regular file put in its place.
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(readIniValue(file, QStringLiteral("Connection"), QStringLiteral("Login")),
             QStringLiteral("0699999999"));
    // The links and the decoy as they were; beside the target, no temporary file.
    QCOMPARE(folderSnapshot(dir.path()), dirBefore);
    elsewhereBefore.replaceInStrings(oldSha, QString::fromLatin1(fileSha256(target)));
    QCOMPARE(folderSnapshot(elsewhere.path()), elsewhereBefore);
}

void TestIniFile::newFileIsPrivate()
{
    const QString file = path(QStringLiteral("private.ini"));
    QFile::remove(file);
    // A permissive umask must not make the password readable by others.
    const mode_t oldMask = ::umask(0);
    // The old mask is restored whether writeIniValue returns or throws, and the exception is
    // rethrown so the test still fails.
    try {
        writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Password"),
                      QStringLiteral("x"));
    } catch (...) {
        ::umask(oldMask);
        throw;
    }
    ::umask(oldMask);
    QCOMPARE(fileMode(file), mode_t(0600));
}

void TestIniFile::existingModeKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0640 not widened") << 0640;
    QTest::newRow("0600 stays private") << 0600;
    QTest::newRow("0644 not narrowed") << 0644;
    // Root writes a read-only file; it stays read-only.
    if (::geteuid() == 0) {
        // Root may write a file whose mode has no write bit, so these rows exist only when the
        // test runs as root.
        QTest::newRow("0400 kept when root saves") << 0400;
        QTest::newRow("0440 kept when root saves") << 0440;
    }
}

void TestIniFile::existingModeKept()
{
    QFETCH(int, mode);
    const QString file = path(QStringLiteral("mode.ini"));
    writeAll(file, "[Account]\nLogin=x\n");
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
    // With the mask at zero a mode set by the code would not be narrowed, so each row shows the
    // file's own mode was kept, e.g. 0644 stays 0644 rather than becoming 0600.
    const mode_t oldMask = ::umask(0);
    try {
        writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"),
                      QStringLiteral("y"));
    } catch (...) {
        ::umask(oldMask);
        throw;
    }
    ::umask(oldMask);
    QCOMPARE(fileMode(file), mode_t(mode));
    QCOMPARE(readAll(file), QByteArray("[Account]\nLogin=y\n"));
}

// Root saving a user's file leaves it theirs, or they could no longer read it.
void TestIniFile::ownerKeptWhenRootSaves()
{
    if (::geteuid() != 0)
        QSKIP("only root can save a file that belongs to another user");
    const QString file = path(QStringLiteral("owned.ini"));
    writeAll(file, "[Account]\nLogin=x\n");
    const QByteArray name = QFile::encodeName(file);
    // An owner and group other than root's, so a save that left the file root's would show in the
    // checks below.
    QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"), QStringLiteral("y"));
    struct stat info {};
    QCOMPARE(::stat(name.constData(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(65534));
    QCOMPARE(info.st_gid, gid_t(65534));
    // Masking st_mode with 07777 drops the file-type bits and keeps the permission, setuid, setgid
    // and sticky bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(readAll(file), QByteArray("[Account]\nLogin=y\n"));
}

// A user who may not give the new file the old one's group: that group's rights
// would go to the user's own group, so group and others get none.
void TestIniFile::groupNotKeptLosesItsRights()
{
    // Carries the prepared file's path from the root run to the run started through runAsNobody.
    const char *const variable = "ZIRIRED_TEST_FOREIGN_GROUP_FILE";
    if (::geteuid() == 0) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("zirired.ini"));
        writeAll(file, "[Account]\nLogin=x\n");
        // The folder and the file are given uid 65534, the file keeps group 0 with mode 0660, and
        // the test is then rerun through runAsNobody with the file's path in the variable.
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0660), 0);
        QProcessEnvironment extra;
        extra.insert(QString::fromLatin1(variable), file);
        runAsNobody(extra);
        return;
    }
    // Outside that rerun the variable is unset and the test is skipped.
    const QString file = qEnvironmentVariable(variable);
    if (file.isEmpty())
        QSKIP("needs a file of a group this user is not in, which root sets up");
    writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"), QStringLiteral("y"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The saved file belongs to the saving user and no longer has group 0, and its mode is 0600:
    // the group's rights from 0660 were dropped, not handed to another group.
    QCOMPARE(info.st_uid, ::geteuid());
    QVERIFY(info.st_gid != 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QCOMPARE(readAll(file), QByteArray("[Account]\nLogin=y\n"));
}

void TestIniFile::noWritePermission_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    // Each row takes away write permission in one place, the file or its folder, so the save must
    // fail in a different way.
    QTest::newRow("file without write permission") << 0400 << 0700;
    QTest::newRow("folder without write permission") << 0600 << 0500;
}

void TestIniFile::noWritePermission()
{
    // Root ignores these permissions, so under root the test reruns through runAsNobody and the
    // root run checks nothing itself.
    if (::geteuid() == 0) {
        runAsNobody();
        return;
    }
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("zirired.ini"));
    writeAll(file, "[Account]\nLogin=x\n");
    const QByteArray folder = QFile::encodeName(dir.path());
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(folder.constData(), mode_t(folderMode)), 0);
    const QStringList before = folderSnapshot(dir.path());

    QString message;
    try {
        writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"),
                      QStringLiteral("y"));
    } catch (const Error &error) {
        message = error.message();
    }
    const QString read = readIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"));
    const QStringList after = folderSnapshot(dir.path());
    // ::fileMode reaches the helper at global scope, since the fileMode column variable fetched
    // above hides it.
    const mode_t mode = ::fileMode(file);
    ::chmod(folder.constData(), 0700);

    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QCOMPARE(after, before);
    // The file's mode and its old value are as before the failed save.
    QCOMPARE(mode, mode_t(fileMode));
    QCOMPARE(read, QStringLiteral("x"));
}

void TestIniFile::fileSizeLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("valueSize");
    // A 100,000-byte value cannot fit under a 4096-byte limit.
    QTest::newRow("value larger than the limit") << 4096 << 100000;
    // Small enough to stay in the write buffer until the file is committed.
    QTest::newRow("small file past a small limit") << 10 << 40;
    // The old file is 18 bytes and the new one, with ten v's, 27, so a 24-byte limit lets the old
    // size pass but not the new one.
    QTest::newRow("limit between the old and the new size") << 24 << 10;
}

// Stands for a full disk: the write fails half way, whoever the user is.
void TestIniFile::fileSizeLimit()
{
    QFETCH(int, limit);
    QFETCH(int, valueSize);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("zirired.ini"));
    const QByteArray before("[Account]\nLogin=x\n");
    writeAll(file, before);
    const QString value(valueSize, QLatin1Char('v'));

    QString message;
    bool thrown = false;
    {
        // Kept in its own block so the limit object is destroyed before the file is read back
        // below.
        FileSizeLimit fullDisk(limit);
        QVERIFY(fullDisk.isSet());
        try {
            writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"), value);
        } catch (const Error &error) {
            thrown = true;
            message = error.message();
        }
    }

    // The failure must surface as an Error, not pass silently.
    QVERIFY(thrown);
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    // The original bytes are still in place after the failed write.
    QCOMPARE(readAll(file), before);
    // No half-written temporary file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("zirired.ini")});
}
#endif

void TestIniFile::parentIsFile()
{
    const QString parent = path(QStringLiteral("plain-file"));
    writeAll(parent, "not a folder");
    // The parent in this path is a plain file, so no file can be created under it.
    const QString file = parent + QStringLiteral("/zirired.ini");
    try {
        writeIniValue(file, QStringLiteral("Account"), QStringLiteral("Login"),
                      QStringLiteral("x"));
        // Reached only if writeIniValue returned without throwing.
        QFAIL("no error for a folder that is a file");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(file)), qPrintable(error.message()));
        // The message is expected in French, starting with "Impossible d'écrire".
        QVERIFY(error.message().startsWith(QStringLiteral("Impossible d'écrire")));
    }
    // The plain file standing in for the folder must be left untouched.
    QCOMPARE(readAll(parent), QByteArray("not a folder"));
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication; the moc include below supplies the
// meta-object code for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
