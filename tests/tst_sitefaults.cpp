// The real window against a site that goes wrong at each stage of a send: every
// run must end, say what went wrong without the password, never claim a fax the
// site did not take, and leave the window able to send again.
#include "support/SettingsText.h"
#include "support/SimServer.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "browser/BrowserHost.h"
#include "fax/FaxSubmission.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

const QString Login = QStringLiteral("0123456789");
// Reserved characters: a password leaking through an address would show.
const QString Password = QStringLiteral("p&ss #=é");
const QString Fax = QStringLiteral("+33 1 23 45 67 89");
const QString Recipient = QStringLiteral("0123456789");

using namespace Expected;

constexpr int DocumentSize = 30 * 1024 + 7;
// Far above any wait of these runs: a run still going then is a hang.
constexpr int HangBoundMs = 60000;

// How a failure reaches the user.
enum class Report {
    LoginLines, // the two lines of a failed connection, the second with the text
    MessageBox, // the default report, in an error box, whose words also end the log
    SendFailed, // the last line "Erreur lors de l'envoi du fax..."
    Uncertain,  // the document went without an answer: why, then "perhaps sent", also in an error box
};

// One click on Send: how long it took, whether it ended by itself, and what
// it showed (the log keeps the lines of earlier runs).
struct Run {
    qint64 ms = 0;
    bool ended = false;
    QStringList lines;
    QStringList messages;
};

// Clicks Send; a run that goes past the bound is ended by closing the window.
Run clickSend(WindowFixture &window, int boundMs = HangBoundMs)
{
    const int linesBefore = window.log()->count();
    const int messagesBefore = int(window.messages.size());
    bool stopped = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, window.form.get(), [&] {
        stopped = true;
        window.form->close();
    });
    watchdog.start(boundMs);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);
    return {clock.elapsed(), !stopped, window.logLines().mid(linesBefore), window.messages.mid(messagesBefore)};
}



// The password, raw or as it travels in the login address, nowhere the user reads.
void verifyNoPassword(const Run &run)
{
    const QStringList shown = run.lines + run.messages;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(Password));
    for (const QString &text : shown) {
        QVERIFY2(!text.contains(Password), qPrintable(text));
        QVERIFY2(!text.contains(encoded, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("pass="), Qt::CaseInsensitive), qPrintable(text));
    }
}

// The site's one new fax is this run's.
void verifyNewFax(const SimServer &site, qsizetype before, const QByteArray &sha256, bool hideSender)
{
    verifyOneNewFax(site, before, {Login, Recipient, hideSender, {}, DocumentSize, sha256});
}

// The failure as the user sees it: pattern is matched against the whole text,
// SITE standing for the site's address.
void verifyFailure(const WindowFixture &window, const Run &run, const QString &site, Report report,
                   const QString &pattern, const QString &lineBefore)
{
    const QRegularExpression expected(
        QLatin1Char('^') + QString(pattern).replace(QStringLiteral("SITE"), QRegularExpression::escape(site))
        + QLatin1Char('$'));
    QVERIFY(expected.isValid());
    // The upload's line that a slow answer adds comes right after Sending.
    const QStringList lines = withoutUploadLine(run.lines);
    const QStringList &messages = run.messages;
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), Connecting);
    for (const QString &success : SuccessTail)
        QVERIFY2(!lines.contains(success), qPrintable(lines.join(" | ")));
    switch (report) {
    case Report::LoginLines:
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" / ")));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1), LoginFailed);
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("err  ")), qPrintable(lines.at(2)));
        QVERIFY2(expected.match(lines.at(2).mid(5)).hasMatch(), qPrintable(lines.at(2)));
        break;
    case Report::MessageBox:
        QCOMPARE(messages.size(), 1);
        // The error icon, not the information one.
        QCOMPARE(window.failureMessages.mid(window.failureMessages.size() - messages.size()), messages);
        QVERIFY2(expected.match(messages.first()).hasMatch(), qPrintable(messages.first()));
        QVERIFY2(!lines.contains(LoginFailed), qPrintable(lines.join(" | ")));
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.last(), QStringLiteral("err") + messages.first());
        if (lineBefore.isEmpty())
            QVERIFY2(lines.at(lines.size() - 2).startsWith(QLatin1String("cmd")), qPrintable(lines.join(" | ")));
        else
            QCOMPARE(lines.at(lines.size() - 2), lineBefore);
        break;
    case Report::Uncertain:
        QCOMPARE(messages, QStringList{Uncertain.mid(3)});
        QCOMPARE(window.failureMessages.mid(window.failureMessages.size() - 1), messages);
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.last(), Uncertain);
        QVERIFY2(expected.match(lines.at(lines.size() - 2).mid(3)).hasMatch(), qPrintable(lines.join(" | ")));
        QCOMPARE(lines.at(lines.size() - 3), lineBefore);
        break;
    case Report::SendFailed:
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" / ")));
        QCOMPARE(lines.last(), SendFailed);
        break;
    }
}

// Another send from the same window, on a site served normally: the fax goes,
// once, with exactly the new document.
void verifySecondSendWorks(WindowFixture &window, const SimServer &site, const QString &address)
{
    const int recordsBefore = int(site.records().size());
    QVERIFY(writeSettingsFile(window.settingsPath(), address, 20));
    const QString document = window.fillWithNewDocument(Login, Password, Fax, DocumentSize);
    const QByteArray sha256 = fileSha256(document);
    window.hideSender()->setChecked(false);

    const Run run = clickSend(window);

    QVERIFY2(run.ended, "the second send did not end");
    QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(" / ")));
    QVERIFY2(run.lines.size() >= 2 && run.lines.mid(run.lines.size() - 2) == SuccessTail,
             qPrintable(run.lines.join(" | ")));
    QVERIFY(window.sendButton()->isEnabled());
    verifyNewFax(site, recordsBefore, sha256, false);
    if (QTest::currentTestFailed())
        return;
    verifyNoPassword(run);
}

} // namespace

class TestSiteFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void faultAtAStage_data();
    void faultAtAStage();
    void slowSiteSucceeds();
    void largeDocumentOnASlowLineIsSent();
    void uploadPastItsTimeIsAbandoned();
    void pageProcessDeath_data();
    void pageProcessDeath();
    void unreachableSite_data();
    void unreachableSite();
    void faultTimesCountsRequests();

private:
    QTemporaryDir m_home;
};

void TestSiteFaults::initTestCase()
{
    // Start-up registers the program with the desktop: keep that in our folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestSiteFaults::faultAtAStage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<double>("waitSeconds");
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("lineBefore");
    QTest::addColumn<int>("records");

    // Faults that end the wait at once get a limit they must not reach; those
    // that end at the limit, a short one.
    const double AtOnce = 15;
    const double AtTheLimit = 3;
    const auto login = int(Report::LoginLines);
    const auto box = int(Report::MessageBox);
    const auto uncertain = int(Report::Uncertain);
    const QString network = QStringLiteral("Impossible de charger la page SITE/%1 : .+ \\(erreur %2\\)");
    const QString status =
        advisedPattern(SiteError, QStringLiteral("Le site a renvoyé l'erreur HTTP 500 pour la page SITE/%1"));
    const QString timeout = QStringLiteral("Délai dépassé en attendant la page %1");
    // The login page that does not come in time: the site is as good as unreachable.
    const QString loginTimeout = advisedPattern(SiteUnreachable, timeout.arg("console\\.pl"));
    // Net error codes of the engine.
    const QString contentLengthMismatch = QStringLiteral("-354");
    const QString tooManyRedirects = QStringLiteral("-310");

    // The login's answer lands on the console: both are waited for by the connection.
    QTest::newRow("login: cut") << "cut@login" << AtOnce << login
                                << network.arg("login/login.pl", contentLengthMismatch) << QString() << 0;
    QTest::newRow("login: http500") << "http500@login" << AtOnce << login << status.arg("login/login.pl")
                                    << QString() << 0;
    QTest::newRow("login: redirect-loop") << "redirect-loop@login" << AtOnce << login
                                          << network.arg("login/login.pl", tooManyRedirects) << QString() << 0;
    QTest::newRow("login: hang") << "hang@login" << AtTheLimit << login << loginTimeout
                                 << QString() << 0;
    QTest::newRow("console: cut") << "cut@console" << AtOnce << login
                                  << network.arg("console.pl", contentLengthMismatch) << QString() << 0;
    QTest::newRow("console: http500") << "http500@console" << AtOnce << login << status.arg("console.pl")
                                      << QString() << 0;
    QTest::newRow("console: redirect-loop") << "redirect-loop@console" << AtOnce << login
                                            << network.arg("console.pl", tooManyRedirects) << QString() << 0;
    QTest::newRow("console: hang") << "hang@console" << AtTheLimit << login << loginTimeout
                                   << QString() << 0;

    // Later stages: the default report.
    // A page is read once parsed: the engine tells the failure of its load during its
    // wait, or when the next stage's lookup finds nothing there (any stage line before).
    QTest::newRow("telephone: cut") << "cut@telephone" << AtOnce << box
                                    << network.arg("console.pl", contentLengthMismatch) << QString() << 0;
    QTest::newRow("telephone: http500") << "http500@telephone" << AtOnce << box << status.arg("console.pl")
                                        << QString() << 0;
    QTest::newRow("telephone: redirect-loop") << "redirect-loop@telephone" << AtOnce << box
                                              << network.arg("console.pl", tooManyRedirects) << Reaching << 0;
    QTest::newRow("telephone: hang") << "hang@telephone" << AtTheLimit << box
                                     << timeout.arg("sommaire=telephone") << Reaching << 0;
    QTest::newRow("faxform: cut") << "cut@faxform" << AtOnce << box
                                  << network.arg("tel_fax.pl", contentLengthMismatch) << Sending << 0;
    QTest::newRow("faxform: http500") << "http500@faxform" << AtOnce << box << status.arg("tel_fax.pl")
                                      << Sending << 0;
    QTest::newRow("faxform: redirect-loop") << "redirect-loop@faxform" << AtOnce << box
                                            << network.arg("tel_fax.pl", tooManyRedirects) << Sending << 0;
    QTest::newRow("faxform: hang") << "hang@faxform" << AtTheLimit << box << timeout.arg("tel_fax.pl")
                                   << Sending << 0;
    // The site took this fax before the connection dropped: recorded, yet not
    // reported as sent, since the program cannot know; nor as failed, which would
    // have it sent again.
    QTest::newRow("submit: cut") << "cut@submit" << AtOnce << uncertain
                                 << network.arg("tel_fax.pl", contentLengthMismatch) << Sending << 1;
    // An error status is the site's own answer: it did not take the fax.
    QTest::newRow("submit: http500") << "http500@submit" << AtOnce << box << status.arg("tel_fax.pl")
                                     << Sending << 0;
    // The site answered, with redirects only: whether it kept the fax, nobody knows.
    QTest::newRow("submit: redirect-loop") << "redirect-loop@submit" << AtOnce << uncertain
                                           << network.arg("tel_fax.pl", tooManyRedirects) << Sending << 0;
    QTest::newRow("submit: hang") << "hang@submit" << AtTheLimit << uncertain << timeout.arg("tel_fax.pl")
                                  << Sending << 0;

    // An element the program acts on is missing from its page: said at once, once the
    // page is at rest, with what the page lacks and what it says.
    const QString noFax = QStringLiteral("La page « %1 » ne propose pas l'envoi de fax\\. Le site indique : « .+ »");
    const QString noField = QStringLiteral("La page « Envoyer un fax - Nubo » n'a pas le formulaire de fax attendu : "
                                           "il y manque le champ « %1 »\\. Le site indique : « Envoyer un fax »");
    const std::pair<const char *, QString> missing[] = {
        {"telephone-link", noFax.arg("Console - Nubo")},
        {"fax-link", noFax.arg("Téléphone - Nubo")},
        {"destinataire", noField.arg("destinataire")},
        {"masque", noField.arg("masque")},
        {"email_ack", noField.arg("email_ack")},
        {"document", noField.arg("document")},
        {"envoyer", QStringLiteral("La page « Envoyer un fax - Nubo » n'a pas le bouton « Envoyer » du formulaire de "
                                   "fax\\. Le site indique : « Envoyer un fax »")},
    };
    for (const auto &[element, explained] : missing) {
        QTest::newRow(qPrintable(QStringLiteral("missing %1").arg(QLatin1String(element))))
            << QStringLiteral("missing@%1").arg(QLatin1String(element)) << AtOnce << box << explained
            << SendFailed << 0;
    }
}

void TestSiteFaults::faultAtAStage()
{
    QFETCH(QString, fault);
    QFETCH(double, waitSeconds);
    QFETCH(int, report);
    QFETCH(QString, pattern);
    QFETCH(QString, lineBefore);
    QFETCH(int, records);
    SimServer site({"--login", Login, "--password", Password, "--fault", fault});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), waitSeconds);
    const QString document = window.fillWithNewDocument(Login, Password, Fax, DocumentSize);
    const QByteArray sha256 = fileSha256(document);
    window.hideSender()->setChecked(true);
    window.form->show();

    const Run run = clickSend(window);

    QVERIFY2(run.ended, "the run did not end");
    const qint64 limitMs = qint64(waitSeconds * 1000);
    if (waitSeconds < 10) {
        QVERIFY2(run.ms >= limitMs - 100, qPrintable(QStringLiteral("ended after %1 ms, before its limit").arg(run.ms)));
        // A small document adds a second at most to the wait for the site's answer.
        QVERIFY2(run.ms < limitMs + 5000, qPrintable(QStringLiteral("ended after %1 ms, long after its limit").arg(run.ms)));
    } else {
        QVERIFY2(run.ms < limitMs - 5000, qPrintable(QStringLiteral("ended after %1 ms, not at once").arg(run.ms)));
    }
    verifyFailure(window, run, site.address(), Report(report), pattern, lineBefore);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(window.sendButton()->isEnabled());
    if (records == 1)
        verifyNewFax(site, 0, sha256, true);
    else
        QCOMPARE(site.records().size(), records);
    verifyNoPassword(run);
    if (QTest::currentTestFailed())
        return;

    verifySecondSendWorks(window, site, site.address());
}

void TestSiteFaults::slowSiteSucceeds()
{
    SimServer site({"--login", Login, "--password", Password, "--delay", "2000"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    const QString document = window.fillWithNewDocument(Login, Password, Fax, DocumentSize);
    const QByteArray sha256 = fileSha256(document);
    window.hideSender()->setChecked(true);
    window.form->show();

    const Run run = clickSend(window);

    QVERIFY2(run.ended, "the run did not end");
    QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(" / ")));
    QVERIFY2(run.lines.size() >= 2 && run.lines.mid(run.lines.size() - 2) == SuccessTail,
             qPrintable(run.lines.join(" | ")));
    QVERIFY(window.sendButton()->isEnabled());
    verifyNewFax(site, 0, sha256, true);
    if (QTest::currentTestFailed())
        return;
    verifyNoPassword(run);
}

void TestSiteFaults::largeDocumentOnASlowLineIsSent()
{
    // The site takes the document in at the slowest rate the program allows for: its
    // upload lasts three times the wait limit, and still goes.
    const qint64 rate = FaxSubmission::DefaultSlowUploadRate;
    const double waitSeconds = 2;
    const int size = int(3 * waitSeconds * rate);
    SimServer site({"--login", Login, "--password", Password, "--upload-rate", QString::number(rate)});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), waitSeconds);
    const QString document = window.fillWithNewDocument(Login, Password, Fax, size);
    const QByteArray sha256 = fileSha256(document);
    window.hideSender()->setChecked(true);
    window.form->show();

    const Run run = clickSend(window);

    qInfo("%d bytes at %lld bytes a second, wait limit %g s: the run took %lld ms", size, rate, waitSeconds, run.ms);
    QVERIFY2(run.ended, "the run did not end");
    QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(" / ")));
    QVERIFY2(run.lines.size() >= 2 && run.lines.mid(run.lines.size() - 2) == SuccessTail,
             qPrintable(run.lines.join(" | ")));
    QVERIFY2(run.ms >= 3 * waitSeconds * 1000, "the site did not take the document in slowly");
    verifyOneNewFax(site, 0, {Login, Recipient, true, {}, size, sha256});
    if (QTest::currentTestFailed())
        return;
    verifyNoPassword(run);
}

void TestSiteFaults::uploadPastItsTimeIsAbandoned()
{
    // The site takes the document in ten times slower than the program allows for: the
    // run ends when the upload's time has passed, and the site never gets the fax.
    //
    // What the browser wrote and the site has not read yet stays with the system, up to
    // tcp_wmem's largest send buffer (4 MB by default, all of it on the loopback), and
    // still reaches the site once the browser closed the connection. So the document
    // is far larger than that and what the site reads in the upload's time together,
    // even for a run that ends late (read or held: about 9 MB at the time's end, 16 MB
    // 4 s after it, of 20 MB). Both rates are high so that the wait for the site to
    // have read the whole document stays short.
    const double waitSeconds = 2;
    const int size = 20 * 1000 * 1000;
    const int siteRate = 1600 * 1000;
    const qint64 allowedRate = 10 * siteRate;
    const qint64 budgetMs = qint64(waitSeconds * 1000) + qint64(size) * 1000 / allowedRate;
    SimServer site({"--login", Login, "--password", Password, "--upload-rate", QString::number(siteRate)});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), waitSeconds);
    auto *submission = window.form->findChild<FaxSubmission *>();
    QVERIFY(submission);
    submission->setSlowUploadRate(allowedRate);
    window.fillWithNewDocument(Login, Password, Fax, size);
    window.form->show();

    // The fax form's load, then the submission's.
    QElapsedTimer sinceSubmission;
    bool sending = false;
    int loadsToGo = 2;
    const QMetaObject::Connection onLine = connect(window.form.get(), &MainWindow::statusPosted, window.form.get(),
                                                   [&](const StatusLine &line) {
        sending = sending || line.prefixed() == Sending;
    });
    const QMetaObject::Connection onLoad = connect(window.form->browser()->page(), &QWebEnginePage::loadStarted,
                                                   window.form.get(), [&] {
        if (sending && loadsToGo > 0 && --loadsToGo == 0)
            sinceSubmission.start();
    });

    const Run run = clickSend(window);
    const qint64 waitedMs = sinceSubmission.isValid() ? sinceSubmission.elapsed() : -1;
    disconnect(onLine);
    disconnect(onLoad);

    qInfo("upload abandoned %lld ms after the submission, its time %lld ms", waitedMs, budgetMs);
    QVERIFY2(run.ended, "the run did not end");
    QVERIFY2(waitedMs >= budgetMs - 200 && waitedMs < budgetMs + 4000,
             qPrintable(QStringLiteral("the wait for the answer lasted %1 ms, not about %2").arg(waitedMs).arg(budgetMs)));
    verifyFailure(window, run, site.address(), Report::Uncertain,
                  QStringLiteral("Délai dépassé en attendant la page tel_fax.pl"), Sending);
    if (QTest::currentTestFailed())
        return;
    verifyNoPassword(run);
    // Until well after the site would have read the whole document.
    QTest::qWait(int(qint64(size) * 1000 / siteRate - sinceSubmission.elapsed() + 3000));
    QVERIFY2(site.records().isEmpty(), "the site got the fax after the run said it failed");

    verifySecondSendWorks(window, site, site.address());
}

void TestSiteFaults::pageProcessDeath_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QString>("armedBy");  // the status line that arms the kill
    QTest::addColumn<int>("loads");        // then this many page loads start
    QTest::addColumn<int>("delayMs");      // then this long; -1: on the spot, as the line is posted
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("lineBefore");
    QTest::addColumn<int>("records");

    const auto login = int(Report::LoginLines);
    const auto box = int(Report::MessageBox);
    const auto uncertain = int(Report::Uncertain);
    const QStringList slow{"--slow-ms", "4000", "--fault"};
    QTest::newRow("login: killed during a slow login page")
        << slow + QStringList{"slow@login"} << Connecting << 0 << 800 << login << QString() << 0;
    QTest::newRow("telephone: killed during a slow telephone page")
        << slow + QStringList{"slow@telephone"} << Reaching << 0 << 800 << box << Reaching << 0;
    QTest::newRow("faxform: killed as the sending line is posted")
        << QStringList() << Sending << 0 << -1 << box << Sending << 0;
    QTest::newRow("faxform: killed during a slow fax form")
        << slow + QStringList{"slow@faxform"} << Sending << 0 << 800 << box << Sending << 0;
    // The fax form's load, then the submission's: the site still takes the fax,
    // the program cannot know it and must not say so.
    QTest::newRow("submit: killed during a slow submission")
        << slow + QStringList{"slow@submit"} << Sending << 2 << 800 << uncertain << Sending << 1;
}

void TestSiteFaults::pageProcessDeath()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill()");
#else
    QFETCH(QStringList, siteOptions);
    QFETCH(QString, armedBy);
    QFETCH(int, loads);
    QFETCH(int, delayMs);
    QFETCH(int, report);
    QFETCH(QString, lineBefore);
    QFETCH(int, records);
    SimServer site(QStringList{"--login", Login, "--password", Password} + siteOptions);
    QVERIFY(site.isRunning());
    const double waitSeconds = 15;
    WindowFixture window(site.address(), waitSeconds);
    const QString document = window.fillWithNewDocument(Login, Password, Fax, DocumentSize);
    const QByteArray sha256 = fileSha256(document);
    window.hideSender()->setChecked(true);
    window.form->show();

    qint64 killed = 0;
    const auto kill = [&] {
        if (killed != 0)
            return;
        killed = window.form->browser()->page()->renderProcessPid();
        if (killed > 0)
            ::kill(pid_t(killed), SIGKILL);
        else
            killed = -1;
    };
    bool armed = false;
    int loadsToGo = loads;
    const auto fire = [&] {
        if (delayMs < 0)
            kill();
        else
            QTimer::singleShot(delayMs, window.form.get(), kill);
    };
    const QMetaObject::Connection onLine = connect(window.form.get(), &MainWindow::statusPosted, window.form.get(),
                                                   [&](const StatusLine &line) {
        if (armed || line.prefixed() != armedBy)
            return;
        armed = true;
        if (loadsToGo == 0)
            fire();
    });
    const QMetaObject::Connection onLoad = connect(window.form->browser()->page(), &QWebEnginePage::loadStarted,
                                                   window.form.get(), [&] {
        if (armed && loadsToGo > 0 && --loadsToGo == 0)
            fire();
    });

    const Run run = clickSend(window);
    disconnect(onLine);
    disconnect(onLoad);

    QVERIFY2(run.ended, "the run did not end");
    QVERIFY2(killed > 0, "no page process to kill");
    QVERIFY2(run.ms < (waitSeconds - 5) * 1000,
             qPrintable(QStringLiteral("ended after %1 ms, not at once").arg(run.ms)));
    verifyFailure(window, run, site.address(), Report(report),
                  QStringLiteral("Le processus de la page web s'est arrêté de façon inattendue"), lineBefore);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(window.sendButton()->isEnabled());
    // A slow answer the page no longer waits for still lands at the site.
    QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), records, 8000);
    if (records == 1)
        verifyNewFax(site, 0, sha256, true);
    verifyNoPassword(run);
    if (QTest::currentTestFailed())
        return;

    verifySecondSendWorks(window, site, site.address());
#endif
}

void TestSiteFaults::unreachableSite_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("connection refused")
        << false << advisedPattern(SiteUnreachable,
                                   QStringLiteral("Impossible de charger la page SITE/login/login.pl : .+ \\(erreur -102\\)"));
    // The throw-away certificate of the simulated site: never accepted, at any attempt.
    QTest::newRow("self-signed certificate")
        << true << advisedPattern(CertificateRefused,
                                  QStringLiteral("Certificat du site refusé pour la page SITE/login/login.pl : .+"));
}

void TestSiteFaults::unreachableSite()
{
    QFETCH(bool, tls);
    QFETCH(QString, pattern);
    SimServer secure({"--tls", "--login", Login, "--password", Password});
    QVERIFY(secure.isRunning());
    QVERIFY(secure.address().startsWith(QStringLiteral("https://")));
    const QString address = tls ? secure.address()
                                : QStringLiteral("http://127.0.0.1:%1").arg(SimServer::closedPort());
    const double waitSeconds = 15;
    WindowFixture window(address, waitSeconds);
    window.fillWithNewDocument(Login, Password, Fax, DocumentSize);
    window.form->show();

    for (int attempt = 1; attempt <= 2; ++attempt) {
        const Run run = clickSend(window);
        QVERIFY2(run.ended, "the run did not end");
        QVERIFY2(run.ms < (waitSeconds - 5) * 1000,
                 qPrintable(QStringLiteral("attempt %1 ended after %2 ms, not at once").arg(attempt).arg(run.ms)));
        verifyFailure(window, run, address, Report::LoginLines, pattern, QString());
        verifyNoPassword(run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(window.sendButton()->isEnabled());
        QVERIFY(secure.records().isEmpty());
    }

    SimServer plain({"--login", Login, "--password", Password});
    QVERIFY(plain.isRunning());
    verifySecondSendWorks(window, plain, plain.address());
    QVERIFY(secure.records().isEmpty());
}

void TestSiteFaults::faultTimesCountsRequests()
{
    // Two faulty answers in a row: the first two sends fail, the third goes.
    SimServer site({"--login", Login, "--password", Password, "--fault", "http500@faxform", "--fault-times", "2"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 15);
    window.fillWithNewDocument(Login, Password, Fax, DocumentSize);
    window.form->show();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const Run run = clickSend(window);
        QVERIFY2(run.ended, "the run did not end");
        verifyFailure(window, run, site.address(), Report::MessageBox,
                      advisedPattern(SiteError,
                                     QStringLiteral("Le site a renvoyé l'erreur HTTP 500 pour la page SITE/tel_fax.pl")),
                      Sending);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(site.records().isEmpty());
    }
    verifySecondSendWorks(window, site, site.address());
}

QTEST_MAIN(TestSiteFaults)
#include "tst_sitefaults.moc"
