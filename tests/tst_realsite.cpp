// Sites as they are in the wild rather than as the simulated one is by default: a
// fax form its script puts in late, an Envoyer button its script enables (or never
// does), a maintenance page in place of the console, a refusal of the password that
// moves back to the login form; and a real web server in front (nginx: TLS with a
// certificate the engine trusts, HTTP/2, gzip). Each through the command line, and
// through the window where it costs little; a fax is told sent only when the site
// holds exactly it, and a page without the way on ends the run at once, saying why.
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/WebServerFront.h"
#include "support/WindowFixture.h"
#include "core/FaxResult.h"
#include "journal/Journal.h"

#include <QElapsedTimer>

#include <memory>

namespace {

using TestAccount::Login;
using TestAccount::Password;
// As typed; the site records it without the spaces.
const QString Typed = QStringLiteral("01 23 45 67 89");
const QString Recorded = QStringLiteral("0123456789");
// Large enough that nginx passes it on in many pieces as it comes in.
constexpr int DocumentSize = 1024 * 1024 + 5;
// No row waits out a limit: each ends once its page is at rest, well before it. Every
// row ends before the limit, some within bounds of their own.
constexpr double WaitSeconds = 20;
constexpr int WaitMs = int(WaitSeconds * 1000);

using namespace Expected;

const QString Maintenance = QStringLiteral(
    "errLa page « Nubo - Maintenance » ne propose pas l'envoi de fax. Le site indique : « Votre espace abonné est en "
    "maintenance jusqu'à 6 h. Merci de votre compréhension. »");
const QString StaysDisabled =
    QStringLiteral("errLe bouton « Envoyer » du site reste désactivé : le fax n'est pas parti.");

QString siteWords(const QString &text)
{
    return QStringLiteral("err  ") + text;
}

QStringList withSite(QStringList lines, const QString &site)
{
    for (QString &line : lines)
        line.replace(QStringLiteral("SITE"), site);
    return lines;
}

QString describeRequests(const WebServerFront &front)
{
    QStringList lines;
    for (const WebServerFront::Request &request : front.requests())
        lines.append(QStringLiteral("%1 %2 %3 %4%5").arg(request.method, request.target, request.protocol)
                         .arg(request.status).arg(request.gzipped ? QStringLiteral(" gzip") : QString()));
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n") + front.errorLog();
}

// What nginx served: all of it over HTTP/2, pages compressed, and a submission only
// when a fax was to go, whole.
void verifyServedByFront(const WebServerFront &front, bool submitted)
{
    const QList<WebServerFront::Request> requests = front.requests();
    QVERIFY2(!requests.isEmpty(), qPrintable(describeRequests(front)));
    bool gzippedPage = false;
    int posts = 0;
    for (const WebServerFront::Request &request : requests) {
        QVERIFY2(request.protocol == QLatin1String("HTTP/2.0"), qPrintable(describeRequests(front)));
        gzippedPage = gzippedPage || request.gzipped;
        if (request.method == QLatin1String("POST")) {
            ++posts;
            QCOMPARE(request.target, QStringLiteral("/tel_fax.pl"));
            QCOMPARE(request.status, 200);
            QVERIFY2(request.requestLength > DocumentSize, qPrintable(describeRequests(front)));
        }
    }
    QVERIFY2(gzippedPage, qPrintable(describeRequests(front)));
    QCOMPARE(posts, submitted ? 1 : 0);
}

} // namespace

class TestRealSite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sentFromTheWindow_data() { rows(false); }
    void sentFromTheWindow();
    void sentFromTheCommandLine_data() { rows(true); }
    void sentFromTheCommandLine();

private:
    // The sites' ways, each tried from the window and from the command line; with
    // front, also those that go through nginx (the command line only: the engine of
    // this process cannot be given a trust store of its own once started).
    static void rows(bool front);

    QTemporaryDir m_home;
};

void TestRealSite::initTestCase()
{
    // Start-up registers the program with the desktop: keep that in our folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestRealSite::rows(bool front)
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<bool>("throughFront");
    QTest::addColumn<QString>("password");      // the one typed; the site's is Password
    QTest::addColumn<int>("result");            // FaxResult
    QTest::addColumn<QStringList>("lastLines");  // how the log ends; SITE stands for the site
    QTest::addColumn<bool>("errorBox");         // the window says it in an error box too
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("maxMs");             // from the login to the end; 0: the wait limit

    const auto sent = int(FaxResult::Sent);
    const auto failed = int(FaxResult::Failed);
    const QStringList maintenance{SendFailed, Maintenance};
    const QStringList disabled{SendFailed, StaysDisabled};
    const QStringList refused{LoginFailed, siteWords(SiteSays.arg(RefusalWords, RefusalTitle, "SITE/login/login.pl"))};
    const QStringList heavy{"--assets", "20", "--asset-ms", "200"};

    const auto row = [front](const char *name, const QStringList &siteOptions, bool throughFront,
                             const QString &password, int result, const QStringList &lastLines, bool errorBox,
                             int exitCode, int maxMs) {
        if (throughFront && !front)
            return;
        QTest::newRow(name) << siteOptions << throughFront << password << result << lastLines << errorBox
                            << exitCode << maxMs;
    };
    row("form put in by the site's script", {"--form-by-script"}, false, Password, sent, SuccessTail, false, 0, 0);
    row("form put in by script, through nginx", {"--form-by-script"}, true, Password, sent, SuccessTail, false, 0, 0);
    row("button enabled by the site's script", {"--send-button", "script"}, false, Password, sent, SuccessTail, false,
        0, 0);
    row("form and button both by script", {"--form-by-script", "--send-button", "script"}, false, Password, sent,
        SuccessTail, false, 0, 0);
    row("button never enabled", {"--send-button", "never"}, false, Password, failed, disabled, true, 1, 0);
    row("button never enabled, through nginx", {"--send-button", "never"}, true, Password, failed, disabled, true, 1,
        0);
    row("maintenance page after the login", {"--maintenance"}, false, Password, failed, maintenance, true, 1, 3000);
    row("maintenance page, through nginx", {"--maintenance"}, true, Password, failed, maintenance, true, 1, 3000);
    row("wrong password refused at once", {}, false, "wrong", failed, refused, false, 1, 3000);
    row("wrong password, through nginx", {}, true, "wrong", failed, refused, false, 1, 3000);
    row("refusal page that refreshes to the login form", {"--refusal-refresh", "2"}, false, "wrong", failed,
        {LoginFailed, siteWords(SiteSays.arg(RefusalWords, RefusalTitle, "SITE/"))}, false, 1, 15000);
    row("heavy pages through nginx", heavy, true, Password, sent, SuccessTail, false, 0, 0);
    // The form again, drawn by script after the answer's load: a refusal, never a fax sent.
    row("refusal whose form is drawn by the site's script", {"--form-by-script", "--max-size", "10"}, false, Password,
        int(FaxResult::Rejected),
        {Rejected, siteWords(QStringLiteral("Le document dépasse la taille maximale autorisée (10 octets)."))}, false, 1,
        0);
}

void TestRealSite::sentFromTheWindow()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(QStringList, lastLines);
    QFETCH(bool, errorBox);
    QFETCH(int, maxMs);
    SimServer site(SimServer::accountOptions(Login, Password) + siteOptions);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), WaitSeconds);
    const QString document = window.fillWithNewDocument(Login, password, Typed, DocumentSize);
    window.hideSender()->setChecked(true);
    window.form->show();

    // From the moment the login is asked for to the run's last line.
    QElapsedTimer clock;
    clock.start();
    qint64 loginAt = -1;
    qint64 lastLineAt = -1;
    connect(window.log()->model(), &QAbstractItemModel::rowsInserted, window.log(), [&] {
        if (loginAt < 0 && window.logLines().contains(Connecting))
            loginAt = clock.elapsed();
        lastLineAt = clock.elapsed();
    });
    window.sendButton()->click();
    const qint64 ms = lastLineAt - loginAt;

    const QStringList lines = window.logLines();
    lastLines = withSite(lastLines, site.address());
    QVERIFY2(loginAt >= 0, qPrintable(lines.join(QStringLiteral("\n"))));
    QVERIFY2(!lines.isEmpty() && lines.last().startsWith(lastLines.last()), qPrintable(lines.join(QStringLiteral("\n"))));
    QVERIFY2(lines.size() >= lastLines.size() && lines.mid(lines.size() - lastLines.size()) == lastLines,
             qPrintable(lines.join(QStringLiteral("\n"))));
    if (FaxResult(result) != FaxResult::Sent)
        QVERIFY2(!lines.contains(Sent), qPrintable(lines.join(QStringLiteral("\n"))));
    // The box says what the last line says, with the error icon.
    QCOMPARE(window.failureMessages.size(), errorBox ? 1 : 0);
    QCOMPARE(window.failureMessages, errorBox ? QStringList{lastLines.last().mid(3)} : QStringList());
    QCOMPARE(window.messages, window.failureMessages);
    QVERIFY2(ms < (maxMs > 0 ? maxMs : WaitMs), qPrintable(QStringLiteral("ended %1 ms after the login").arg(ms)));

    if (FaxResult(result) == FaxResult::Sent)
        verifyOneNewFax(site, 0, {Login, Recorded, true, QStringLiteral("doc.pdf"), DocumentSize, fileSha256(document)});
    else
        QCOMPARE(site.records().size(), 0);

    window.verifyOneJournalRun(FaxResult(result), lastLines.last());
}

void TestRealSite::sentFromTheCommandLine()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(bool, throughFront);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(QStringList, lastLines);
    QFETCH(int, exitCode);
    QFETCH(int, maxMs);
    SimServer site(SimServer::accountOptions(Login, Password) + siteOptions);
    QVERIFY(site.isRunning());
    std::unique_ptr<WebServerFront> front;
    QString address = site.address();
    if (throughFront) {
        // Never skipped: a machine without nginx or certutil fails here, saying so.
        front = std::make_unique<WebServerFront>(site);
        QVERIFY2(front->isRunning(), qPrintable(front->errorString()));
        address = front->address();
    }
    Installation installation(settingsText(address, WaitSeconds, {"Login=" + Login, storedPassword(password)}));
    if (front)
        installation.extraEnvironment = front->environment();
    const QString document = installation.newDocument(DocumentSize);

    QStringList printedLines;
    for (const QString &line : withSite(lastLines, address))
        printedLines.append(printed(line));

    const std::unique_ptr<RunningProgram> program = installation.start({"--send", "--hide-sender", "--to", Typed, document});
    program->closeInput();
    // From the moment the login is asked for to the run's last line, without the
    // engine's shutdown after it.
    const bool loggingIn = program->waitForError(printed(Connecting));
    QElapsedTimer clock;
    clock.start();
    program->waitForError(printedLines.last());
    const qint64 ms = clock.elapsed();
    const Run run = program->finish();

    QVERIFY2(loggingIn, qPrintable(run.describe()));
    QVERIFY2(run.finished, qPrintable(run.describe()));
    const QStringList lines = run.errLines();
    QVERIFY2(!lines.isEmpty() && lines.last().startsWith(printedLines.last()), qPrintable(run.describe()));
    QVERIFY2(lines.size() >= printedLines.size() && lines.mid(lines.size() - printedLines.size()) == printedLines,
             qPrintable(run.describe() + (front ? describeRequests(*front) : QString())));
    QCOMPARE(run.exitCode, exitCode);
    if (FaxResult(result) != FaxResult::Sent)
        QVERIFY2(!lines.contains(printed(Sent)), qPrintable(run.describe()));
    QVERIFY2(ms < (maxMs > 0 ? maxMs : WaitMs), qPrintable(QStringLiteral("ended %1 ms after the login").arg(ms)));

    if (FaxResult(result) == FaxResult::Sent)
        verifyOneNewFax(site, 0, {Login, Recorded, true, QStringLiteral("doc.pdf"), DocumentSize, fileSha256(document)});
    else
        QCOMPARE(site.records().size(), 0);
    if (front) {
        const bool submitted = FaxResult(result) == FaxResult::Sent;
        verifyServedByFront(*front, submitted);
        if (QTest::currentTestFailed())
            return;
    }

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe()));
    QCOMPARE(listing.rows.size(), 1);
    QCOMPARE(listing.rows.first()["outcome"].toString(), faxResultName(FaxResult(result)));
    if (FaxResult(result) != FaxResult::Sent) {
        const QString message = listing.rows.first()["last_status"].toString();
        QVERIFY2(message.contains(printedLines.last().section(QStringLiteral("error: "), 1).trimmed()),
                 qPrintable(message));
    }
}

QTEST_MAIN(TestRealSite)
#include "tst_realsite.moc"
