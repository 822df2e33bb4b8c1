/*
 * Tests ReadProfileString and WriteProfileString on INI-style text files. Reads are checked
 * against a hand-written file full of case differences, duplicate sections and keys, quotes,
 * comments and stray whitespace, each in LF and CRLF form. Writes are compared byte for byte: an
 * edit must change one line only and keep the line endings, the byte order mark and the layout.
 * Further slots check round trips, that line breaks in a value cannot start a section, and that
 * bad names throw Error and leave the file unchanged. On Unix they also check file modes and
 * failed writes, which must leave the old file and no temporary file behind.
 */
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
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

// Meant for LF-only text: "a\nb\n" becomes "a\r\nb\r\n". Text that already holds CRLF would get a
// second CR.
QByteArray WithCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Returns an empty array when the file cannot be opened, so a file that is missing or unreadable
// compares as empty.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The QVERIFY2 and QCOMPARE here return only from this helper on failure. The calling test still
// records the failure but goes on running.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

#ifdef Q_OS_UNIX
// Returns the permission bits together with setuid, setgid and sticky (mask 07777). It returns 0
// when stat fails, so a missing file never matches 0600.
mode_t ModeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}
#endif

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT

private:
    // One folder serves every slot of the object, so files from earlier slots stay behind. Slots
    // that need a missing file remove it first.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void read_data();
    void read();
    void readSkipsByteOrderMark();
    void readMissingFile();
    void truncate_data();
    void truncate();
    void write_data();
    void write();
    void writeNewFile();
    void roundTrip_data();
    void roundTrip();
    void lineBreakInValue_data();
    void lineBreakInValue();
    void badName_data();
    void badName();
#ifdef Q_OS_UNIX
    void newFileIsPrivate();
    void existingModeKept_data();
    void existingModeKept();
    void readOnlyFolder();
    void fileSizeLimit();
#endif
    void parentIsFile();
};

void TestProfileFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Each row is added twice, plain and CRLF, so the 18 rows give 36 data rows.
    struct Row {
        const char *name;
        const char *section;
        const char *key;
        const char *expected;
    };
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
                << (crlf ? WithCrLf(HandWritten) : HandWritten) << QString::fromUtf8(row.section)
                << QString::fromUtf8(row.key) << QString::fromUtf8(row.expected);
        }
    }
}

void TestProfileFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("read.ini"));
    WriteAll(file, content);
    // "<default>" comes back only when no key is found, which tells a missing key apart from
    // "Empty=", which reads as "".
    QCOMPARE(ReadProfileString(file, section, key, QStringLiteral("<default>")), expected);
}

void TestProfileFile::readSkipsByteOrderMark()
{
    const QString file = path(QStringLiteral("bom.ini"));
    // The byte order mark sits before the first header, and the [Site] header must still match.
    WriteAll(file, "\xEF\xBB\xBF[Site]\nAddress=x\n");
    QCOMPARE(ReadProfileString(file, QStringLiteral("Site"), QStringLiteral("Address")),
             QStringLiteral("x"));
}

void TestProfileFile::readMissingFile()
{
    QCOMPARE(ReadProfileString(path(QStringLiteral("absent.ini")), QStringLiteral("Site"),
                               QStringLiteral("Address"), QStringLiteral("fallback")),
             QStringLiteral("fallback"));
}

void TestProfileFile::truncate_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");

    // 3000 characters against a limit of 2047 keep the first 2047. A value exactly at the limit
    // comes back whole.
    const QString longValue(3000, QLatin1Char('a'));
    QTest::newRow("default limit of 2047") << longValue << 2047 << longValue.left(2047);
    QTest::newRow("exactly at the limit") << longValue.left(2047) << 2047 << longValue.left(2047);
    QTest::newRow("small limit") << QStringLiteral("abcdef") << 3 << QStringLiteral("abc");
    QTest::newRow("zero limit") << QStringLiteral("abcdef") << 0 << QString();
    // With a limit of 4, only "abc" comes back. So the last character takes more than one unit of
    // the limit, and it is dropped whole rather than split.
    QTest::newRow("no half character")
        << QString::fromUtf8("abc\xF0\x9F\x98\x80") << 4 << QStringLiteral("abc");
}

void TestProfileFile::truncate()
{
    QFETCH(QString, value);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("long.ini"));
    // The value is written as UTF-8 bytes, and maxChars is applied to what is read back.
    WriteAll(file, "[Site]\nValue=" + value.toUtf8() + "\n");
    QCOMPARE(ReadProfileString(file, QStringLiteral("Site"), QStringLiteral("Value"), QString(),
                               maxChars),
             expected);
    // The default comes back under the same limit.
    QCOMPARE(ReadProfileString(file, QStringLiteral("Site"), QStringLiteral("Absent"), value,
                               maxChars),
             expected);
}

void TestProfileFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Each expected output is HandWritten with a single replace applied, so every other byte,
    // including comments and duplicates, must come out unchanged.
    QByteArray edited = HandWritten;
    edited.replace("Timeout=30\n", "Timeout=45\n");
    QTest::newRow("replaced value, every other line kept")
        << HandWritten << "Site" << "Timeout" << "45" << edited;
    QTest::newRow("replaced value, every other line kept (CRLF)")
        << WithCrLf(HandWritten) << "Site" << "Timeout" << "45" << WithCrLf(edited);

    edited = HandWritten;
    // The new key goes after Accent, the last line of [ Options ], which is also the end of the
    // file. The section is found through the name OPTIONS despite the spaces inside its brackets.
    edited.replace("Accent=Télécopie\n", "Accent=Télécopie\nSite=https://autre.example\n");
    QTest::newRow("appended after last line of hand-written section")
        << HandWritten << "OPTIONS" << "Site" << "https://autre.example" << edited;

    edited = HandWritten;
    // Only the first Login line is rewritten. Its leading spaces and the spaces around = are kept,
    // the quotes are gone, and the later "Login=duplicate" stays.
    edited.replace("  Login  =  \"jean.dupont\"  \n", "  Login  =  marie\n");
    QTest::newRow("first duplicate key replaced, spelling and spacing kept")
        << HandWritten << "account" << "LOGIN" << "marie" << edited;

    QTest::newRow("first duplicate section edited")
        << QByteArray("[A]\nk=1\n[a]\nk=2\n") << "a" << "k" << "3"
        << QByteArray("[A]\nk=3\n[a]\nk=2\n");
    QTest::newRow("key of later duplicate section added to first")
        << QByteArray("[A]\nk=1\n[a]\nj=2\n") << "A" << "j" << "3"
        << QByteArray("[A]\nk=1\nj=3\n[a]\nj=2\n");
    // A new key goes right after the last key line, in front of the blank lines that close the
    // section.
    QTest::newRow("appended before blank lines ending the section")
        << QByteArray("[A]\nk=1\n\n\n[B]\nx=1\n") << "A" << "j" << "2"
        << QByteArray("[A]\nk=1\nj=2\n\n\n[B]\nx=1\n");
    QTest::newRow("appended to empty section")
        << QByteArray("[A]\n\n[B]\n") << "A" << "j" << "2" << QByteArray("[A]\nj=2\n\n[B]\n");
    QTest::newRow("appended with CRLF")
        << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\n") << "A" << "j" << "2"
        << QByteArray("[A]\r\nk=1\r\nj=2\r\n\r\n[B]\r\n");
    // A line break is added before the new key, and it is CRLF because the file already uses CRLF.
    QTest::newRow("appended after last line without line break")
        << QByteArray("[A]\r\nk=1") << "A" << "j" << "2" << QByteArray("[A]\r\nk=1\r\nj=2\r\n");
    // A new section is separated by one blank line, and an existing trailing blank line is reused
    // rather than doubled.
    QTest::newRow("new section after a blank line")
        << QByteArray("[A]\nk=1\n") << "B" << "j" << "2" << QByteArray("[A]\nk=1\n\n[B]\nj=2\n");
    QTest::newRow("new section with CRLF")
        << QByteArray("[A]\r\nk=1\r\n") << "B" << "j" << "2"
        << QByteArray("[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n");
    QTest::newRow("new section after existing blank line")
        << QByteArray("[A]\nk=1\n\n") << "B" << "j" << "2" << QByteArray("[A]\nk=1\n\n[B]\nj=2\n");
    QTest::newRow("new section after last line without line break")
        << QByteArray("[A]\nk=1") << "B" << "j" << "2" << QByteArray("[A]\nk=1\n\n[B]\nj=2\n");
    QTest::newRow("new section in empty file")
        << QByteArray() << "B" << "j" << "2" << QByteArray("[B]\nj=2\n");
    // j=1 sits above every header, so it belongs to no section, and j is appended under [B].
    QTest::newRow("key before any section is not in the section")
        << QByteArray("j=1\n[B]\n") << "B" << "j" << "2" << QByteArray("j=1\n[B]\nj=2\n");
    // A line that names the key without '=', or with ';' in front of it, is not the key, so it
    // stays untouched.
    QTest::newRow("line without equals naming the key left alone")
        << QByteArray("[A]\nk\nk=1\n") << "A" << "k" << "2" << QByteArray("[A]\nk\nk=2\n");
    QTest::newRow("commented key left alone")
        << QByteArray("[A]\n;k=1\n") << "A" << "k" << "2" << QByteArray("[A]\n;k=1\nk=2\n");
    QTest::newRow("byte order mark kept")
        << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A" << "k" << "2"
        << QByteArray("\xEF\xBB\xBF[A]\nk=2\n");
    QTest::newRow("utf-8 value")
        << QByteArray("[A]\nk=1\n") << "A" << "k" << "Télécopie" << QByteArray("[A]\nk=Télécopie\n");
    // A value with a leading space is written in double quotes so that reading it back keeps the
    // space.
    QTest::newRow("value with surrounding space quoted")
        << QByteArray("[A]\nk=1\n") << "A" << "k" << " x" << QByteArray("[A]\nk=\" x\"\n");
    QTest::newRow("empty value")
        << QByteArray("[A]\nk=1\n") << "A" << "k" << "" << QByteArray("[A]\nk=\n");
}

void TestProfileFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path(QStringLiteral("write.ini"));
    WriteAll(file, before);
    WriteProfileString(file, section, key, value);
    QCOMPARE(ReadAll(file), after);
}

void TestProfileFile::writeNewFile()
{
    const QString file = path(QStringLiteral("new.ini"));
    QVERIFY(!QFile::exists(file));
    WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Login"),
                       QStringLiteral("jean"));
    QCOMPARE(ReadAll(file), QByteArray("[Account]\nLogin=jean\n"));
    QFile::remove(file);
}

void TestProfileFile::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("plain");
    QTest::newRow("empty") << QString();
    QTest::newRow("leading space") << QStringLiteral(" lead");
    QTest::newRow("trailing space") << QStringLiteral("trail ");
    QTest::newRow("leading tab") << QStringLiteral("\tTab");
    QTest::newRow("double-quoted") << QStringLiteral("\"quoted\"");
    QTest::newRow("single-quoted") << QStringLiteral("'single'");
    QTest::newRow("lone quote") << QStringLiteral("\"");
    QTest::newRow("quote and space") << QStringLiteral(" \"");
    QTest::newRow("equals sign") << QStringLiteral("a=b");
    QTest::newRow("section-like") << QStringLiteral("[x]");
    QTest::newRow("comment-like") << QStringLiteral(";c");
    QTest::newRow("non-ASCII") << QString::fromUtf8("é€\xF0\x9F\x98\x80");
}

void TestProfileFile::roundTrip()
{
    QFETCH(QString, value);
    const QString file = path(QStringLiteral("roundtrip.ini"));
    // The file is removed so that the first pass adds the key to a new file and the second
    // replaces it.
    QFile::remove(file);
    // Once when the key is added, once when it is replaced.
    for (int pass = 0; pass < 2; ++pass) {
        WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Password"), value);
        QCOMPARE(ReadProfileString(file, QStringLiteral("Account"), QStringLiteral("Password"),
                                   QStringLiteral("<default>")),
                 value);
    }
}

void TestProfileFile::lineBreakInValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("lineBreak");
    for (const char *lineBreak : {"\n", "\r\n", "\r"}) {
        // Row names show the line break as CR or LF, for example "CRLF, key added".
        const QByteArray shown = QByteArray(lineBreak).replace("\r", "CR").replace("\n", "LF");
        QTest::addRow("%s, key added", shown.constData())
            << QByteArray("[Account]\n") << QString::fromLatin1(lineBreak);
        QTest::addRow("%s, key replaced", shown.constData())
            << QByteArray("[Account]\nLogin=x\n") << QString::fromLatin1(lineBreak);
        QTest::addRow("%s, new file", shown.constData()) << QByteArray() << QString::fromLatin1(lineBreak);
    }
}

void TestProfileFile::lineBreakInValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, lineBreak);
    const QString file = path(QStringLiteral("inject.ini"));
    WriteAll(file, before);
    // The value holds line breaks followed by a section header and a key. After the write, [Evil]
    // must not be readable as a section.
    const QString value = QStringLiteral("x") + lineBreak + QStringLiteral("[Evil]") + lineBreak
        + QStringLiteral("Address=https://evil.example");
    WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Login"), value);

    QCOMPARE(ReadProfileString(file, QStringLiteral("Evil"), QStringLiteral("Address"),
                               QStringLiteral("<default>")),
             QStringLiteral("<default>"));
    QString flattened = value;
    flattened.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QCOMPARE(ReadProfileString(file, QStringLiteral("Account"), QStringLiteral("Login")), flattened);
    // The starting files use LF or are empty, so any CR in the file could only have come from the
    // value.
    QVERIFY(!ReadAll(file).contains('\r'));
}

void TestProfileFile::badName_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // Every row holds a name that would break the line format or read back differently. The write
    // must throw Error before changing anything.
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

void TestProfileFile::badName()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    const QString file = path(QStringLiteral("names.ini"));
    const QByteArray before("[Account]\nLogin=x\n");
    WriteAll(file, before);
    QVERIFY_THROWS_EXCEPTION(Error, WriteProfileString(file, section, key, QStringLiteral("v")));
    // The file bytes must be identical after the exception.
    QCOMPARE(ReadAll(file), before);
}

#ifdef Q_OS_UNIX
void TestProfileFile::newFileIsPrivate()
{
    const QString file = path(QStringLiteral("private.ini"));
    QFile::remove(file);
    // A permissive umask must not make the password readable by others.
    const mode_t oldMask = ::umask(0);
    try {
        WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Password"),
                           QStringLiteral("x"));
    } catch (...) {
        ::umask(oldMask);
        throw;
    }
    ::umask(oldMask);
    QCOMPARE(ModeOf(file), mode_t(0600));
}

void TestProfileFile::existingModeKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0640 not widened") << 0640;
    QTest::newRow("0600 stays private") << 0600;
    QTest::newRow("0644 not narrowed") << 0644;
}

void TestProfileFile::existingModeKept()
{
    QFETCH(int, mode);
    const QString file = path(QStringLiteral("mode.ini"));
    WriteAll(file, "[Account]\nLogin=x\n");
    // With umask 0, an existing 0644 file must neither be narrowed to 0600 nor have its bits
    // widened.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
    const mode_t oldMask = ::umask(0);
    try {
        WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Login"),
                           QStringLiteral("y"));
    } catch (...) {
        ::umask(oldMask);
        throw;
    }
    ::umask(oldMask);
    QCOMPARE(ModeOf(file), mode_t(mode));
    QCOMPARE(ReadAll(file), QByteArray("[Account]\nLogin=y\n"));
}

void TestProfileFile::readOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("zirired.ini"));
    const QByteArray before("[Account]\nLogin=x\n");
    WriteAll(file, before);
    const QByteArray folder = QFile::encodeName(dir.path());
    // Only the folder loses write permission; the file itself stays writable. The expected error
    // therefore comes from needing a new entry in the folder.
    QCOMPARE(::chmod(folder.constData(), 0555), 0);
    // A user who can still write, as root can, makes the error check meaningless, so the test
    // skips it.
    const bool stillWritable = ::access(folder.constData(), W_OK) == 0;
    if (!stillWritable) {
        try {
            WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Login"),
                               QStringLiteral("y"));
            QFAIL("no error for a read-only folder");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(file)),
                     qPrintable(error.message()));
        }
    }
    ::chmod(folder.constData(), 0700);
    if (stillWritable)
        QSKIP("the folder stays writable for this user (root); fileSizeLimit covers the case");
    QCOMPARE(ReadAll(file), before);
}

// Stands for a full disk: the write fails half way, whoever the user is.
void TestProfileFile::fileSizeLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("zirired.ini"));
    const QByteArray before("[Account]\nLogin=x\n");
    WriteAll(file, before);
    // 100000 characters go far beyond the 4096-byte limit, so the write must fail partway through.
    const QString value(100000, QLatin1Char('v'));

    QString message;
    bool thrown = false;
    {
        // The limit lives only in this block, around the write, so the reads and the folder
        // listing below run without it.
        FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.isSet());
        try {
            WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Login"), value);
        } catch (const Error &error) {
            thrown = true;
            message = error.message();
        }
    }

    QVERIFY(thrown);
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QCOMPARE(ReadAll(file), before);
    // No half-written temporary file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("zirired.ini")});
}
#endif

void TestProfileFile::parentIsFile()
{
    // A regular file stands where the parent folder should be, so the INI path below it cannot be
    // created.
    const QString parent = path(QStringLiteral("plain-file"));
    WriteAll(parent, "not a folder");
    const QString file = parent + QStringLiteral("/zirired.ini");
    try {
        WriteProfileString(file, QStringLiteral("Account"), QStringLiteral("Login"),
                           QStringLiteral("x"));
        QFAIL("no error for a folder that is a file");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(file)), qPrintable(error.message()));
        // The message must start with the fixed write-error prefix and name the path with native
        // separators.
        QVERIFY(error.message().startsWith(QStringLiteral("Impossible d'écrire")));
    }
    QCOMPARE(ReadAll(parent), QByteArray("not a folder"));
}

// No GUI is needed here, so the test uses a GUI-less application.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
