/*
 * Qt Test cases for the desktop "send to" integration. They check how sendToFolder derives the
 * applications folder from HOME and XDG_DATA_HOME, and how desktopExecQuote quotes Exec arguments.
 * They also check that installSendToEntry writes a desktop entry that the DesktopEntryReader
 * helpers parse back to the same program, how documentArgument picks a PDF from the command line,
 * and what registerWithDesktop removes and waits for. Qt Test calls init before each test function
 * and cleanup after it, so HOME and XDG_DATA_HOME are saved and restored around every test that
 * overwrites them.
 */
#include "support/DesktopEntryReader.h"
#include "core/TextRules.h"
#include "platform/SendTo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Used as the entry name; the installed file is this name plus ".desktop" inside the applications
// folder.
const QString ShortcutName = QStringLiteral("Fax Nubo");

} // namespace

class TestShellIntegration : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the fixture files created for folderThatIsAFile and
    // documentArgument_data stay until the run ends.
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_dataHome;
    // qgetenv returns an empty array both for an unset variable and for one set to empty, so these
    // flags keep the two cases apart for cleanup.
    bool m_hadHome = false;
    bool m_hadDataHome = false;

private slots:
    void init();
    void cleanup();
    void sendToFolder_data();
    void sendToFolder();
    void undeterminableFolder_data();
    void undeterminableFolder();
    void execQuote_data();
    void execQuote();
    void desktopEntry_data();
    void desktopEntry();
    void folderThatIsAFile();
    void lineBreakInProgramPath();
    void documentArgument_data();
    void documentArgument();
    void installedProgramRemovesItsOldEntry_data();
    void installedProgramRemovesItsOldEntry();
    void databaseRefreshNeverHoldsTheStart();
};

void TestShellIntegration::init()
{
    QVERIFY(m_dir.isValid());
    m_hadHome = qEnvironmentVariableIsSet("HOME");
    m_home = qgetenv("HOME");
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_dataHome = qgetenv("XDG_DATA_HOME");
}

void TestShellIntegration::cleanup()
{
    // Restoring with qputenv versus qunsetenv keeps "set but empty" distinct from "unset", a
    // difference the sendToFolder rows depend on.
    if (m_hadHome)
        qputenv("HOME", m_home);
    else
        qunsetenv("HOME");
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_dataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

void TestShellIntegration::sendToFolder_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("expected");
    // An absolute XDG_DATA_HOME gets "/applications" appended, and a trailing slash does not
    // double: "/data/jean/" gives "/data/jean/applications". Unset, empty or relative values fall
    // back to HOME plus "/.local/share/applications".
    QTest::newRow("data home set") << "/home/jean" << "/data/jean"
                                   << "/data/jean/applications";
    QTest::newRow("data home with trailing slash") << "/home/jean" << "/data/jean/"
                                                   << "/data/jean/applications";
    QTest::newRow("data home unset") << "/home/jean" << QString()
                                     << "/home/jean/.local/share/applications";
    QTest::newRow("data home empty") << "/home/jean" << ""
                                     << "/home/jean/.local/share/applications";
    QTest::newRow("data home relative") << "/home/jean" << "data"
                                        << "/home/jean/.local/share/applications";
}

void TestShellIntegration::sendToFolder()
{
    QFETCH(QString, home);
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    qputenv("HOME", QFile::encodeName(home));
    // A null QString in the row means "unset", while "" sets the variable to an empty value; the
    // rows rely on this difference.
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    QCOMPARE(::sendToFolder(), expected);
}

void TestShellIntegration::undeterminableFolder_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dataHome");
    // Rows where neither variable gives an absolute base, so no folder can be derived and an empty
    // string is expected.
    QTest::newRow("neither set") << QString() << QString();
    QTest::newRow("data home relative, no home") << QString() << "data";
    QTest::newRow("both empty") << "" << "";
    QTest::newRow("both relative") << "home" << "data";
}

void TestShellIntegration::undeterminableFolder()
{
    QFETCH(QString, home);
    QFETCH(QString, dataHome);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString oldCurrent = QDir::currentPath();
    // The working directory is moved into an empty temporary folder so that any path resolved
    // against a relative variable would land there and be caught by the final listing.
    QVERIFY(QDir::setCurrent(work.path()));
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", QFile::encodeName(home));
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    const QString folder = ::sendToFolder();
    QString error;
    // Installing must still report success when no folder can be determined; the test requires a
    // true return here.
    const bool installed = installSendToEntry(ShortcutName, QStringLiteral("/opt/zirired/zirired"), &error);
    // The directory is restored before any comparison because a failing QCOMPARE returns from the
    // function at once and would leave the process inside a folder that is about to be deleted.
    QDir::setCurrent(oldCurrent);
    QCOMPARE(folder, QString());
    QVERIFY2(installed, qPrintable(error));
    // Relative variables must not lead to a folder below the current one.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestShellIntegration::execQuote_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain path kept") << "/usr/bin/zirired" << "/usr/bin/zirired";
    QTest::newRow("equals and comma not reserved") << "/opt/a=b,c/z" << "/opt/a=b,c/z";
    // Quoting the empty string as "" keeps it as one empty argument instead of dropping it.
    QTest::newRow("empty argument kept as one") << "" << "\"\"";
    // A lone percent is doubled so it is not read as a field code such as %f.
    QTest::newRow("percent doubled") << "/opt/100%/z" << "/opt/100%%/z";
    QTest::newRow("percent doubled inside quotes") << "/opt/100 %/z" << "\"/opt/100 %%/z\"";
    QTest::newRow("non-ASCII not reserved") << "/opt/Télécopie/z" << "/opt/Télécopie/z";

    // Reserved characters force quotes; four of them are also escaped inside.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const QString escaped = QStringLiteral("\"`$\\");
    // Each reserved character c yields a row with input "a" c "b" and expects it wrapped in double
    // quotes. For '$' the expected value is "a\$b" in quotes, and for a space it is "a b" in
    // quotes. The row name is the code point in hex, for example U+0024.
    for (const QChar c : reserved) {
        const QString inner = escaped.contains(c) ? QStringLiteral("\\") + c : QString(c);
        QTest::addRow("reserved U+%04X", c.unicode())
            << QStringLiteral("a") + c + QStringLiteral("b")
            << QStringLiteral("\"a") + inner + QStringLiteral("b\"");
    }
}

void TestShellIntegration::execQuote()
{
    QFETCH(QString, arg);
    QFETCH(QString, expected);
    QCOMPARE(desktopExecQuote(arg), expected);
}

void TestShellIntegration::desktopEntry_data()
{
    // Program paths mixing characters that need Exec quoting, desktop string escaping or both;
    // each must survive the write and the parse back unchanged.
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/opt/zirired/zirired";
    QTest::newRow("space") << "/opt/Mon Fax/zirired";
    QTest::newRow("dollar") << "/opt/$HOME/zirired";
    QTest::newRow("percent") << "/opt/100%/zirired";
    QTest::newRow("percent and space") << "/opt/100 %/zirired";
    QTest::newRow("double quote") << "/opt/a\"b/zirired";
    QTest::newRow("backslash") << "/opt/a\\b/zirired";
    QTest::newRow("single quote") << "/opt/l'appli/zirired";
    QTest::newRow("accent") << "/opt/Télécopie/zirired";
    QTest::newRow("backtick") << "/opt/a`b/zirired";
    QTest::newRow("tab") << "/opt/a\tb/zirired";
    QTest::newRow("leading and trailing space in folder") << "/opt/ Fax /zirired";
    QTest::newRow("all at once") << "/opt/ l'é $x %d \\\"`~#/zir ired";
}

void TestShellIntegration::desktopEntry()
{
    QFETCH(QString, program);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // Points the data home at a fresh folder so the entry lands in data/applications; cleanup puts
    // the old value back.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    QString error;
    QVERIFY2(installSendToEntry(ShortcutName, program, &error), qPrintable(error));

    const QString path = data.filePath(QStringLiteral("applications/") + ShortcutName
                                       + QStringLiteral(".desktop"));
    QVERIFY2(QFile::exists(path), qPrintable(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto entry = ReadDesktopEntry(file.readAll());
    // ReadDesktopEntry yields an empty result when the bytes do not form a valid entry.
    QVERIFY2(entry, "the file breaks the desktop entry format");
    QCOMPARE(entry->value(QStringLiteral("Type")), QStringLiteral("Application"));
    // value_or(QString()) turns a failed unescape into an empty string, so the comparison fails
    // instead of dereferencing nothing.
    QCOMPARE(UnescapeStringValue(entry->value(QStringLiteral("Name"))).value_or(QString()), ShortcutName);
    // Exec is decoded in two layers: first the string-value escapes, then the argument splitting.
    // The result must be exactly the program followed by %f marked as a field code.
    const auto args = SplitExec(UnescapeStringValue(entry->value(QStringLiteral("Exec"))).value_or(QString()));
    QVERIFY2(args, "the Exec line breaks the quoting rules");
    QVERIFY(*args == (QList<ExecArgument>{ExecArgument{program}, ExecArgument{QStringLiteral("%f"), true}}));
    // Path must be the program's folder, the text before the last slash: "/opt/Mon Fax/zirired"
    // gives "/opt/Mon Fax".
    QCOMPARE(UnescapeStringValue(entry->value(QStringLiteral("Path"))).value_or(QString()),
             program.left(program.lastIndexOf(QLatin1Char('/'))));
    // Offered for PDF documents only, and not cluttering the menus.
    QCOMPARE(entry->value(QStringLiteral("MimeType")), QStringLiteral("application/pdf;"));
    QCOMPARE(entry->value(QStringLiteral("NoDisplay")), QStringLiteral("true"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The external validator is optional, and QSKIP marks the row skipped after the parse checks
    // above have already passed.
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QProcess validate;
    // Merging both channels puts warnings into the failure message, and the empty-output check
    // makes any warning fail the row too.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {path});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray output = validate.readAll();
    QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
             output.constData());
    QVERIFY2(output.isEmpty(), output.constData());
}

void TestShellIntegration::folderThatIsAFile()
{
    const QString file = m_dir.filePath(QStringLiteral("plain-file"));
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = file + QStringLiteral("/applications");
    QString error;
    // writeSendToEntry takes the folder and working path directly, bypassing sendToFolder. The
    // folder sits below a regular file and cannot be created, so a false return with an error
    // naming that folder is expected.
    if (writeSendToEntry(folder, ShortcutName, QStringLiteral("/opt/zirired/zirired"),
                         QStringLiteral("/opt/zirired"), &error))
        QFAIL("no error for a folder below a file");
    QVERIFY2(error.contains(folder), qPrintable(error));
}

void TestShellIntegration::lineBreakInProgramPath()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QString error;
    // A newline cannot be written inside a one-line desktop entry value, so installing must fail
    // with an error and leave no file behind.
    QVERIFY(!installSendToEntry(ShortcutName, QStringLiteral("/opt/a\nExec=evil/zirired"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(data.filePath(QStringLiteral("applications/") + ShortcutName
                                         + QStringLiteral(".desktop"))));
}

void TestShellIntegration::documentArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    // Creates an empty file; the QFile closes when it goes out of scope.
    const auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("Report.PDF"));
    touch(QStringLiteral("letter.doc"));
    touch(QStringLiteral("archive.pdf.txt"));
    QVERIFY(dir.mkpath(QStringLiteral("x.pdf")));
    QVERIFY(dir.mkpath(QStringLiteral("a.pdf")));
    touch(QStringLiteral("a.pdf/file"));

    const QString program = QStringLiteral("/opt/zirired/zirired");
    const QString report = dir.filePath(QStringLiteral("Report.PDF"));
    const QString letter = dir.filePath(QStringLiteral("letter.doc"));
    // Only the argument at index 1 is examined. It is returned only if it names an existing
    // regular file whose last suffix is pdf in any case, otherwise the result is empty.
    // "Report.PDF" passes, while "archive.pdf.txt", the folder "x.pdf" and "a.pdf/file" do not.
    QTest::newRow("existing pdf in upper case") << QStringList{program, report} << report;
    QTest::newRow("other extension") << QStringList{program, letter} << QString();
    QTest::newRow("missing pdf")
        << QStringList{program, dir.filePath(QStringLiteral("absent.pdf"))} << QString();
    QTest::newRow("directory named like a pdf")
        << QStringList{program, dir.filePath(QStringLiteral("x.pdf"))} << QString();
    QTest::newRow("first of two arguments") << QStringList{program, report, letter} << report;
    QTest::newRow("second argument not looked at") << QStringList{program, letter, report} << QString();
    QTest::newRow("no argument") << QStringList{program} << QString();
    QTest::newRow("no arguments at all") << QStringList() << QString();
    QTest::newRow("pdf not the last extension")
        << QStringList{program, dir.filePath(QStringLiteral("archive.pdf.txt"))} << QString();
    QTest::newRow("dot in folder name only")
        << QStringList{program, dir.filePath(QStringLiteral("a.pdf/file"))} << QString();
    QTest::newRow("empty argument") << QStringList{program, QString()} << QString();
}

void TestShellIntegration::documentArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(::documentArgument(arguments), expected);
}

void TestShellIntegration::installedProgramRemovesItsOldEntry_data()
{
    QTest::addColumn<QString>("writtenFor");  // the program the entry was written for
    QTest::addColumn<QString>("name");        // the entry's name
    QTest::addColumn<bool>("removed");
    // Only an entry with the shortcut's name written for the running program is removed. A
    // same-named entry for another copy, or another name pointing to the same program, stays.
    QTest::newRow("this program's entry") << "/usr/bin/zirired" << "Fax Nubo" << true;
    QTest::newRow("another copy's entry") << "/home/jean/zirired/zirired" << "Fax Nubo" << false;
    QTest::newRow("another entry's name") << "/usr/bin/zirired" << "Autre" << false;
}

void TestShellIntegration::installedProgramRemovesItsOldEntry()
{
    QFETCH(QString, writtenFor);
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // What the program wrote when it ran from elsewhere, and an entry of the user's own.
    QString error;
    // Writes the earlier entry with the row's name and program, as a previous run would have left
    // it.
    QVERIFY2(installSendToEntry(name, writtenFor, &error), qPrintable(error));
    const QString folder = data.filePath(QStringLiteral("applications"));
    const QString entry = folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
    QVERIFY(QFile::exists(entry));
    QFile own(folder + QStringLiteral("/other.desktop"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    // A hand-written entry that runs the same program under another name; it must survive the call
    // below.
    own.write("[Desktop Entry]\nType=Application\nName=Autre\nExec=/usr/bin/zirired %f\n");
    own.close();

    QVERIFY2(registerWithDesktop(ShortcutName, QStringLiteral("/usr/bin/zirired"), /*installed*/ true, &error),
             qPrintable(error));

    QCOMPARE(QFile::exists(entry), !removed);
    QVERIFY(QFile::exists(own.fileName()));
    // Installed, the program writes no entry of its own.
    if (name != ShortcutName)
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + ShortcutName + QStringLiteral(".desktop")));
}

void TestShellIntegration::databaseRefreshNeverHoldsTheStart()
{
#ifdef Q_OS_UNIX
    // An update-desktop-database that hangs: writing the entry must not wait for it.
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    const QString tool = tools.filePath(QStringLiteral("update-desktop-database"));
    QFile script(tool);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 30\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedPath = qgetenv("PATH");
    // The guard restores PATH even when a QVERIFY returns early; cleanup does not handle PATH.
    const auto restore = qScopeGuard([&] { qputenv("PATH", savedPath); });
    qputenv("PATH", QFile::encodeName(tools.path()) + ":" + savedPath);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY2(registerWithDesktop(ShortcutName, QStringLiteral("/opt/zirired/zirired"), /*installed*/ false, &error),
             qPrintable(error));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("applications/") + ShortcutName + QStringLiteral(".desktop"))));
    // pkill -f matches against full command lines, here the script's path, to stop the process
    // left sleeping.
    QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-f"), tool});
#else
    QSKIP("the database is a Linux desktop's");
#endif
}

// Builds main with a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestShellIntegration)
#include "tst_shellintegration.moc"
