// The window remembers its fields, registers with the desktop and takes the
// document argument at start-up.
#include "support/SimServer.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "core/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {



// Leaves a text field the way a user does: the focus moves to another control.
void leave(WindowFixture &window, const char *field)
{
    // Focus moves only inside the active window.
    window.form->activateWindow();
    // Without an active window setFocus only records the focus widget and no focus-out event
    // reaches the field, so leaving it would not save.
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    // Focus goes into the field and then to the document field, whose own leaving saves nothing
    // (see documentPathIsNotSaved), so any save comes from leaving this field.
    window.edit(field)->setFocus(Qt::TabFocusReason);
    window.edit("documentEdit")->setFocus(Qt::TabFocusReason);
}

// The window started again on the fixture's folder and settings file.
void restart(WindowFixture &window)
{
    // The old window is destroyed first, so the new one reads the file exactly as the old one left
    // it.
    window.form.reset();
    // The argument list holds only the program name, so no document comes from the command line.
    window.form = std::make_unique<MainWindow>(
        MainWindow::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
}


QByteArray utf16(const QByteArray &utf8, bool byteOrderMark = true)
{
    // Little-endian UTF-16; without the byte order mark nothing in the bytes says they are UTF-16.
    QStringEncoder encoder(QStringConverter::Utf16LE, byteOrderMark ? QStringConverter::Flag::WriteBom
                                                                   : QStringConverter::Flag::Default);
    return encoder(QString::fromUtf8(utf8));
}


// The [Connection] section the window reads back as its four fields.
QByteArray connection(const QByteArray &login)
{
    // The password is stored scrambled, as the window writes it, and HideSender=1 matches the
    // checked default; the window loads this as login, fax 0102030405, password "secret" and a
    // checked box.
    return "[Connection]\nLogin=" + login + "\nFax=0102030405\nPassword="
        + scramblePassword("secret").toUtf8() + "\nHideSender=1\n";
}


#ifdef Q_OS_UNIX
// A umask that would let everyone read a new file, for as long as it lives.
class OpenUmask {
public:
    // umask(0) returns the previous mask, which the destructor puts back; with no mask, the modes
    // checked afterwards come from the program alone.
    OpenUmask() : m_saved(::umask(0)) {}
    ~OpenUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};
#endif

// A login unlike those in the test files, so a save that did not happen shows in the comparison.
const QString NewLogin = QStringLiteral("0699999999");

// [Connection] as the Windows version of the program saves it, in the ANSI code page,
// with another section and a comment around it.
QByteArray windows1252Connection()
{
    // The scrambled password goes in with toLatin1, one byte per character, while utf8Connection
    // uses toUtf8 for the same text.
    return "; Param\xE8tres de Zirired \x96 ne pas modifier\r\n"
           "[Connection]\r\n"
           "Login=H\xE9l\xE8ne\r\n"
           "Fax=0102030405\r\n"
           "Password=" + scramblePassword("pässwörd").toLatin1() + "\r\n"
           "HideSender=1\r\n"
           "\r\n"
           "[Coordonn\xE9" "es]\r\n"
           "Ville=Orl\xE9" "ans\r\n"
           "Soci\xE9t\xE9=\x93" "Caf\xE9 & fils\x94 \x80\r\n";
}

// The same text in UTF-8.
QByteArray utf8Connection()
{
    // The exact bytes expected after a save of either file: both rows of
    // windows1252FileLoadedAndSaved compare against this.
    return "; Paramètres de Zirired – ne pas modifier\r\n"
           "[Connection]\r\n"
           "Login=Hélène\r\n"
           "Fax=0102030405\r\n"
           "Password=" + scramblePassword("pässwörd").toUtf8() + "\r\n"
           "HideSender=1\r\n"
           "\r\n"
           "[Coordonnées]\r\n"
           "Ville=Orléans\r\n"
           "Société=“Café & fils” €\r\n";
}

// A refused save: one message naming the file, the file as it was, nothing left beside it.
void verifySaveRefused(const WindowFixture &window, const QByteArray &before)
{
    // A refused save gives exactly one message, naming the settings path in native form; the file
    // keeps its bytes, and the folder holds only zirired.ini, so no temporary file of the failed
    // save is left.
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages.first().contains(QDir::toNativeSeparators(window.settingsPath())),
             qPrintable(window.messages.first()));
    QCOMPARE(readAll(window.settingsPath()), before);
    QCOMPARE(QDir(window.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"zirired.ini"});
}

} // namespace

// Each slot builds its window through WindowFixture, whose folder, settings path and collected
// messages the checks read.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldsComeBackAndSend();
    void handWrittenFileLoadedAndKept();
    void hideSenderLoaded_data();
    void hideSenderLoaded();
    void documentPathIsNotSaved();
    void failedSaveIsReportedAndKeepsTheFile_data();
    void failedSaveIsReportedAndKeepsTheFile();
    void damagedFileAtStartUp_data();
    void damagedFileAtStartUp();
    void unusableFileAtStartUp_data();
    void unusableFileAtStartUp();
    void windows1252FileLoadedAndSaved_data();
    void windows1252FileLoadedAndSaved();
    void windows1252LoginSends();
#ifdef Q_OS_UNIX
    void linkedFileSavedWhereItIs();
#endif
    void saveIsWholeOrNothing();
#ifdef Q_OS_UNIX
    void noWritePermission_data();
    void noWritePermission();
    void modeStaysAcrossSaves_data();
    void modeStaysAcrossSaves();
#endif
    void documentArgument_data();
    void documentArgument();
    void desktopEntryWrittenAtStart();
    void unwritableApplicationsFolderLeavesStartUpGoing();

private:
    // The XDG data folder for the whole run, where each window writes its desktop entry;
    // fieldsComeBackAndSend also keeps files here that must outlive a fixture.
    QTemporaryDir m_home;
};

void TestSettingsWindow::initTestCase()
{
    // Set before any window starts, so no desktop entry is written outside the temporary folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestSettingsWindow::fieldsComeBackAndSend()
{
    // The simulated site is started with this password, spaces, accent, & and = included, which
    // must survive storage and then a send.
    SimServer site({"--password", "mot de passe é&="});
    QVERIFY(site.isRunning());
    const QString document = m_home.filePath("saved.pdf");
    writeAll(document, "%PDF-1.4 saved fields\n");
    QString settings;
    {
        WindowFixture first(site.address());
        first.form->show();
        settings = first.settingsPath();
        first.edit("loginEdit")->setText("0123456789");
        leave(first, "loginEdit");
        first.edit("passwordEdit")->setText("mot de passe é&=");
        leave(first, "passwordEdit");
        first.edit("faxEdit")->setText("+33 1 23 45 67 89");
        leave(first, "faxEdit");
        // The box starts checked, so one click clears it and saves HideSender=0.
        QTest::mouseClick(first.hideSender(), Qt::LeftButton);
        QVERIFY(!first.hideSender()->isChecked());
        QVERIFY2(first.messages.isEmpty(), qPrintable(first.messages.join(" / ")));

        const QByteArray stored = readAll(settings);
        QVERIFY(stored.contains("Login=0123456789"));
        QVERIFY(stored.contains("Fax=+33 1 23 45 67 89"));
        QVERIFY(stored.contains("HideSender=0"));
        // The clear password never appears; only its scrambled form is stored.
        QVERIFY2(!stored.contains("mot de passe"), stored.constData());
        QVERIFY(stored.contains("Password=" + scramblePassword("mot de passe é&=").toUtf8()));
        QVERIFY(stored.contains("Address=" + site.address().toUtf8()));  // the site key is kept
        // Keep the file when the first window's folder goes away.
        QFile::copy(settings, m_home.filePath("carried.ini"));
    }
    const QString carried = m_home.filePath("carried.ini");
    // A fresh fixture folder, whose own file is replaced by the carried copy before a window reads
    // it.
    WindowFixture second;
    // The fixture's window is dropped so that the copy is in place before the new window loads.
    second.form.reset();
    QFile::copy(carried, second.settingsPath());
    second.form = std::make_unique<MainWindow>(
        MainWindow::Options{second.folder() + "/zirired", second.settingsPath(), {"zirired"}});
    QCOMPARE(second.edit("loginEdit")->text(), QStringLiteral("0123456789"));
    QCOMPARE(second.edit("passwordEdit")->text(), QStringLiteral("mot de passe é&="));
    QCOMPARE(second.edit("faxEdit")->text(), QStringLiteral("+33 1 23 45 67 89"));
    QVERIFY(!second.hideSender()->isChecked());
    // The document field is not among the saved values, so it starts empty.
    QCOMPARE(second.edit("documentEdit")->text(), QString());

    second.edit("documentEdit")->setText(document);
    second.form->show();
    second.sendButton()->click();

    QCOMPARE(second.logLines().last(), Expected::ReportByEmail);
    verifyOneNewFax(site, 0, {{}, "0123456789", false, {}, -1, {}});
}

void TestSettingsWindow::handWrittenFileLoadedAndKept()
{
    WindowFixture window;
    window.form.reset();
    // Section and key names match whatever their case and surrounding spaces; [Other] has its own
    // Login, which must be ignored; quotes around a value are dropped; a line without = is
    // skipped.
    const QByteArray handWritten =
        "; written by hand\r\n"
        "[Other]\r\nLogin=not this one\r\n\r\n"
        "[ connection ]\r\n"
        "  login =  0987654321  \r\n"
        "FAX= \"01 02 03 04 05\" \r\n"
        "a line without equals\r\n"
        "password=" + scramblePassword("secret").toUtf8() + "\r\n"
        "hidesender = 1\r\n"
        "Extra=kept\r\n"
        "[Site]\r\nAddress=http://127.0.0.1:9\r\n";
    writeAll(window.settingsPath(), handWritten);
    window.form = std::make_unique<MainWindow>(
        MainWindow::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
    QCOMPARE(window.edit("loginEdit")->text(), QStringLiteral("0987654321"));
    QCOMPARE(window.edit("faxEdit")->text(), QStringLiteral("01 02 03 04 05"));
    QCOMPARE(window.edit("passwordEdit")->text(), QStringLiteral("secret"));
    QVERIFY(window.hideSender()->isChecked());
    // Same state as the design: loading wrote nothing.
    QCOMPARE(readAll(window.settingsPath()), handWritten);

    window.form->show();
    // Leaving the login writes all four values, so the fax line is rewritten too.
    leave(window, "loginEdit");
    // Saved values replace their own values in place; every other byte stays.
    QByteArray expected = handWritten;
    // Trailing spaces go, but the spaces after the = stay: "login =  0987654321  " becomes "login
    // =  0987654321".
    expected.replace("login =  0987654321  ", "login =  0987654321");
    // The quotes and the spaces around them go, while the one space after = stays: FAX= "01 02 03
    // 04 05" is written back as FAX= 01 02 03 04 05.
    expected.replace("FAX= \"01 02 03 04 05\" ", "FAX= 01 02 03 04 05");
    QCOMPARE(readAll(window.settingsPath()), expected);
    window.edit("faxEdit")->setText("0600");
    leave(window, "faxEdit");
    // A new value takes the same place, keeping the key's own case and the space after =.
    expected.replace("FAX= 01 02 03 04 05", "FAX= 0600");
    QCOMPARE(readAll(window.settingsPath()), expected);
}

void TestSettingsWindow::hideSenderLoaded_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("writtenBack");
    // Only in this row, where the box ends unchecked, is the file rewritten on load; in every
    // other row it stays as written, or absent.
    QTest::newRow("0 unchecks, and the change is saved") << QByteArray("[Connection]\nHideSender=0\n") << false << true;
    QTest::newRow("2 checks") << QByteArray("[Connection]\nHideSender=2\n") << true << false;
    QTest::newRow("0x10 checks") << QByteArray("[Connection]\nHideSender=0x10\n") << true << false;
    // An unparsed value or a missing key falls back to the checked default.
    QTest::newRow("abc gives the default") << QByteArray("[Connection]\nHideSender=abc\n") << true << false;
    QTest::newRow("absent key gives the default") << QByteArray("[Connection]\nLogin=x\n") << true << false;
    QTest::newRow("no file gives the default") << QByteArray() << true << false;
}

void TestSettingsWindow::hideSenderLoaded()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, checked);
    QFETCH(bool, writtenBack);
    WindowFixture window;
    window.form.reset();
    // A null array in the row means no file at all, which differs from an empty file.
    if (!file.isNull())
        writeAll(window.settingsPath(), file);
    window.form = std::make_unique<MainWindow>(
        MainWindow::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
    QCOMPARE(window.hideSender()->isChecked(), checked);
    const QByteArray after = readAll(window.settingsPath());
    if (writtenBack) {
        // The write-back covers the whole [Connection] section, so the empty login is written too,
        // with either line end.
        QVERIFY(after.contains("Login=\n") || after.contains("Login=\r\n"));
        QVERIFY(after.contains("HideSender=0"));
    } else {
        QCOMPARE(after, file.isNull() ? QByteArray() : file);
    }
}

void TestSettingsWindow::documentPathIsNotSaved()
{
    WindowFixture window;
    window.form->show();
    window.edit("documentEdit")->setText("/tmp/secret-report.pdf");
    // Focus passes through the document field and out again; no file exists afterwards, so leaving
    // that field saves nothing.
    window.edit("documentEdit")->setFocus(Qt::TabFocusReason);
    window.edit("loginEdit")->setFocus(Qt::TabFocusReason);
    QVERIFY(!QFile::exists(window.settingsPath()));
    leave(window, "loginEdit");
    // Leaving the login creates the file even though every field is empty.
    QVERIFY(QFile::exists(window.settingsPath()));
    // The path typed into the document field must not reach the file; below, 0x0077 masks the
    // group and other permission bits, which must all be clear.
    QVERIFY(!readAll(window.settingsPath()).contains("secret-report"));
#ifdef Q_OS_UNIX
    // It holds a credential: owner only.
    QCOMPARE(QFileInfo(window.settingsPath()).permissions() & 0x0077, QFileDevice::Permissions());
#endif
}

void TestSettingsWindow::failedSaveIsReportedAndKeepsTheFile_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("loginSize");
    // limit is the allowed file size in bytes, and loginSize the number of 7s typed into the
    // login.
    QTest::newRow("value larger than the limit") << 4096 << 100000;
    // The whole file stays in the write buffer until it is committed.
    QTest::newRow("small file a few bytes past the limit") << 30 << 10;
}

void TestSettingsWindow::failedSaveIsReportedAndKeepsTheFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    QFETCH(int, limit);
    QFETCH(int, loginSize);
    WindowFixture window;
    window.form->show();
    const QByteArray before = "[Connection]\nLogin=old\n";
    // Written after the window started, so the refused save is compared against these bytes.
    writeAll(window.settingsPath(), before);
    // A value larger than the allowed file size stands for a full disk.
    window.edit("loginEdit")->setText(QString(loginSize, QLatin1Char('7')));
    {
        // The limit applies only inside these braces, around the one leave call.
        FileSizeLimit fullDisk(limit);
        QVERIFY(fullDisk.isSet());
        leave(window, "loginEdit");
    }

    verifySaveRefused(window, before);
#endif
}

void TestSettingsWindow::damagedFileAtStartUp_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("login"); // empty: the fields start empty
    QTest::addColumn<QByteArray>("after"); // once the login is changed and the field left

    const QByteArray good = connection("0123456789");
    const QByteArray edited = connection(NewLogin.toUtf8());
    // With no readable section the save writes the defaults: an empty fax and password, and
    // HideSender=1 for the checked box.
    const QByteArray defaults = "Login=" + NewLogin.toUtf8() + "\nFax=\nPassword=\nHideSender=1\n";

    // NUL bytes do not stop the reading: the section after them still loads.
    QByteArray before = bytesOf("\0\xFF\xC3(\0\n") + good + bytesOf("\xC0\x80=\0\n");
    // Not UTF-8: Windows-1252, written back in UTF-8 with the same text.
    QTest::newRow("NUL bytes and invalid UTF-8 around the section")
        << before << "0123456789"
        << bytesOf("\0\xC3\xBF\xC3\x83(\0\n") + edited + bytesOf("\xC3\x80\xE2\x82\xAC=\0\n");
    // With a byte order mark the file is read as UTF-8, and a save changes only the edited
    // section, leaving the invalid bytes as they were.
    before = "\xEF\xBB\xBF" + bytesOf("\xFF\xC3(\0\n") + good;
    QTest::newRow("invalid UTF-8 after a byte order mark")
        << before << "0123456789" << QByteArray(before).replace(good, edited);
    // The mark and the CRLF line ends survive the save.
    QTest::newRow("byte order mark and CRLF")
        << "\xEF\xBB\xBF" + withCrLf(good) << "0123456789" << "\xEF\xBB\xBF" + withCrLf(edited);
    // With CR alone the whole file is one line, so no [Connection] section is found; the save
    // keeps the bytes, closes them with CRLF and adds the four keys.
    before = "[Connection]\rLogin=0123456789\rFax=0102030405\r";
    QTest::newRow("lone CR ends no line: defaults") << before << "" << before + "\r\n" + defaults;
    // UTF-16 with a mark is decoded, and the save writes UTF-16 back, mark and CRLF included.
    QTest::newRow("UTF-16 from Notepad") << utf16(withCrLf(good)) << "0123456789" << utf16(withCrLf(edited));
    // Without a mark the bytes are not read as UTF-16, so nothing loads and the save appends a new
    // [Connection] section after a blank line.
    before = utf16(good, false);
    QTest::newRow("UTF-16 without byte order mark: defaults")
        << before << "" << before + "\n\n[Connection]\n" + defaults;

    // About 10 MB of ordinary keys in another section: the reader must not give up before
    // [Connection]; reserve leaves room for the last line that crosses the size.
    QByteArray filler = "[Other]\n";
    filler.reserve(10 * 1024 * 1024 + 64);
    while (filler.size() < 10 * 1024 * 1024)
        filler += "Key=a value of the usual length\n";
    QTest::newRow("10 MB before the section") << filler + good << "0123456789" << filler + edited;
    filler = QByteArray(10 * 1024 * 1024, '\n');
    QTest::newRow("10 MB of blank lines before the section")
        << filler + good << "0123456789" << filler + edited;

    // A long section name, then in [Connection] a long key, a long line without "="
    // and a long value.
    const QByteArray longLines = "[Connection]\n" + QByteArray(100000, 'K') + "=wrong\n"
        + QByteArray(100000, 'z') + "\n";
    const QByteArray longSection = "[" + QByteArray(100000, 'S') + "]\nLogin=wrong\n";
    // The long section name, key and line are skipped; the 100,000-digit login shows only its
    // first 2047 characters, and the save puts the new login in its place while the long lines
    // stay.
    QTest::newRow("100,000-character lines")
        << longSection + QByteArray(good).replace("[Connection]\n", longLines).replace("0123456789", QByteArray(100000, '7'))
        << QString(2047, '7') << longSection + QByteArray(edited).replace("[Connection]\n", longLines);

    // Within the first [Connection] the first Login wins over the later LOGIN=dup, and the second
    // [connection] is not read; the save leaves all of these lines as they were.
    const QByteArray duplicates = "LOGIN=dup\n[connection]\nLogin=second\nFax=second\n";
    QTest::newRow("duplicated sections and keys") << good + duplicates << "0123456789" << edited + duplicates;
}

// Start-up shows what it can read and writes nothing; a save edits only its values.
void TestSettingsWindow::damagedFileAtStartUp()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, login);
    QFETCH(QByteArray, after);
    WindowFixture window;
    writeAll(window.settingsPath(), before);
    restart(window);
    // Damage never stops loading and shows no message.
    QCOMPARE(window.edit("loginEdit")->text(), login);
    QCOMPARE(window.edit("faxEdit")->text(), login.isEmpty() ? QString() : QStringLiteral("0102030405"));
    QCOMPARE(window.edit("passwordEdit")->text(), login.isEmpty() ? QString() : QStringLiteral("secret"));
    QVERIFY(window.hideSender()->isChecked());
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    // Loading wrote nothing, whatever it could read.
    QVERIFY(readAll(window.settingsPath()) == before);

    window.form->show();
    window.edit("loginEdit")->setText(NewLogin);
    leave(window, "loginEdit");
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    // after is the whole expected file, so any byte changed outside the edited values fails here.
    QCOMPARE(readAll(window.settingsPath()), after);
    // Only zirired.ini remains, so the save left no temporary file.
    QCOMPARE(QDir(window.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"zirired.ini"});
}

// Something at the settings path that a save must leave alone, and say so.
void TestSettingsWindow::unusableFileAtStartUp_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("login");
    // login is what the field shows at start: empty when nothing can be read.
    QTest::newRow("folder in place of the file") << "folder" << "";
    QTest::newRow("UTF-16 with half a character") << "half UTF-16" << "0123456789";
#ifdef Q_OS_UNIX
    // A link of the user's own to a file of theirs is written through: see linkedFileSavedWhereItIs.
    QTest::newRow("link of another user to a file elsewhere") << "foreign link" << "0123456789";
    QTest::newRow("link to nothing") << "dangling link" << "";
    QTest::newRow("named pipe in place of the file") << "fifo" << "";
#endif
}

void TestSettingsWindow::unusableFileAtStartUp()
{
    QFETCH(QString, kind);
    QFETCH(QString, login);
    WindowFixture window;
    QTemporaryDir elsewhere;
    const QString file = window.settingsPath();
    const QString target = elsewhere.filePath("other.ini");
    if (kind == "folder") {
        QVERIFY(QDir(window.folder()).mkdir("zirired.ini"));
        writeAll(file + "/inside", "kept");
    } else if (kind == "half UTF-16") {
        // A valid UTF-16 file followed by half a surrogate pair: the section still loads, but the
        // save must be refused with the file unchanged.
        writeAll(file, utf16(connection("0123456789")) + bytesOf("\x00\xD8\n\0"));
    } else if (kind == "foreign link") {
#ifdef Q_OS_UNIX
        // Changing a link's owner to another user needs root, so other runs skip this row.
        if (::geteuid() != 0)
            QSKIP("only root can give a link to another user");
        writeAll(target, connection("0123456789"));
        QVERIFY(QFile::link(target, file));
        // lchown changes the link itself and not its target, so only the link belongs to another
        // user id.
        QCOMPARE(::lchown(QFile::encodeName(file).constData(), 65534, 65534), 0);
#endif
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(target, file));
    } else if (kind == "fifo") {
#ifdef Q_OS_UNIX
        // A FIFO sits at the settings path; the window must start, show an empty login and refuse
        // the save without writing there.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#endif
    }
    // Both folders are captured before start, so loading as well as the failed save must leave
    // them unchanged.
    const QStringList before = folderSnapshot(window.folder());
    const QStringList beforeElsewhere = folderSnapshot(elsewhere.path());

    restart(window);
    QCOMPARE(window.edit("loginEdit")->text(), login);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));

    // A password typed along with the login, so the check can show that the message contains
    // neither it nor its scrambled form.
    const QString secret = "Secret-Pass-42";
    window.form->show();
    window.edit("loginEdit")->setText(NewLogin);
    window.edit("passwordEdit")->setText(secret);
    // Leaving the login attempts the save once and gives exactly one message naming the path.
    leave(window, "loginEdit");
    QCOMPARE(window.messages.size(), 1);
    const QString message = window.messages.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QVERIFY2(!message.contains(secret) && !message.contains(scramblePassword(secret)), qPrintable(message));
    QCOMPARE(folderSnapshot(window.folder()), before);
    // The link target's folder is unchanged too, so nothing was written through a link that was
    // refused.
    QCOMPARE(folderSnapshot(elsewhere.path()), beforeElsewhere);
}

void TestSettingsWindow::windows1252FileLoadedAndSaved_data()
{
    QTest::addColumn<QByteArray>("before");
    // The Windows-1252 file must load with the same accented text as the UTF-8 one.
    QTest::newRow("Windows-1252, from the Windows version") << windows1252Connection();
    // Already UTF-8: read once, not decoded a second time.
    QTest::newRow("UTF-8 with the same text") << utf8Connection();
}

// The fields show the accented values; a save rewrites only our keys, and the file
// is UTF-8 from then on with every other line's text.
void TestSettingsWindow::windows1252FileLoadedAndSaved()
{
    QFETCH(QByteArray, before);
    WindowFixture window;
    writeAll(window.settingsPath(), before);
    restart(window);
    QCOMPARE(window.edit("loginEdit")->text(), QStringLiteral("Hélène"));
    QCOMPARE(window.edit("passwordEdit")->text(), QStringLiteral("pässwörd"));
    QCOMPARE(window.edit("faxEdit")->text(), QStringLiteral("0102030405"));
    QVERIFY(window.hideSender()->isChecked());
    // Loading writes nothing, not even to convert the encoding.
    QCOMPARE(readAll(window.settingsPath()), before);

    window.form->show();
    // Leaving the fax field unchanged still saves, and that save converts the file.
    leave(window, "faxEdit");
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    const QByteArray after = readAll(window.settingsPath());
    QCOMPARE(after, utf8Connection());
    QVERIFY(after.isValidUtf8());
    // A separate reader gets the accented login and password back from the converted file.
    const ConnectionSettings read = readConnectionSettings(window.settingsPath());
    QCOMPARE(read.login, QStringLiteral("Hélène"));
    QCOMPARE(read.password, QStringLiteral("pässwörd"));
    QCOMPARE(QDir(window.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"zirired.ini"});
}

// A send logs in with the accented login and password the Windows version saved.
void TestSettingsWindow::windows1252LoginSends()
{
    // The simulated site expects the accented login and password, so a wrong decoding fails the
    // login.
    SimServer site({"--login", "Hélène", "--password", "pässwörd"});
    QVERIFY(site.isRunning());
    WindowFixture window;
    // A [Site] section pointing at the simulated site comes before the Windows-1252 text in the
    // same file.
    writeAll(window.settingsPath(),
             "[Site]\r\nAddress=" + site.address().toUtf8() + "\r\nWaitSeconds=20\r\n" + windows1252Connection());
    restart(window);
    const QString document = window.folder() + "/lettre.pdf";
    // writeRandomDocument returns the SHA-256 of the 4096 bytes it wrote, which the site's copy
    // must match.
    const QByteArray sha256 = writeRandomDocument(document, 4096);
    window.edit("documentEdit")->setText(document);
    window.form->show();
    window.sendButton()->click();

    QCOMPARE(window.logLines().last(), Expected::ReportByEmail);
    verifyOneNewFax(site, 0, {"Hélène", "0102030405", true, "lettre.pdf", 4096, sha256});
}

#ifdef Q_OS_UNIX
// A settings file kept with the user's other dotfiles and linked from beside the
// program: leaving a field saves it there, without a word, and the link stays.
void TestSettingsWindow::linkedFileSavedWhereItIs()
{
    WindowFixture window;
    QTemporaryDir dotfiles;
    QVERIFY(dotfiles.isValid());
    const QString target = dotfiles.filePath("zirired.ini");
    writeAll(target, "; mine\n" + connection("0123456789") + "[Site]\nAddress=http://127.0.0.1:9\n");
    // 0640 lets the group read the target before the save.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    QVERIFY(QFile::link(target, window.settingsPath()));
    restart(window);
    QCOMPARE(window.edit("loginEdit")->text(), QStringLiteral("0123456789"));

    window.form->show();
    window.edit("loginEdit")->setText(NewLogin);
    leave(window, "loginEdit");
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    // The save rewrote the target through the link, keeping its comment and its [Site] section.
    QCOMPARE(readAll(target), "; mine\n" + connection(NewLogin.toUtf8()) + "[Site]\nAddress=http://127.0.0.1:9\n");
    // The file holds the password: the save made it its owner's only, through the link.
    QCOMPARE(fileMode(target), mode_t(0600));
    const QFileInfo link(window.settingsPath());
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), target);
    // System is included so that a link or other special file left behind would also show in the
    // listing.
    const auto entries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(window.folder()).entryList(entries), QStringList{"zirired.ini"});
    QCOMPARE(QDir(dotfiles.path()).entryList(entries), QStringList{"zirired.ini"});
}
#endif

// The four values go in one replacement: a failure on the second leaves the first unwritten.
void TestSettingsWindow::saveIsWholeOrNothing()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    WindowFixture window;
    writeAll(window.settingsPath(), "[Connection]\nLogin=old\nFax=old\n");
    restart(window);
    window.form->show();
    // In the field first, so that only leaving it saves: the focus starts in the
    // first empty field, the password.
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    // Moving the focus from the password into the login saves once, which is why before is read
    // only after this.
    window.edit("loginEdit")->setFocus(Qt::TabFocusReason);
    const QByteArray before = readAll(window.settingsPath());  // as leaving the password saved it
    window.edit("loginEdit")->setText(NewLogin);
    // 100,000 sevens in the fax push the file past the 4096-byte limit when leaving the login
    // writes all four values together.
    window.edit("faxEdit")->setText(QString(100000, '7'));
    {
        FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.isSet());
        leave(window, "loginEdit");
    }
    // The file still holds the old login: the refused write took the login with it.
    verifySaveRefused(window, before);
#endif
}

#ifdef Q_OS_UNIX
void TestSettingsWindow::noWritePermission_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    // One row forbids writing the file, the other writing into its folder; both must refuse the
    // save and keep the mode.
    QTest::newRow("file without write permission") << 0400 << 0700;
    QTest::newRow("folder without write permission") << 0600 << 0500;
}

void TestSettingsWindow::noWritePermission()
{
    // As root the permission bits would not stop a write, so the check hands over to runAsNobody
    // and this run returns.
    if (::geteuid() == 0) {
        runAsNobody();
        return;
    }
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    WindowFixture window;
    const QByteArray before = connection("0123456789");
    writeAll(window.settingsPath(), before);
    const QByteArray folder = QFile::encodeName(window.folder());
    QCOMPARE(::chmod(QFile::encodeName(window.settingsPath()).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(folder.constData(), mode_t(folderMode)), 0);
    const QStringList entries = folderSnapshot(window.folder());

    restart(window);
    const QString loaded = window.edit("loginEdit")->text();
    window.form->show();
    window.edit("loginEdit")->setText(NewLogin);
    leave(window, "loginEdit");
    // Captured while the folder is still locked; the next line makes it writable again before any
    // check can return early.
    const QStringList after = folderSnapshot(window.folder());
    ::chmod(folder.constData(), 0700);

    QCOMPARE(loaded, QStringLiteral("0123456789"));
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages.first().contains(QDir::toNativeSeparators(window.settingsPath())),
             qPrintable(window.messages.first()));
    QCOMPARE(after, entries);
    // A refused save leaves the file's mode as the row set it.
    QCOMPARE(::fileMode(window.settingsPath()), mode_t(fileMode));
}

void TestSettingsWindow::modeStaysAcrossSaves_data()
{
    QTest::addColumn<int>("mode"); // -1: no file before
    // -1 leaves no file, so the first save creates it, and even with the open umask it must come
    // out 0600.
    QTest::newRow("new file is 0600") << -1;
    QTest::newRow("0600 kept") << 0600;
    // 0640 survives a save without a password, then becomes 0600 once the password is saved.
    QTest::newRow("0640 kept, then made 0600 by the password") << 0640;
}

void TestSettingsWindow::modeStaysAcrossSaves()
{
    QFETCH(int, mode);
    mode_t expected = mode < 0 ? 0600 : mode_t(mode);
    // The umask is opened before the window exists and stays open for every save in the test.
    OpenUmask open;
    WindowFixture window;
    if (mode >= 0) {
        writeAll(window.settingsPath(), "[Connection]\nLogin=old\n");
        QCOMPARE(::chmod(QFile::encodeName(window.settingsPath()).constData(), mode_t(mode)), 0);
    }
    restart(window);
    window.form->show();
    window.edit("loginEdit")->setText(NewLogin);
    leave(window, "loginEdit");
    QCOMPARE(fileMode(window.settingsPath()), expected);
    window.edit("passwordEdit")->setText("secret");
    leave(window, "passwordEdit");
    expected = 0600;  // others may no longer read it once it holds a password
    QCOMPARE(fileMode(window.settingsPath()), expected);
    window.edit("faxEdit")->setText("0102030405");
    leave(window, "faxEdit");
    QCOMPARE(fileMode(window.settingsPath()), expected);
    // Clicking the box saves at once, with no field to leave.
    QTest::mouseClick(window.hideSender(), Qt::LeftButton);
    QCOMPARE(fileMode(window.settingsPath()), expected);

    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    const QByteArray saved = readAll(window.settingsPath());
    // The four keys come out in this order, each with its last value.
    QVERIFY2(saved.contains("Login=" + NewLogin.toUtf8() + "\nFax=0102030405\nPassword="
                            + scramblePassword("secret").toUtf8() + "\nHideSender=0\n"),
             saved.constData());
}
#endif

void TestSettingsWindow::documentArgument_data()
{
    QTest::addColumn<QStringList>("files");      // created before start
    QTest::addColumn<QStringList>("arguments");  // after the program's own path
    QTest::addColumn<int>("expected");           // index into arguments, -1: field stays empty
    // Only the first argument is looked at, and it fills the field only if the file exists and its
    // extension is pdf in any case.
    QTest::newRow("upper-case extension accepted") << QStringList{"Report.PDF"} << QStringList{"Report.PDF"} << 0;
    QTest::newRow("doc ignored") << QStringList{"letter.doc"} << QStringList{"letter.doc"} << -1;
    QTest::newRow("missing file ignored") << QStringList() << QStringList{"absent.pdf"} << -1;
    QTest::newRow("two files take the first") << QStringList{"a.pdf", "b.pdf"} << QStringList{"a.pdf", "b.pdf"} << 0;
    QTest::newRow("first not a pdf, second not looked at") << QStringList{"a.txt", "b.pdf"} << QStringList{"a.txt", "b.pdf"} << -1;
}

void TestSettingsWindow::documentArgument()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, arguments);
    QFETCH(int, expected);
    QTemporaryDir documents;
    for (const QString &name : files)
        writeAll(documents.filePath(name), "%PDF-1.4\n");
    QStringList commandLine{"zirired"};
    for (const QString &name : arguments)
        commandLine.append(documents.filePath(name));
    WindowFixture window(QString(), 20, commandLine);
    // Settings are loaded after the argument: they hold no document path to overwrite it.
    QCOMPARE(window.edit("documentEdit")->text(), expected < 0 ? QString() : commandLine.at(expected + 1));
}

void TestSettingsWindow::desktopEntryWrittenAtStart()
{
    WindowFixture window;
    const QString entry = m_home.filePath("data/applications/Zirired.desktop");
    // Removing the entry first makes the later read show what this start wrote.
    QFile::remove(entry);
    window.form.reset();
    window.form = std::make_unique<MainWindow>(
        MainWindow::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
    const QByteArray text = readAll(entry);
    // The %f field code lets a desktop pass one file to the program, which documentArgument shows
    // filling the document field.
    QVERIFY2(text.contains("Exec=" + window.folder().toUtf8() + "/zirired %f"), text.constData());
    QVERIFY(text.contains("MimeType=application/pdf;"));
}

void TestSettingsWindow::unwritableApplicationsFolderLeavesStartUpGoing()
{
    QTemporaryDir home;
    // A plain file named data stands where the applications folder would be created, so the
    // desktop entry cannot be written.
    writeAll(home.filePath("data"), "a file where the folder should be");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    {
        WindowFixture window;
        QVERIFY(window.form);
        // The failed registration gives no message.
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(window.form->outerHeight(), 320);
    }
    // With neither XDG_DATA_HOME nor HOME set there is no data folder at all, and start-up must
    // still finish without a message.
    qunsetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qunsetenv("HOME");
    {
        WindowFixture window;
        QVERIFY(window.form);
        QVERIFY(window.messages.isEmpty());
    }
    // Both variables go back to what they were, for the later tests.
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", saved);
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
