// Secrets and the user's files: the password leaves no trace outside the settings
// file, key events stay in the program, and only the upload in progress gets a file.
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "core/TextRules.h"
#include "browser/BrowserHost.h"
#include "browser/Keyboard.h"
#include "core/Settings.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cstdlib>

namespace {

using TestAccount::Login;
// Reserved and non-ASCII characters: every encoding of it differs.
const QString Password = QStringLiteral("Zq7-Sésame&91 x");

// The folder that stands for the user's home and temporary folders in this test:
// everything the program or the engine writes lands below it.
QString g_root;

enum Outcome { Sent, MaySend, NotSent };

struct Trace {
    QString file;
    QString form;
};

// Every form in which the password could have been written down.
QList<QPair<QString, QByteArray>> passwordForms(const QString &password)
{
    QByteArray utf16;
    for (QChar c : password) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    return {{QStringLiteral("UTF-8"), password.toUtf8()},
            {QStringLiteral("percent-encoded"), percentEncodeQueryValue(password)},
            {QStringLiteral("UTF-16"), utf16},
            {QStringLiteral("scrambled"), scramblePassword(password).toUtf8()}};
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isSymLink() && info.isFile())
            files.append(path);
    }
    return files;
}

// The files that hold the password in any form; the settings file may hold the
// scrambled form only.
QList<Trace> tracesOf(const QString &password, const QStringList &files, const QString &settingsFile)
{
    QList<Trace> traces;
    const auto forms = passwordForms(password);
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const auto &[name, form] : forms) {
            if (path == settingsFile && name == QLatin1String("scrambled"))
                continue;
            if (bytes.contains(form))
                traces.append({path, name});
        }
    }
    return traces;
}

QString describe(const QList<Trace> &traces)
{
    QStringList lines;
    for (const Trace &trace : traces)
        lines.append(trace.file + QStringLiteral(" (") + trace.form + QLatin1Char(')'));
    return lines.join(QStringLiteral(", "));
}

// The engine's shared memory is in /dev/shm: files that appeared since the run began.
QStringList newSharedMemoryFiles(const QDateTime &since)
{
    QStringList files;
    QDirIterator it(QStringLiteral("/dev/shm"), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).lastModified() >= since)
            files.append(path);
    }
    return files;
}

bool mentions(const QStringList &texts, const QString &password)
{
    for (const QString &text : texts) {
        for (const auto &[name, form] : passwordForms(password)) {
            if (text.toUtf8().contains(form))
                return true;
        }
    }
    return false;
}

// Runs a script of the page's own (not in our isolated world) in every document.
void addPageScript(MainWindow &form, const QString &source)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("site-script"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    form.browser()->page()->scripts().insert(script);
}

QVariant evaluateInPage(MainWindow &form, const QString &source)
{
    QVariant result;
    bool done = false;
    QEventLoop loop;
    form.browser()->page()->runJavaScript(source, QWebEngineScript::MainWorld, [&](const QVariant &value) {
        result = value;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return result;
}

} // namespace

class TestSecurity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordLeavesNoTrace_data();
    void passwordLeavesNoTrace();
    void keyEventsReachOnlyOurFocusedControl();
    void chooserOpenedByThePageGetsNoFile_data();
    void chooserOpenedByThePageGetsNoFile();
};

void TestSecurity::initTestCase()
{
    QVERIFY(!g_root.isEmpty());
    QVERIFY(QDir::homePath().startsWith(g_root));
    QVERIFY(QDir::tempPath().startsWith(g_root));
}

void TestSecurity::passwordLeavesNoTrace_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("sitePassword");
    QTest::addColumn<QString>("lastLine");  // {site}: the site's address
    QTest::newRow("window, fax sent") << "window" << Password << Expected::ReportByEmail;
    QTest::newRow("window, password refused by the site")
        << "window" << "other"
        << "err  " + Expected::SiteSays.arg(Expected::RefusalWords, Expected::RefusalTitle, "{site}/login/login.pl");
    QTest::newRow("command line, fax sent") << "command line" << Password << QString();
}

void TestSecurity::passwordLeavesNoTrace()
{
    QFETCH(QString, way);
    QFETCH(QString, sitePassword);
    QFETCH(QString, lastLine);
    SimServer site({"--login", Login, "--password", sitePassword});
    QVERIFY(site.isRunning());
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    QString settingsFile;
    QStringList shown;

    if (way == QLatin1String("window")) {
        WindowFixture window(site.address(), 20);
        settingsFile = window.settingsPath();
        window.fillWithNewDocument(Login, Password, TestAccount::Recipient, 4096);
        window.form->show();
        window.form->saveSettings();  // what leaving a field does: the settings are saved
        connect(window.form.get(), &MainWindow::statusPosted, this,
                [&](const StatusLine &line) { shown.append(line.prefixed()); });
        window.sendButton()->click();
        QCOMPARE(window.logLines().last(), QString(lastLine).replace("{site}", site.address()));
        shown += window.messages;
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains(scramblePassword(Password).toUtf8()));
        window.form.reset();  // the engine's profile goes with the window
    } else {
        QTemporaryDir folder;
        const QString program = folder.filePath("zirired");
        QVERIFY(QFile::copy(QStringLiteral(ZIRIRED_PATH), program));
        QFile ini(program + ".ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Site]\nAddress=%1\nWaitSeconds=10\n").arg(site.address()).toUtf8());
        ini.close();
        const QString document = folder.filePath("doc.pdf");
        writeRandomDocument(document, 4096);
        QProcess process;
        process.start(program, {"--send", "--to", TestAccount::Recipient, "--login", Login, "--password-stdin", document});
        QVERIFY(process.waitForStarted());
        process.write((Password + "\n").toUtf8());
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        shown << QString::fromUtf8(process.readAllStandardOutput()) << QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(tracesOf(Password, filesBelow(folder.path()), QString()).isEmpty());
    }

    QVERIFY2(!mentions(shown, Password), qPrintable(shown.join(" / ")));
    const QList<Trace> traces = tracesOf(Password, filesBelow(g_root) + newSharedMemoryFiles(start), settingsFile);
    QVERIFY2(traces.isEmpty(), qPrintable(describe(traces)));
}

void TestSecurity::keyEventsReachOnlyOurFocusedControl()
{
    // Another window has the focus: what the program types still goes to its own control.
    WindowFixture window;
    window.form->show();
    window.edit("faxEdit")->setFocus();
    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &other);

    QCOMPARE(Keyboard::focusedControl(window.form.get()), window.edit("faxEdit"));
    Keyboard::pressKey(window.form.get(), Qt::Key_1, QStringLiteral("1"));
    Keyboard::pressKey(window.form.get(), Qt::Key_2, QStringLiteral("2"));
    QCoreApplication::processEvents();
    QCOMPARE(other.text(), QString());
    QCOMPARE(window.edit("faxEdit")->text(), QStringLiteral("12"));

    // No window of ours: nothing is typed anywhere.
    QCOMPARE(Keyboard::focusedControl(nullptr), nullptr);
    Keyboard::pressKey(nullptr, Qt::Key_3, QStringLiteral("3"));
    QCoreApplication::processEvents();
    QCOMPARE(other.text(), QString());
}

void TestSecurity::chooserOpenedByThePageGetsNoFile_data()
{
    // When the page's own script opens a chooser for another file input of its own.
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("outcome");
    // A page that clicks its input all the time may also spoil our own upload when
    // the machine is slow: then nothing is sent, and the run says it failed.
    QTest::newRow("all the time the form is shown") << "setInterval(pry, 20);" << int(MaySend);
    QTest::newRow("right after our document was attached")
        << "document.getElementById('document').addEventListener('change', pry);" << int(Sent);
    // Both inputs clicked on one key press: neither gets the document.
    QTest::newRow("on the key press that opens our chooser")
        << "document.getElementById('document').addEventListener('keydown', pry);" << int(NotSent);
}

void TestSecurity::chooserOpenedByThePageGetsNoFile()
{
    QFETCH(QString, when);
    QFETCH(int, outcome);
    SimServer site({"--login", Login, "--password", Password});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 5);
    const QString document = window.folder() + "/doc.pdf";
    const QByteArray sha256 = writeRandomDocument(document, 2048);
    window.fill(Login, Password, TestAccount::Recipient, document);
    addPageScript(*window.form, QStringLiteral(R"(
        if (location.pathname === '/tel_fax.pl' && document.getElementById('document')) {
            var other = document.createElement('input');
            other.type = 'file';
            document.body.appendChild(other);
            other.addEventListener('change', function () {
                sessionStorage.setItem('pried', String(other.files.length));
            });
            function pry() { other.click(); }
            %1
        })").arg(when));
    int dialogs = 0;
    BrowserPage::fileDialogHook.set([&](const QString &) {
        ++dialogs;
        return QStringList();  // the user cancels the dialog nobody expected
    });
    const auto reset = qScopeGuard([] { BrowserPage::fileDialogHook.clear(); });
    window.form->show();

    window.sendButton()->click();

    QCOMPARE(evaluateInPage(*window.form, "sessionStorage.getItem('pried')"), QVariant());
    const QList<QJsonObject> records = site.records();
    const QStringList lines = window.logLines();
    const QString said = (lines + window.messages).join(" / ");
    if (outcome == Sent || (outcome == MaySend && !records.isEmpty())) {
        // The document went to our input, and only there.
        QVERIFY2(window.messages.isEmpty(), qPrintable(said));
        QCOMPARE(lines.last(), Expected::ReportByEmail);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first()["sha256"].toString().toLatin1(), sha256);
    } else {
        QVERIFY(records.isEmpty());
        QVERIFY2(!lines.contains(Expected::Sent), qPrintable(said));
        QVERIFY2(!window.messages.isEmpty() || lines.last().startsWith("err"), qPrintable(said));
    }
    qInfo("file dialogs asked for by the page: %d", dialogs);
}

int main(int argc, char **argv)
{
    // Home, temporary and runtime folders of our own, before anything reads them.
    QByteArray root = QDir::tempPath().toUtf8() + "/zirired-security-XXXXXX";
    if (!mkdtemp(root.data()))
        qFatal("cannot create the test's folder");
    g_root = QString::fromUtf8(root);
    for (const char *name : {"home", "tmp", "cache", "config", "data", "runtime"})
        QDir().mkpath(g_root + "/" + name);
    QFile::setPermissions(g_root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root + "/home");
    qputenv("TMPDIR", root + "/tmp");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");

    int status = 0;
    {
        QApplication app(argc, argv);
        TestSecurity test;
        status = QTest::qExec(&test, argc, argv);
    }
    QDir(g_root).removeRecursively();
    return status;
}

#include "tst_security.moc"
