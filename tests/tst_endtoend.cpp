// The real window and the real engine against the simulated site.
#include "support/SimServer.h"
#include "support/SiteTest.h"
#include "support/TestAccount.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "core/Error.h"
#include "fax/PageDriver.h"
#include "support/WindowFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QRandomGenerator>

namespace {

using TestAccount::Login;
// Reserved characters prove the login address is encoded on the way.
const QString Password = QStringLiteral("p&ss #=é+%41");

using namespace Expected;

} // namespace

// Every case's site is the plain one, with its own account; cases that need another
// (a quota, a frame, a slow site, another password) build their own.
class TestEndToEnd : public SiteTest {
    Q_OBJECT
private slots:
    // Runs once, before any case builds a window.
    void initTestCase();
    void sendsTheDocument_data();
    void sendsTheDocument();
    void quotaPageEndsWithTheQuotaLine();
    void frameHoldingTheConsoleIsSeen();
    void wrongPasswordEndsOnTheRefusalPage();
    void relativeDocumentPathIsSent();
    void siteDownFailsAtOnce();
    void secondRunClearsTheQuota();
    void httpErrorPageEndsTheWaitAtOnce();
    void closingDuringASendEndsIt();

private:
    // Holds the desktop data folder for the whole run, so the registration done at start-up lands
    // in a temporary place.
    QTemporaryDir m_home;
};

void TestEndToEnd::initTestCase()
{
    // Start-up registers the program with the desktop: keep that in our folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestEndToEnd::sendsTheDocument_data()
{
    // Whether the sender's number is hidden, checked later against the site's record.
    QTest::addColumn<bool>("hideSender");
    QTest::addColumn<QString>("fileName");
    // A name with shell-like and accented characters, carried through the form and the upload,
    // must reach the site unchanged.
    QTest::newRow("caller hidden, path with every special character")
        << true << QStringLiteral("fax +^%~(){} été.pdf");
    QTest::newRow("caller shown, plain path") << false << QStringLiteral("report.pdf");
}

void TestEndToEnd::sendsTheDocument()
{
    QFETCH(bool, hideSender);
    QFETCH(QString, fileName);
    // Builds a site of its own with the reserved-character password instead of the shared site().
    SimServer site({"--login", Login, "--password", Password});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    const QString document = window.folder() + "/" + fileName;
    // An odd size, 204817 bytes, so the upload is not a whole number of KiB. The returned hash is
    // compared with what the site stored.
    const QByteArray sha256 = writeRandomDocument(document, 200 * 1024 + 17);
    window.fill(Login, Password, "+33 1 23 45 67 89", document);
    window.hideSender()->setChecked(hideSender);
    window.form->show();

    // The checks read the log right after this call, so the click must return only once the whole
    // run has ended.
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);

    // Any message the window raised fails the case, and the messages are joined into the failure
    // text.
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    const QStringList lines = window.logLines();
    // The log must end with the success tail and begin with the connecting line.
    QCOMPARE(lines.mid(lines.size() - 2), SuccessTail);
    QCOMPARE(lines.first(), Connecting);
    QVERIFY(window.sendButton()->isEnabled());
    // Compares the site's new record with the login, recipient, hidden flag, file name, size and
    // hash.
    verifyOneNewFax(site, 0, {Login, TestAccount::Recipient, hideSender, fileName, 200 * 1024 + 17, sha256});
    // A failed check inside the helper returns only from the helper, so stop here to keep the
    // first failure as the one reported.
    if (QTest::currentTestFailed())
        return;
    // The password, written as typed, must appear in no log line.
    for (const QString &line : lines)
        QVERIFY2(!line.contains(Password), qPrintable(line));
}

void TestEndToEnd::quotaPageEndsWithTheQuotaLine()
{
    // This site answers with its quota page, so the run must end on the quota line and record no
    // fax.
    SimServer site({"--mode", "quota"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    window.fillForTestAccount(1000);
    window.form->show();

    window.sendButton()->click();

    QCOMPARE(window.logLines().last(), Quota);
    QVERIFY(!window.logLines().contains(SuccessTail.first()));
    QVERIFY(site.records().isEmpty());
}

void TestEndToEnd::frameHoldingTheConsoleIsSeen()
{
    // This site serves the console inside a frame, and the send must still succeed and leave
    // exactly one record.
    SimServer site({"--mode", "frame"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    window.fillWithNewDocument(TestAccount::Login, TestAccount::Password, "01 23 45 67 89", 4096);
    window.form->show();

    window.sendButton()->click();

    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    const QStringList lines = window.logLines();
    QCOMPARE(lines.mid(lines.size() - 2), SuccessTail);
    QCOMPARE(site.records().size(), 1);
}

void TestEndToEnd::wrongPasswordEndsOnTheRefusalPage()
{
    // The site shows its refusal at the login's own address: the user reads it at
    // once, not the wait limit's message.
    const double waitSeconds = 30;
    // The wait limit is 30 seconds. Finishing under 10 seconds shows the refusal page ended the
    // run before that limit.
    WindowFixture window(site().address(), waitSeconds);
    // The '&' and '=' make the percent-encoded form differ from the raw one, so both forms are
    // searched for below.
    const QString wrong = QStringLiteral("wrong&pass=Zq9");
    window.fillWithNewDocument(TestAccount::Login, wrong, TestAccount::Recipient, 100);
    window.form->show();

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();
    const qint64 ms = clock.elapsed();

    qInfo("wrong password: the window's run took %lld ms", ms);
    QVERIFY2(ms < 10000, qPrintable(QStringLiteral("ended after %1 ms").arg(ms)));
    // Exactly three lines: connecting, the login failure, then the site's own words, its title and
    // the login page address.
    const QStringList expected{
        Connecting,
        LoginFailed,
        QStringLiteral("err  ")
            + SiteSays.arg(RefusalWords, RefusalTitle, site().address() + QStringLiteral("/login/login.pl")),
    };
    QCOMPARE(window.logLines(), expected);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(wrong));
    for (const QString &line : window.logLines() + window.messages)
        QVERIFY2(!line.contains(wrong) && !line.contains(encoded) && !line.contains("pass="), qPrintable(line));
    // After a failure the button is usable again and nothing was sent.
    QVERIFY(window.sendButton()->isEnabled());
    QVERIFY(site().records().isEmpty());
}

void TestEndToEnd::relativeDocumentPathIsSent()
{
    // As typed in the field, or given as the program's argument in the document's folder.
    WindowFixture window(site().address());
    // A relative name with a space and an accent.
    const QString fileName = QStringLiteral("lettre signée.pdf");
    const QByteArray sha256 = writeRandomDocument(window.folder() + "/" + fileName, 20 * 1024 + 5);
    const QString before = QDir::currentPath();
    // Makes the bare file name resolve in the document's folder. The guard restores the old folder
    // even when a check returns early.
    QVERIFY(QDir::setCurrent(window.folder()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    window.fill(TestAccount::Login, TestAccount::Password, "0123456789", fileName);
    window.form->show();

    window.sendButton()->click();

    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    const QStringList lines = window.logLines();
    QCOMPARE(lines.mid(lines.size() - 2), SuccessTail);
    verifyOneNewFax(site(), 0, {TestAccount::Login, TestAccount::Recipient, {}, fileName, 20 * 1024 + 5, sha256});
}

void TestEndToEnd::siteDownFailsAtOnce()
{
    // A port with nothing listening, so the connection is refused at once.
    const int port = SimServer::closedPort();
    WindowFixture window(QStringLiteral("http://127.0.0.1:%1").arg(port), 30);
    window.fillWithNewDocument(TestAccount::Login, "Zq9secret", TestAccount::Recipient, 100);
    window.form->show();

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();

    // Well under the 30-second limit set for this window.
    QVERIFY2(clock.elapsed() < 15000, "a refused connection waited for the time limit");
    const QStringList lines = window.logLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), LoginFailed);
    // Only the start is fixed, and the engine may add text after it.
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("err  ") + advised(SiteUnreachable,
        QStringLiteral("Impossible de charger la page http://127.0.0.1:%1/login/login.pl").arg(port))),
             qPrintable(lines.at(2)));
    for (const QString &line : lines)
        QVERIFY2(!line.contains("Zq9secret") && !line.contains("pass="), qPrintable(line));
}

void TestEndToEnd::secondRunClearsTheQuota()
{
    // First run against a quota site, ending on the quota line.
    SimServer quota({"--mode", "quota"});
    QVERIFY(quota.isRunning());
    WindowFixture window(quota.address());
    window.fillForTestAccount(100);
    window.form->show();
    window.sendButton()->click();
    QCOMPARE(window.logLines().last(), Quota);

    // Opening for writing truncates the settings file, which is then pointed at the plain site.
    // The second click must read the address anew.
    QFile ini(window.settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Site]\nAddress=%1\n").arg(site().address()).toUtf8());
    ini.close();
    window.sendButton()->click();

    // The second run succeeds on the plain site, so nothing from the quota run carries over.
    QCOMPARE(window.logLines().last(), SuccessTail.last());
    QCOMPARE(site().records().size(), 1);
}

void TestEndToEnd::httpErrorPageEndsTheWaitAtOnce()
{
    // The site answers 404 with a page of its own, at the very address waited for:
    // not the page asked for, and no use waiting until the limit.
    WindowFixture window(site().address(), 30);
    // No send here: the page driver is driven directly against an address the site answers with
    // 404.
    window.form->show();
    QElapsedTimer clock;
    clock.start();
    // The page is read once parsed; the engine tells its error status at the load's end.
    PageDriver *driver = window.form->pageDriver();
    // The query holds a password-like value, and the check only needs the page to have arrived.
    QVERIFY(driver->navigate(QUrl(site().address() + "/absent.pl?pass=secret"), "absent.pl").arrived());
    const PageWait wait = driver->waitForLoadEnd();
    QCOMPARE(int(wait.end), int(PageWait::End::LoadFailed));
    QCOMPARE(int(wait.failure), int(LoadFailure::Kind::HttpStatus));
    QCOMPARE(wait.message, advised(SiteError, QStringLiteral("Le site a renvoyé l'erreur HTTP 404 pour la page %1/absent.pl")
                                                  .arg(site().address())));
    // The error page lacks the link the console page has, so the search returns -1.
    QCOMPARE(driver->findElement("A", "HREF", 1, "sommaire=telephone"), -1);
    QVERIFY(driver->pageFailure());
    QVERIFY(clock.elapsed() < 10000);
}

void TestEndToEnd::closingDuringASendEndsIt()
{
    // A slowed site, so the send is still waiting when the window closes.
    SimServer site({"--delay", "1500"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 30);
    window.fillForTestAccount(100);
    window.form->show();
    // Closes the window 300 ms into the run. With the form as context, the timer is dropped if the
    // form goes first. Firing at all needs the run to keep the event loop turning.
    QTimer::singleShot(300, window.form.get(), [&] { window.form->close(); });

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();

    // Closing must cut the waits short, well under the 30-second limit.
    QVERIFY2(clock.elapsed() < 5000, "closing did not end the waits");
    QCOMPARE(window.logLines().last(), SendFailed);
    QVERIFY(window.sendButton()->isEnabled());
    // The send failed and the site recorded nothing.
    QVERIFY(site.records().isEmpty());
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
