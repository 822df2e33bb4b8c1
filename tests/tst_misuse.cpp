// What users do that they should not: press Send again and again, close the window
// half way, pick odd documents, type odd fields. The site must get one right fax or
// nothing, and the program must say which.
#include "support/SimServer.h"
#include "support/SiteTest.h"
#include "support/TestAccount.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "browser/BrowserHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <functional>

namespace {

using TestAccount::Login;
// The password mixes characters that have a meaning in URL queries and form bodies (&, #, =, a
// space) with a non-ASCII letter, so the site accepts the login only if every step on the way
// escapes it.
const QString Password = QStringLiteral("p&ss #=é");
using namespace Expected;

// Lets the event loop run for a while: a late submission would reach the site meanwhile.
void settle(int ms)
{
    // A nested loop quit by a single-shot timer: timers, queued events and network replies keep
    // being handled for ms milliseconds, so a duplicate or late submission has time to reach the
    // site before the counts are checked.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Both the log and every message box text are searched, but only for the verbatim password; an
// escaped or encoded copy of it would not be caught here.
void verifyNoPassword(const WindowFixture &window, const QString &password)
{
    for (const QString &text : window.logLines() + window.messages)
        QVERIFY2(!text.contains(password), qPrintable(text));
}

// The moments of a run at which something can happen, each given as a hook on the
// window that calls back once.
using Moment = std::function<void(WindowFixture &, std::function<void()>)>;

// The whole prefixed line must be equal, not just contain the text. The connection has the form as
// its context, so it ends when the window is destroyed.
Moment atStatusLine(const QString &line)
{
    return [line](WindowFixture &window, std::function<void()> then) {
        // The flag is shared because the lambda is stored by copy in the connection; std::exchange
        // sets it and returns the old value, so then runs at the first match only, even if the
        // same line is posted again later.
        auto fired = std::make_shared<bool>(false);
        QObject::connect(window.form.get(), &MainWindow::statusPosted, window.form.get(),
                         [line, then, fired](const StatusLine &posted) {
                             if (posted.prefixed() == line && !std::exchange(*fired, true))
                                 then();
                         });
    };
}

// A substring test on the reported address, so a host, a path or a query around the fragment still
// matches; like atStatusLine, it fires once.
Moment atPageCompleted(const QString &fragment)
{
    return [fragment](WindowFixture &window, std::function<void()> then) {
        auto fired = std::make_shared<bool>(false);
        QObject::connect(window.form->browser(), &BrowserHost::documentCompleted, window.form.get(),
                         [fragment, then, fired](const QString &address) {
                             if (address.contains(fragment) && !std::exchange(*fired, true))
                                 then();
                         });
    };
}

// There is no once-flag here: then is called at each upload request of the run.
Moment atChooserOpened()
{
    return [](WindowFixture &window, std::function<void()> then) {
        QObject::connect(window.form->browser(), &BrowserHost::uploadRequested, window.form.get(), then);
    };
}

// There is no once-flag here either: then runs each time the chooser is answered.
Moment atChooserClosed()
{
    return [](WindowFixture &window, std::function<void()> then) {
        QObject::connect(window.form->browser(), &BrowserHost::uploadAnswered, window.form.get(), then);
    };
}

} // namespace

// QFETCH and QTest::addColumn need the std::function type registered as a metatype before data
// rows can hold it.
Q_DECLARE_METATYPE(Moment)

// Every case's site takes this suite's account; cases that need a slower or more
// lenient one build their own.
class TestMisuse : public SiteTest {
    Q_OBJECT
public:
    // This shared site serves badDocuments and documentVanishing through site(); the other cases
    // start their own SimServer with the options they need.
    TestMisuse() : SiteTest(SimServer::accountOptions(Login, Password)) {}

private slots:
    void initTestCase();
    void sendIsNeverReEntered();
    void closingAtEachStage_data();
    void closingAtEachStage();
    void closingWhileTheFormIsOnItsWay_data();
    void closingWhileTheFormIsOnItsWay();
    void badDocuments_data();
    void badDocuments();
    void documentVanishing_data();
    void documentVanishing();
    void oddFields_data();
    void oddFields();

private:
    // The program's data location is sent here, so anything the runs store goes into a folder that
    // is removed when the test object is destroyed.
    QTemporaryDir m_home;
};

void TestMisuse::initTestCase()
{
    // initTestCase runs before every case, so no window is built before the variable is set.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestMisuse::sendIsNeverReEntered()
{
    // This case uses its own site, started with a delay option, so that the run does not end
    // before the key presses and the second click come.
    SimServer site({"--login", Login, "--password", Password, "--delay", "200"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    window.fillWithNewDocument(Login, Password, TestAccount::Recipient, 1000);
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));

    // Enter pressed every few milliseconds for the whole run, as delivered events and
    // as events queued behind the engine's work. (During the run a click on the button
    // is « Annuler l'envoi »'s: tst_sendcontrol.)
    QTimer hammer;
    // Each tick presses Enter by two routes: keyClick delivers it at once, and postEvent queues a
    // press behind pending work; Qt's event queue takes ownership of the posted event.
    connect(&hammer, &QTimer::timeout, window.form.get(), [&] {
        QTest::keyClick(window.form.get(), Qt::Key_Return);
        QCoreApplication::postEvent(window.form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    });
    // The presses stop as soon as the run posts its final line, so the checks below count only
    // what happened during the run.
    connect(window.form.get(), &MainWindow::statusPosted, &hammer, [&](const StatusLine &line) {
        if (line.prefixed() == ReportByEmail)
            hammer.stop();
    });
    // Every 25 ms, so several presses fall within each stage of the run.
    hammer.start(25);
    // Send double-clicked, through the window system as the user's clicks come: the
    // first click starts the run, the second comes while it runs.
    QWindow *surface = window.form->windowHandle();
    // The button's centre in the form's coordinates, which the QWindow overloads of QTest take for
    // the form's own surface.
    const QPoint button = window.sendButton()->mapTo(window.form.get(), window.sendButton()->rect().center());
    bool secondClicked = false;
    // This timer can fire only if the run lets the event loop turn; secondClicked records that the
    // second click came while the first one's run was going on.
    QTimer::singleShot(50, window.form.get(), [&] {
        QTest::mousePress(surface, Qt::LeftButton, {}, button);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, button);
        secondClicked = true;
    });

    // The checks below rely on the click returning only once the run has ended; the hammer and the
    // second click act inside it.
    QTest::mousePress(surface, Qt::LeftButton, {}, button);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, button);
    hammer.stop();
    // If the timer never fired, the double click was never exercised, and the log is printed to
    // show how far the run got.
    QVERIFY2(secondClicked, qPrintable(window.logLines().join(" | ")));
    settle(1000);

    // One Connecting line means a single run was started despite both clicks and every key press,
    // and one record means the site got one fax.
    QCOMPARE(window.logLines().count(Connecting), 1);
    QCOMPARE(window.logLines().last(), ReportByEmail);
    QCOMPARE(site.records().size(), 1);
    QVERIFY(window.sendButton()->isEnabled());
}

// Six moments, each paired with close and hide, make twelve rows.
void TestMisuse::closingAtEachStage_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<bool>("hide");  // the window hidden rather than closed
    const std::pair<const char *, Moment> moments[] = {
        {"while connecting", atStatusLine(Connecting)},
        {"once connected", atStatusLine(Connected)},
        {"on the way to the fax form", atStatusLine(Sending)},
        {"fax form loaded, not filled in", atPageCompleted("tel_fax.pl")},
        {"file chooser open", atChooserOpened()},
        {"document attached, form not sent", atChooserClosed()},
    };
    for (const auto &[name, moment] : moments) {
        QTest::addRow("closed %s", name) << moment << false;
        QTest::addRow("hidden %s", name) << moment << true;
    }
}

void TestMisuse::closingAtEachStage()
{
    QFETCH(Moment, moment);
    QFETCH(bool, hide);
    SimServer site({"--login", Login, "--password", Password, "--delay", "100"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    window.fillWithNewDocument(Login, Password, TestAccount::Recipient, 1000);
    window.form->show();
    // The close or hide is queued with a zero timer rather than done inside the signal, so it
    // happens after the handler that reached the moment has returned.
    moment(window, [&] {
        // void() gives both arms of the conditional the same type, since close returns bool and
        // hide returns void.
        QTimer::singleShot(0, window.form.get(), [&] { hide ? window.form->hide() : void(window.form->close()); });
    });

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();

    // If the close did not stop the run, the click would return only when the run ended by itself,
    // well past this bound.
    QVERIFY2(clock.elapsed() < 10000, "closing did not end the run");
    QVERIFY(!window.form->isVisible());
    // Closing is not reported to the user as an error; the log alone says the send failed.
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    QCOMPARE(window.logLines().last(), SendFailed);
    QVERIFY(window.sendButton()->isEnabled());
    // The site is given time for any submission that was still under way before the check that it
    // received nothing.
    settle(1500);
    QVERIFY(site.records().isEmpty());
    // Destroying the window here, with the event loop idle, makes a crash in the teardown of the
    // view and its engine show in this case.
    window.form.reset();  // and the window goes away cleanly, engine and all
}

void TestMisuse::closingWhileTheFormIsOnItsWay_data()
{
    QTest::addColumn<bool>("hide");  // else closed
    QTest::newRow("closed") << false;
    QTest::newRow("hidden") << true;
}

void TestMisuse::closingWhileTheFormIsOnItsWay()
{
    QFETCH(bool, hide);
    // The site takes its time to answer the submission: the window goes meanwhile.
    SimServer site({"--login", Login, "--password", Password, "--fault", "slow@submit", "--slow-ms", "4000"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    window.fillWithNewDocument(Login, Password, TestAccount::Recipient, 1000);
    window.form->show();
    bool attached = false;
    // The chooser's answer marks the point from which a page load can only be the form's
    // submission.
    connect(window.form->browser(), &BrowserHost::uploadAnswered, this, [&] { attached = true; });
    // The close comes 300 ms after the submission's load starts, while the slow site still holds
    // its answer.
    connect(window.form->browser()->page(), &QWebEnginePage::loadStarted, this, [&] {
        if (attached)  // the submission's load
            QTimer::singleShot(300, window.form.get(), [&] { hide ? window.form->hide() : void(window.form->close()); });
    });

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();

    // 3500 ms is below the site's 4000 ms hold, so the click must have returned on the close
    // rather than on the site's answer.
    QVERIFY2(clock.elapsed() < 3500, "the run waited for the site's answer after all");
    const QStringList lines = window.logLines();
    // Not claimed, nor called a failure: the site's answer never came, and the site
    // may well hold the fax.
    QCOMPARE(lines.last(), Expected::Uncertain);
    QVERIFY2(!lines.contains(Sent), qPrintable(lines.join(" / ")));
    QVERIFY(window.sendButton()->isEnabled());
}

void TestMisuse::badDocuments_data()
{
    QTest::addColumn<QString>("fileName");  // empty: a folder
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("refusal");  // empty: sent intact

    // For the folder row the test makes a directory named folder.pdf, so the path exists but is
    // not a file.
    QTest::newRow("a folder") << QString() << 0 << DocumentMissing;
    QTest::newRow("an empty file") << "empty.pdf" << 0 << DocumentEmpty;
    // 50 × 1024 × 1024 = 52,428,800 bytes, which still fits in the int column.
    QTest::newRow("50 MB") << "big.pdf" << 50 * 1024 * 1024 << QString();
    QTest::newRow("spaces") << "  my fax  .pdf" << 5000 << QString();
    QTest::newRow("quotes") << "it's \"quoted\".pdf" << 5000 << QString();
    QTest::newRow("shell and URL characters") << "+^%~(){}&;$`!#=.pdf" << 5000 << QString();
    QTest::newRow("non-ASCII") << "été 日本 \U0001F4E0.pdf" << 5000 << QString();
    // 251 letters plus ".pdf" make a 255-character name, all of it ASCII and so 255 bytes.
    QTest::newRow("longest name") << QString(251, QLatin1Char('n')) + ".pdf" << 5000 << QString();
    // A newline or a tab in the name must be refused before anything is sent.
    QTest::newRow("newline") << "two\nlines.pdf" << 5000 << ControlCharacter;
    QTest::newRow("tab") << "a\tb.pdf" << 5000 << ControlCharacter;
}

void TestMisuse::badDocuments()
{
    QFETCH(QString, fileName);
    QFETCH(int, size);
    QFETCH(QString, refusal);
    WindowFixture window(site().address(), 60);
    QByteArray sha256;
    QString document;
    // An empty name selects the folder row; sha256 then stays empty, since no content is written.
    if (fileName.isEmpty()) {
        document = window.folder() + "/folder.pdf";
        QVERIFY(QDir().mkdir(document));
    } else {
        document = window.folder() + "/" + fileName;
        sha256 = writeRandomDocument(document, size);
    }
    window.fill(Login, Password, TestAccount::Recipient, document);
    window.form->show();
    // The height before sending: a refused document must leave the window at this size.
    const int smallHeight = window.form->outerHeight();

    window.sendButton()->click();

    // A refusal must be the only message, must leave the window's size unchanged, and must send
    // nothing to the site.
    if (!refusal.isEmpty()) {
        QCOMPARE(window.messages, QStringList{refusal});
        QCOMPARE(window.form->outerHeight(), smallHeight);
        QVERIFY(site().records().isEmpty());
        return;
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    // An accepted document must end on the normal last line, with no message to the user.
    QCOMPARE(window.logLines().last(), ReportByEmail);
    // Forms name the file with its double quotes escaped, as the HTML standard says.
    verifyOneNewFax(site(), 0, {{}, {}, {}, QString(fileName).replace('"', "%22"), size, sha256});
}

void TestMisuse::documentVanishing_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QString>("fileLine");
    // The file is removed when Sending is posted, before the chooser is used, so the run must
    // report that it is missing.
    QTest::newRow("before it is attached") << atStatusLine(Sending)
                                           << FileNotFound;
    // Here the file goes after the chooser has answered; no particular line is required, only that
    // no fax is sent or claimed.
    QTest::newRow("attached, before the form is sent") << atChooserClosed() << QString();
}

void TestMisuse::documentVanishing()
{
    QFETCH(Moment, moment);
    QFETCH(QString, fileLine);
    WindowFixture window(site().address(), 10);
    const QString document = window.fillWithNewDocument(Login, Password, TestAccount::Recipient, 3000);
    window.form->show();
    // The removal runs inside the hook, at the chosen moment of the run.
    moment(window, [&] { QVERIFY(QFile::remove(document)); });

    window.sendButton()->click();
    // Time for anything the run left pending to reach the site before it is checked.
    settle(500);

    const QStringList lines = window.logLines();
    const QList<QJsonObject> records = site().records();
    // Never a fax without its document, nor one that is claimed but not sent.
    QVERIFY(records.isEmpty());
    QVERIFY2(!lines.contains(ReportByEmail), qPrintable(lines.join(" / ")));
    QVERIFY(window.sendButton()->isEnabled());
    if (!fileLine.isEmpty()) {
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(" / ")));
        // Only the text before the first placeholder is compared, because the index and path
        // filled in at run time are not known here: for a line "A %1 B %2", the check is that the
        // line starts with "A ".
        QVERIFY2(lines.at(lines.size() - 2).startsWith(fileLine.section('%', 0, 0)), qPrintable(lines.join(" / ")));
        QCOMPARE(lines.last(), SendFailed);
        QVERIFY(window.messages.isEmpty());
    } else {
        // Either an error line starting with "err" or a message to the user is accepted as the
        // outcome.
        QVERIFY2(lines.last().startsWith("err") || !window.messages.isEmpty(), qPrintable(lines.join(" / ")));
    }
    // The actual outcome is printed, since either form passes the check above.
    qInfo("%s / %s", qPrintable(lines.last()), qPrintable(window.messages.join(" / ")));
}

void TestMisuse::oddFields_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<QString>("recipient");  // what the site must get; empty: nothing sent
    QTest::addColumn<QString>("lastLine");

    // The expected line holds %1 for the site's address, which oddFields fills in with the running
    // site's address before comparing.
    QTest::newRow("10,000-character password, longer than the site takes")
        << Login << QString(10000, QLatin1Char('p')) << "0123456789" << QString()
        << "err  " + advised(SiteError, "Le site a renvoyé l'erreur HTTP 414 pour la page %1/login/login.pl");
    // Control characters, including DEL (\x7f), must reach the site unchanged, and the fax must
    // still be sent.
    QTest::newRow("control characters in login and password")
        << "01\t23\x01" << QStringLiteral("a\x02\x1f\x7f b") << "0123456789" << "0123456789" << ReportByEmail;
    QTest::newRow("non-ASCII login and password")
        << "jösé-日本" << "пароль-ü-\U0001F511" << "0123456789" << "0123456789" << ReportByEmail;
    // A 10,000-digit number must reach the site whole, neither cut short nor refused by the
    // window.
    QTest::newRow("10,000-digit fax number")
        << Login << Password << QString(10000, QLatin1Char('7')) << QString(10000, QLatin1Char('7'))
        << ReportByEmail;
    // The site must receive the literal text, with the markup and the entity neither decoded nor
    // escaped.
    QTest::newRow("markup and quotes in the fax number")
        << Login << Password << "<b>\"01\"</b>&amp;'" << "<b>\"01\"</b>&amp;'" << ReportByEmail;
}

void TestMisuse::oddFields()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, fax);
    QFETCH(QString, recipient);
    QFETCH(QString, lastLine);
    // A site that takes any number: what matters here is that the field reaches it intact.
    SimServer site({"--login", login, "--password", password, "--accept-any-recipient"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    const QString document = window.folder() + "/doc.pdf";
    const QByteArray sha256 = writeRandomDocument(document, 2000);
    window.fill(login, password, fax, document);
    window.form->show();

    window.sendButton()->click();

    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    QCOMPARE(window.logLines().last(), lastLine.arg(site.address()));
    // The check is repeated for each row's password, including the 10,000-character one.
    verifyNoPassword(window, password);
    const QList<QJsonObject> records = site.records();
    // An empty recipient marks a row in which the site must receive nothing.
    if (recipient.isEmpty()) {
        QVERIFY(records.isEmpty());
        return;
    }
    verifyOneNewFax(site, 0, {login, recipient, {}, {}, -1, sha256});
}

QTEST_MAIN(TestMisuse)
#include "tst_misuse.moc"
