// The program's windows closed as a user closes them, on an X server of the test's
// own with a window manager, by keys: every mode ends as soon as its last window
// closes, and takes the engine's helper processes with it; the main window's own
// windows and boxes close without ending it. Where no window can open, the program
// says so in French and exits 2 before Qt would abort.
#include "support/Installation.h"
#include "support/SettingsText.h"
#include "journal/Journal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Nothing here sends: a site nobody answers at.
const QString NoSite = QStringLiteral("http://127.0.0.1:9");

const QString MainTitle = QStringLiteral("Envoi de fax Nubo");
const QString HistoryTitle = QStringLiteral("Historique des envois");
const QString AddressBookTitle = QStringLiteral("Carnet d'adresses");

// The engine's start, on a machine busy with the other suites.
constexpr int StartLimitMs = 60000;
// How soon the program ends once its last window has closed.
constexpr int EndLimitMs = 1000;
// How long a window that must stay open is watched after another one closed.
constexpr int StaysOpenMs = 1500;

const QStringList NoDisplayLines{
    QStringLiteral("zirired: aucun affichage graphique trouvé (DISPLAY, WAYLAND_DISPLAY) : "
                   "la fenêtre ne peut pas s'ouvrir"),
    QStringLiteral("Sans fenêtre, envoyez avec « zirired --send » : voir « zirired --help »."),
};

// A private X server, on a display number it picked free, and a window manager on
// it: Alt+F4 is the manager's, and it gives the focus to the window activated.
class PrivateDisplay {
public:
    // Empty when it runs; otherwise why not.
    QString start()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (server.isEmpty() || manager.isEmpty() || m_xdotool.isEmpty())
            return QStringLiteral("Xvfb, openbox and xdotool are needed to close the windows as a user does "
                                  "(scripts/install-deps test installs them)");
        m_server.setProgram(server);
        m_server.setArguments({"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        QElapsedTimer clock;
        clock.start();
        while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            m_server.waitForReadyRead(500);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return QStringLiteral("Xvfb gave no display number: ") + m_server.errorString();
        m_name = QLatin1Char(':') + QString::fromLatin1(number);

        m_manager.setProgram(manager);
        m_manager.setArguments({"--sm-disable"});
        m_manager.setProcessEnvironment(environment());
        m_manager.setStandardOutputFile(QProcess::nullDevice());
        m_manager.setStandardErrorFile(QProcess::nullDevice());
        m_manager.start();
        // Up once it says how many desktops there are.
        while (!xdotool({"get_num_desktops"}) && clock.elapsed() < 20000)
            QThread::msleep(100);
        if (!xdotool({"get_num_desktops"}))
            return QStringLiteral("openbox did not start on ") + m_name;
        return QString();
    }

    ~PrivateDisplay()
    {
        for (QProcess *process : {&m_manager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    QString name() const { return m_name; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    // xdotool's standard output, or nothing when it failed or did not end in time.
    std::optional<QString> xdotool(const QStringList &arguments, int limitMs = 10000) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(m_xdotool, arguments);
        if (!process.waitForFinished(limitMs)) {
            process.kill();
            process.waitForFinished(5000);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_xdotool;
    QString m_name;
};

// The processes below pid (children, theirs...) whose command line names the engine's helper.
QList<qint64> engineHelpersOf(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid...: the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), child);
    }
    QList<qint64> helpers;
    QList<qint64> below = children.values(pid);
    while (!below.isEmpty()) {
        const qint64 process = below.takeFirst();
        below += children.values(process);
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains("QtWebEngineProcess"))
            helpers.append(process);
    }
    return helpers;
}

// Those of helpers still running: a zombie has no command line left.
QList<qint64> stillRunning(const QList<qint64> &helpers)
{
    QList<qint64> running;
    for (const qint64 helper : helpers) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(helper));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains("QtWebEngineProcess"))
            running.append(helper);
    }
    return running;
}

// text matched as it is by xdotool's POSIX extended expressions, where a backslash
// before an ordinary character (\' in glibc) may mean something.
QString extendedRegexFor(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString describe(const QList<qint64> &pids)
{
    QStringList numbers;
    for (const qint64 pid : pids)
        numbers.append(QString::number(pid));
    return numbers.join(QLatin1Char(' '));
}

} // namespace

class TestWindowModes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void endsWhenItsWindowCloses_data();
    void endsWhenItsWindowCloses();
    void mainWindowOutlivesItsOwnWindows_data();
    void mainWindowOutlivesItsOwnWindows();
    void boxClosedLeavesItsWindowOpen_data();
    void boxClosedLeavesItsWindowOpen();
    void resendFromTheHistoryAloneKeepsBothOpen();
    void saysWhyNoWindowOpens_data();
    void saysWhyNoWindowOpens();

private:
    // A copy of the program, started with arguments on the private display, whose
    // first window is up and whose engine helpers have started.
    struct Started {
        std::unique_ptr<Installation> installation;
        std::unique_ptr<RunningProgram> program;
        QList<qint64> helpers;
    };
    std::optional<Started> startOnDisplay(const QStringList &arguments, const QString &firstWindow,
                                          const std::function<void(Installation &)> &prepare = {});
    // The window titled so, of the program, found visible within limitMs: its id.
    QString window(RunningProgram &program, const QString &title, int limitMs = 10000) const;
    // Activates the program's window titled so, and types keys (xdotool's names) in it.
    bool press(RunningProgram &program, const QString &title, const QString &keys) const;
    // Ends the program's last window with keys, and checks that the program and its
    // engine helpers end within EndLimitMs.
    void verifyEndsOn(Started &started, const QString &title, const QString &keys) const;
    // Checks that the program still runs, with its window titled so, after a while.
    void verifyStillOpen(Started &started, const QString &title) const;

    std::unique_ptr<PrivateDisplay> m_display;
    QString m_displayError;
};

void TestWindowModes::initTestCase()
{
    m_display = std::make_unique<PrivateDisplay>();
    m_displayError = m_display->start();
}

void TestWindowModes::cleanupTestCase()
{
    m_display.reset();
}

std::optional<TestWindowModes::Started> TestWindowModes::startOnDisplay(
    const QStringList &arguments, const QString &firstWindow, const std::function<void(Installation &)> &prepare)
{
    Started started;
    started.installation = std::make_unique<Installation>(settingsText(NoSite, 20));
    started.installation->extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    started.installation->extraEnvironment.insert(QStringLiteral("DISPLAY"), m_display->name());
    if (prepare)
        prepare(*started.installation);
    if (QTest::currentTestFailed())
        return std::nullopt;
    started.program = started.installation->start(arguments);
    if (window(*started.program, firstWindow, StartLimitMs).isEmpty()) {
        qWarning("%s", qPrintable(started.program->finish(0).describe()));
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    while (started.helpers.isEmpty() && clock.elapsed() < StartLimitMs) {
        QTest::qWait(100);
        started.helpers = engineHelpersOf(started.program->processId());
    }
    if (started.helpers.isEmpty()) {
        qWarning("no engine helper below the program");
        return std::nullopt;
    }
    return started;
}

QString TestWindowModes::window(RunningProgram &program, const QString &title, int limitMs) const
{
    const QStringList search{"search", "--all", "--onlyvisible", "--pid", QString::number(program.processId()), "--name",
                             QLatin1Char('^') + extendedRegexFor(title) + QLatin1Char('$')};
    QElapsedTimer clock;
    clock.start();
    do {
        if (const auto found = m_display->xdotool(search); found && !found->isEmpty())
            return found->split(QLatin1Char('\n')).constFirst();
        QTest::qWait(100);
    } while (clock.elapsed() < limitMs && program.process().state() == QProcess::Running);
    return QString();
}

bool TestWindowModes::press(RunningProgram &program, const QString &title, const QString &keys) const
{
    const QString id = window(program, title);
    return !id.isEmpty() && m_display->xdotool({"windowactivate", "--sync", id})
        && m_display->xdotool({"key", "--clearmodifiers", keys});
}

void TestWindowModes::verifyEndsOn(Started &started, const QString &title, const QString &keys) const
{
    QVERIFY2(press(*started.program, title, keys), qPrintable(title));
    QElapsedTimer clock;
    clock.start();
    const Run run = started.program->finish(EndLimitMs);
    QVERIFY2(run.finished, qPrintable(QStringLiteral("still running %1 ms after %2 closed its last window (%3)")
                                          .arg(clock.elapsed())
                                          .arg(keys, title)));
    QCOMPARE(run.exitCode, 0);
    // The helpers see their parent go: they follow it at once.
    QList<qint64> left = stillRunning(started.helpers);
    while (!left.isEmpty() && clock.elapsed() < EndLimitMs) {
        QTest::qWait(20);
        left = stillRunning(left);
    }
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("engine helpers left running: ") + describe(left)));
}

void TestWindowModes::verifyStillOpen(Started &started, const QString &title) const
{
    QTest::qWait(StaysOpenMs);
    QCOMPARE(started.program->process().state(), QProcess::Running);
    QVERIFY2(!window(*started.program, title, 0).isEmpty(), qPrintable(title + QStringLiteral(" no longer shown")));
}

void TestWindowModes::endsWhenItsWindowCloses_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("keys");
    QTest::newRow("history, Esc") << "--history" << HistoryTitle << "Escape";
    QTest::newRow("history, « Fermer »") << "--history" << HistoryTitle << "alt+f";
    QTest::newRow("history, Alt+F4") << "--history" << HistoryTitle << "alt+F4";
    QTest::newRow("address book, Esc") << "--address-book" << AddressBookTitle << "Escape";
    QTest::newRow("address book, « Fermer »") << "--address-book" << AddressBookTitle << "alt+f";
    QTest::newRow("address book, Alt+F4") << "--address-book" << AddressBookTitle << "alt+F4";
    QTest::newRow("main window, Esc") << QString() << MainTitle << "Escape";
    QTest::newRow("main window, Alt+F4") << QString() << MainTitle << "alt+F4";
}

void TestWindowModes::endsWhenItsWindowCloses()
{
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QString, keys);
    if (!m_displayError.isEmpty())
        QFAIL(qPrintable(m_displayError));
    auto started = startOnDisplay(mode.isEmpty() ? QStringList() : QStringList{mode}, title);
    QVERIFY(started);
    // Opened alone, the window of the launcher's action: the main window stays hidden.
    if (!mode.isEmpty())
        QVERIFY(window(*started->program, MainTitle, 0).isEmpty());
    verifyEndsOn(*started, title, keys);
}

void TestWindowModes::mainWindowOutlivesItsOwnWindows_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("closing");
    QTest::newRow("history by Ctrl+H, Esc") << "ctrl+h" << HistoryTitle << "Escape";
    QTest::newRow("history by Ctrl+H, Alt+F4") << "ctrl+h" << HistoryTitle << "alt+F4";
    QTest::newRow("address book by Ctrl+K, « Fermer »") << "ctrl+k" << AddressBookTitle << "alt+f";
}

void TestWindowModes::mainWindowOutlivesItsOwnWindows()
{
    QFETCH(QString, opening);
    QFETCH(QString, title);
    QFETCH(QString, closing);
    if (!m_displayError.isEmpty())
        QFAIL(qPrintable(m_displayError));
    auto started = startOnDisplay({}, MainTitle);
    QVERIFY(started);
    QVERIFY(press(*started->program, MainTitle, opening));
    QVERIFY(press(*started->program, title, closing));
    verifyStillOpen(*started, MainTitle);
    if (QTest::currentTestFailed())
        return;

    // Opened again, and left open: the main window takes it along as it closes.
    QVERIFY(press(*started->program, MainTitle, opening));
    QVERIFY(!window(*started->program, title).isEmpty());
    verifyEndsOn(*started, MainTitle, QStringLiteral("alt+F4"));
}

void TestWindowModes::boxClosedLeavesItsWindowOpen_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("closing");
    QTest::newRow("new contact, Esc") << "Insert" << "Nouveau contact" << "Escape";
    QTest::newRow("new contact, Alt+F4") << "Insert" << "Nouveau contact" << "alt+F4";
    QTest::newRow("removal asked, Esc") << "Delete" << "Supprimer le contact" << "Escape";
    QTest::newRow("removal asked, Alt+F4") << "Delete" << "Supprimer le contact" << "alt+F4";
}

void TestWindowModes::boxClosedLeavesItsWindowOpen()
{
    QFETCH(QString, opening);
    QFETCH(QString, box);
    QFETCH(QString, closing);
    if (!m_displayError.isEmpty())
        QFAIL(qPrintable(m_displayError));
    auto started = startOnDisplay({"--address-book"}, AddressBookTitle, [](Installation &installation) {
        Journal journal(installation.journalPath());
        QVERIFY(journal.addContact(Contact{0, QStringLiteral("Étude Dupont"), QStringLiteral("0123456789"), QString()}));
    });
    QVERIFY(started);
    // The contact selected for Delete.
    QVERIFY(press(*started->program, AddressBookTitle, QStringLiteral("Down")));
    QVERIFY(press(*started->program, AddressBookTitle, opening));
    QVERIFY(press(*started->program, box, closing));
    verifyStillOpen(*started, AddressBookTitle);
    if (QTest::currentTestFailed())
        return;
    verifyEndsOn(*started, AddressBookTitle, QStringLiteral("Escape"));
}

void TestWindowModes::resendFromTheHistoryAloneKeepsBothOpen()
{
    if (!m_displayError.isEmpty())
        QFAIL(qPrintable(m_displayError));
    auto started = startOnDisplay({"--history"}, HistoryTitle, [](Installation &installation) {
        JournalEntry entry;
        entry.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        entry.recipientTyped = QStringLiteral("0123456789");
        entry.recipientSent = entry.recipientTyped;
        entry.documentPath = installation.newDocument(1000);
        entry.documentName = QStringLiteral("doc.pdf");
        Journal journal(installation.journalPath());
        const auto id = journal.begin(entry);
        QVERIFY(id);
        QVERIFY(journal.finish(*id, FaxResult::Sent, QStringLiteral("Fax envoyé."), entry.startedAt.addSecs(20), 20000));
    });
    QVERIFY(started);
    QVERIFY(window(*started->program, MainTitle, 0).isEmpty());
    // « Renvoyer… » on the run: the main window comes, filled in.
    QVERIFY(press(*started->program, HistoryTitle, QStringLiteral("ctrl+r")));
    QVERIFY(!window(*started->program, MainTitle).isEmpty());
    QVERIFY(press(*started->program, HistoryTitle, QStringLiteral("Escape")));
    verifyStillOpen(*started, MainTitle);
    if (QTest::currentTestFailed())
        return;
    verifyEndsOn(*started, MainTitle, QStringLiteral("alt+F4"));
}

void TestWindowModes::saysWhyNoWindowOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withoutDisplay");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("lines");
    const QStringList misspelt{QStringLiteral("zirired: option inconnue : --histroy"),
                               QStringLiteral("Essayez « zirired --help ».")};
    QTest::newRow("main window") << QStringList{} << true << QString() << NoDisplayLines;
    QTest::newRow("main window with a document") << QStringList{"report.pdf"} << true << QString() << NoDisplayLines;
    QTest::newRow("--history") << QStringList{"--history"} << true << QString() << NoDisplayLines;
    QTest::newRow("--address-book") << QStringList{"--address-book"} << true << QString() << NoDisplayLines;
    QTest::newRow("xcb named, no DISPLAY") << QStringList{"--history"} << true << "xcb" << NoDisplayLines;
    QTest::newRow("wayland then xcb named, neither display")
        << QStringList{} << true << "wayland;xcb" << NoDisplayLines;
    QTest::newRow("misspelt option") << QStringList{"--histroy"} << true << QString() << misspelt;
    QTest::newRow("misspelt option with a value") << QStringList{"--histroy=1"} << true << QString() << misspelt;
    QTest::newRow("misspelt option, with a display") << QStringList{"--histroy"} << false << QString() << misspelt;
}

void TestWindowModes::saysWhyNoWindowOpens()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withoutDisplay);
    QFETCH(QString, platform);
    QFETCH(QStringList, lines);
    Installation installation(settingsText(NoSite, 20));
    installation.withoutDisplay = withoutDisplay;
    if (!platform.isEmpty())
        installation.extraEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

    const Run run = installation.run(arguments);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(!run.err.contains(QLatin1String("Reinstalling")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("qt.qpa")), qPrintable(run.err));
    QCOMPARE(run.errLines(), lines);
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestWindowModes)
#include "tst_windowmodes.moc"
