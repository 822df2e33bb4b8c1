// The page driver on small documents in the real engine, in a bare view.
#include "support/ExpectedTexts.h"
#include "browser/BrowserHost.h"
#include "core/StatusLine.h"
#include "fax/PageDriver.h"

#include <QApplication>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

// Each element serves findElement or the refusal rows: three links with "sommaire" in different
// letter case, a span carrying an href but not a link, a non-ASCII address and title, a link only
// inside a frame's srcdoc, fields of several kinds, and a link whose click keeps the page busy for
// 400 ms.
const QString Fixture = QStringLiteral(R"(<!doctype html><html><body>
<a href="/console.pl?sommaire=internet">Internet</a>
<a href="/console.pl?sommaire=telephone">Téléphone</a>
<a href="/console.pl?SOMMAIRE=TELEPHONE&amp;second=1">Encore</a>
<span href="sommaire=telephone">not a link</span>
<a href="/café.pl" title="Große Straße">Café</a>
<iframe srcdoc="&lt;a href='inside.pl?frame=only'&gt;frame&lt;/a&gt;"></iframe>
<form><input type="text" id="destinataire"><input type="checkbox" name="masque">
<input type="file" id="document"><input type="submit" value="Envoyer">
<textarea id="notes"></textarea>
<a id="slow" href="#" onclick="var t = Date.now(); while (Date.now() - t < 400) {} return false;">slow</a>
</form></body></html>)");

// The view in a plain widget beside a line edit, which catches any key that misses the page.
struct BrowserFixture {
    // The view sits 40 pixels below the top of the container, leaving the line edit at the
    // top-left uncovered. The host is built on the view and the driver on the host, with a 5 s
    // wait limit. tel_ulfax.pl is the quota page that waitRules expects.
    BrowserFixture()
    {
        container.resize(200, 200);
        otherField = new QLineEdit(&container);
        view = new QWebEngineView(&container);
        view->setGeometry(0, 40, 100, 100);
        host = std::make_unique<BrowserHost>(view, nullptr);
        driver = std::make_unique<PageDriver>(host.get());
        driver->setWaitLimitMs(5000);
        driver->setQuotaPage(QStringLiteral("tel_ulfax.pl"));
    }
    // Members are destroyed in reverse order, so without the explicit delete the host would go
    // before the container deleted the view; the driver goes first because it works through the
    // host.
    ~BrowserFixture()
    {
        driver.reset();
        delete view;  // before the page and profile it shows
        host.reset();
    }

    // The container owns the line edit and the view through Qt's parent-child links.
    QWidget container;
    QLineEdit *otherField = nullptr;
    QWebEngineView *view = nullptr;
    std::unique_ptr<BrowserHost> host;
    std::unique_ptr<PageDriver> driver;
    QTemporaryDir folder;
};

// Pages served from the test process, each at its path (the query is not looked
// at), held back delayMs before it is sent; any other path gets a 404.
class PageServer {
public:
    // One served page: its HTML and how many milliseconds the answer is held back.
    struct Page {
        QByteArray html;
        int delayMs = 0;
    };

    // Port 0 lets the system pick a free port; address() reads the chosen one.
    explicit PageServer(const QMap<QByteArray, Page> &pages) : m_pages(pages)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // The loop drains every pending connection, since one signal can stand for several.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // The request is gathered per socket because readyRead can deliver the header in
                // pieces; nothing is answered before the blank line that ends it.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    // The path is the second word of the request line with the query cut off: "GET
                    // /tel_fax.pl?round=3 HTTP/1.1" gives "/tel_fax.pl".
                    const QByteArray path = request->split(' ').value(1).split('?').first();
                    request->clear();
                    const auto page = m_pages.constFind(path);
                    const QByteArray body = page == m_pages.cend() ? QByteArray("absent") : page->html;
                    const QByteArray answer =
                        QByteArray(page == m_pages.cend() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                        + "Content-Type: text/html; charset=utf-8\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                    // A disconnected socket is deleted later, possibly during the delay; the
                    // socket as the timer's context and the QPointer check both drop the answer in
                    // that case.
                    QPointer<QTcpSocket> alive(socket);
                    QTimer::singleShot(page == m_pages.cend() ? 0 : page->delayMs, socket, [alive, answer] {
                        if (!alive)
                            return;
                        alive->write(answer);
                        // One request per connection, matching the Connection: close header.
                        alive->disconnectFromHost();
                    });
                });
            }
        });
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QMap<QByteArray, Page> m_pages;
    QTcpServer m_server;
};

} // namespace

class TestPageDriver : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findElement_data();
    void findElement();
    void unexpectedElementIsRefused_data();
    void unexpectedElementIsRefused();
    void fileFieldWithMissingFileSaysTheLine();
    void notificationsDuringACallReachTheNextWait();
    void fileFieldSurvivesALostKey();
    void fileFieldRightAfterALoadTakesTheFirstKey();
    void attachFileGivesTheFocusBack_data();
    void attachFileGivesTheFocusBack();
    void waitRules_data();
    void waitRules();
    void waitEndsWhereTheSiteStops_data();
    void waitEndsWhereTheSiteStops();
    void waitEndsWhenCancelled();
    void elementIsWaitedFor_data();
    void elementIsWaitedFor();
    void submissionIsSeenLeaving_data();
    void submissionIsSeenLeaving();
    void waitEndsWhenThePageProcessDies();

private:
    void load(const QString &html, const QString &address);
    std::unique_ptr<BrowserFixture> m_browser;
};

// A new browser for each test function and each data row. setHtml takes the HTML itself, so the
// address only gives the document its URL.
void TestPageDriver::init()
{
    m_browser = std::make_unique<BrowserFixture>();
    m_browser->container.show();
    load(Fixture, QStringLiteral("http://127.0.0.1:9/console.pl"));
}

void TestPageDriver::cleanup()
{
    m_browser.reset();
}

// The spy is made before setHtml, so no completion is missed.
void TestPageDriver::load(const QString &html, const QString &address)
{
    QSignalSpy completed(m_browser->host.get(), &BrowserHost::documentCompleted);
    m_browser->view->setHtml(html, QUrl(address));
    // The top document, and its frames in any order around it.
    const auto topCompleted = [&] {
        return std::any_of(completed.cbegin(), completed.cend(),
                           [&](const QList<QVariant> &call) { return call.first().toString() == address; });
    };
    // Frames may complete before or after the top document, so every reported address is searched
    // for the top one, for up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(topCompleted(), 20000);
}

void TestPageDriver::findElement_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("expectedText");  // text of the element found; empty: none
    // Occurrences count from 1, and tag, attribute and fragment are compared without regard to
    // letter case.
    QTest::newRow("first match") << "A" << "HREF" << 1 << "sommaire=telephone" << "Téléphone";
    QTest::newRow("occurrence 2, value case ignored") << "A" << "HREF" << 2 << "sommaire=telephone" << "Encore";
    // Only two links contain the fragment; the span is not an A.
    QTest::newRow("occurrence past the last") << "A" << "HREF" << 3 << "sommaire=telephone" << "";
    QTest::newRow("lower-case tag") << "a" << "href" << 1 << "sommaire=internet" << "Internet";
    QTest::newRow("upper-case fragment") << "INPUT" << "value" << 1 << "ENVOYER" << "submit";
    // "SPA" must not match SPAN: tags are compared whole.
    QTest::newRow("tag must be equal, not contained") << "SPA" << "HREF" << 1 << "sommaire" << "";
    QTest::newRow("element inside a frame not searched") << "A" << "HREF" << 1 << "frame=only" << "";
    QTest::newRow("fragment outside ASCII") << "A" << "href" << 1 << "/CAFÉ" << "Café";
    // Upper-casing "ß" gives "SS", so the upper-cased title is longer than the original and must
    // still match.
    QTest::newRow("upper case longer than the text") << "A" << "title" << 1 << "GROSSE STRASSE" << "Café";
    QTest::newRow("absent attribute") << "INPUT" << "value" << 1 << "destinataire" << "";
    // The first INPUT has no value attribute at all, yet an empty fragment matches it.
    QTest::newRow("empty fragment matches an absent attribute") << "INPUT" << "value" << 1 << "" << "text";
}

void TestPageDriver::findElement()
{
    QFETCH(QString, tag);
    QFETCH(QString, attribute);
    QFETCH(int, occurrence);
    QFETCH(QString, fragment);
    QFETCH(QString, expectedText);
    // The index is the element's position among all the document's elements, as the script below
    // reads it.
    const int index = m_browser->driver->findElement(tag, attribute, occurrence, fragment);
    if (expectedText.isEmpty()) {
        QCOMPARE(index, -1);
        return;
    }
    QVERIFY(index >= 0);
    // Check the index the way the other operations use it: position among all elements.
    QVariant text;
    bool done = false;
    // runJavaScript answers asynchronously; the callback sets done, and QTRY_VERIFY spins the
    // event loop until it does. An INPUT is identified by its type, anything else by its text.
    m_browser->view->page()->runJavaScript(
        QStringLiteral("(function(e){return e.tagName === 'INPUT' ? e.type : e.textContent;})(document.getElementsByTagName('*')[%1])").arg(index),
        [&](const QVariant &v) { text = v; done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(text.toString(), expectedText);
}

void TestPageDriver::unexpectedElementIsRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("named");  // the page's helper the message names
    QTest::newRow("value on a link") << "value" << "setValue";
    QTest::newRow("value on a text area") << "textarea" << "setValue";
    QTest::newRow("checked on a link") << "checked" << "setChecked";
    QTest::newRow("file on a text input") << "file" << "focusFileInput";
}

void TestPageDriver::unexpectedElementIsRefused()
{
    QFETCH(QString, operation);
    QFETCH(QString, named);
    PageDriver &driver = *m_browser->driver;
    // The first link with "sommaire" in its href is the Internet one.
    const int link = driver.findElement("A", "HREF", 1, "sommaire");
    const int textarea = driver.findElement("TEXTAREA", "id", 1, "notes");
    const int text = driver.findElement("INPUT", "id", 1, "destinataire");
    // The file exists on disk, so each refusal comes from the element's kind, not from a missing
    // file.
    QTemporaryFile document;
    QVERIFY(document.open());
    QString errorString;
    if (operation == "value")
        errorString = driver.setValue(link, "x").errorString;
    else if (operation == "textarea")
        errorString = driver.setValue(textarea, "x").errorString;
    else if (operation == "checked")
        errorString = driver.setChecked(link, true).errorString;
    else
        errorString = driver.attachFile(text, document.fileName()).message;
    // The message must start with the helper's name followed by " : ".
    QVERIFY2(errorString.startsWith(named + " : "), qPrintable(errorString));
}

void TestPageDriver::fileFieldWithMissingFileSaysTheLine()
{
    const QString missing = m_browser->folder.filePath("absent file.pdf");
    QStringList said;
    // A plausible index and -1 both give the same end and text, filled with their own index, so
    // the missing file decides the message whatever the element.
    for (const int index : {7, -1}) {
        const PageWait attached = m_browser->driver->attachFile(index, missing);
        QCOMPARE(int(attached.end), int(PageWait::End::PageError));
        // The message is turned into the status line the user would read.
        said.append(StatusLine::failure(attached.message).prefixed());
    }
    const QString &line = Expected::FileNotFound;
    QCOMPARE(said, (QStringList{line.arg(7).arg(missing), line.arg(-1).arg(missing)}));
}

void TestPageDriver::notificationsDuringACallReachTheNextWait()
{
    PageDriver &driver = *m_browser->driver;
    BrowserHost *host = m_browser->host.get();
    QSignalSpy delivered(host, &BrowserHost::documentCompleted);
    int deliveredDuringCall = -1;
    // The page is busy for 400 ms inside the click; a document completes meanwhile.
    const QString held = QStringLiteral("http://127.0.0.1:9/held.pl");
    // Ours only: the fixture's frame may report itself meanwhile.
    const auto heldDelivered = [&] {
        return std::count_if(delivered.cbegin(), delivered.cend(),
                             [&](const QList<QVariant> &call) { return call.first().toString() == held; });
    };
    // The timer fires during the 400 ms the click keeps the page busy, which shows that the event
    // loop turns inside the click.
    QTimer::singleShot(100, host, [&] {
        // Emitted on the host's page as the page itself would, with an address no real load uses.
        emit host->page()->frameCompleted(held);
        deliveredDuringCall = int(heldDelivered());
    });
    driver.click(driver.findElement("A", "id", 1, "slow"));
    // Nothing is delivered during the click, nor once it returns; the completion is held for the
    // next wait.
    QCOMPARE(deliveredDuringCall, 0);
    QCOMPARE(heldDelivered(), 0);
    QElapsedTimer clock;
    clock.start();
    // The wait ends on the held completion with no new load, well before the 5 s limit.
    QVERIFY(driver.waitForPage("held.pl").arrived());
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(heldDelivered(), 1);
}

void TestPageDriver::fileFieldSurvivesALostKey()
{
    // The page takes the focus away once, right after the file input got it:
    // the first Space goes elsewhere and must be pressed again.
    load(QStringLiteral(R"(<!doctype html><body><input type="text" id="other">
<input type="file" id="document" onfocus="if (!window.stolen) { window.stolen = true;
  setTimeout(function () { document.getElementById('other').focus(); }, 0); }">
</body>)"), QStringLiteral("http://127.0.0.1:9/tel_fax.pl"));
    PageDriver &driver = *m_browser->driver;
    // The name has a space, parentheses, a plus and a percent sign, characters that an URL or a
    // chooser could alter.
    const QString document = m_browser->folder.filePath("lettre (1) +%.pdf");
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int index = driver.findElement("INPUT", "id", 1, "document");
    driver.attachFile(index, document);
    // The input must hold one file, named by its base name only.
    const QJsonValue names = m_browser->host->call("fileNames", QJsonArray{index}).value;
    QCOMPARE(names.toArray(), QJsonArray{"lettre (1) +%.pdf"});
    QVERIFY(driver.fileInputHolds(index, document));
    // A key that missed the page would land in the line edit beside it.
    QCOMPARE(m_browser->otherField->text(), QString());  // no key went astray out of the page
}

void TestPageDriver::fileFieldRightAfterALoadTakesTheFirstKey()
{
    // A new document drops keys until its first paint: the key pressed at once after the
    // load must not be lost, which would cost a second press a second later.
    PageServer site({{"/tel_fax.pl", {"<!doctype html><title>Fax</title><form><p>Document :"
                                      "<input type=\"file\" id=\"document\"></p></form>"}}});
    PageDriver &driver = *m_browser->driver;
    const QString document = m_browser->folder.filePath("lettre.pdf");
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Eight fresh loads, each at a different query, so every round starts on a new document.
    for (int round = 0; round < 8; ++round) {
        driver.navigate(QUrl(site.address() + QStringLiteral("/tel_fax.pl?round=%1").arg(round)), "tel_fax.pl");
        QSignalSpy requested(m_browser->host.get(), &BrowserHost::uploadRequested);
        QElapsedTimer clock;
        clock.start();
        driver.attachFile(driver.findElement("INPUT", "id", 1, "document"), document);
        // Under 900 ms, so the first key press was taken rather than repeated a second later.
        QVERIFY2(clock.elapsed() < 900, qPrintable(QStringLiteral("round %1: %2 ms").arg(round).arg(clock.elapsed())));
        // Exactly one chooser request per attach, so no key was pressed twice.
        QCOMPARE(requested.count(), 1);
        QVERIFY(driver.fileInputHolds(driver.findElement("INPUT", "id", 1, "document"), document));
    }
}

void TestPageDriver::attachFileGivesTheFocusBack_data()
{
    QTest::addColumn<bool>("fileInput");  // else the element is a text input, which the driver refuses
    QTest::newRow("chooser answered") << true;
    QTest::newRow("attaching fails") << false;
}

void TestPageDriver::attachFileGivesTheFocusBack()
{
    // The user's control had the keyboard before the upload's key press: anything
    // typed after must go there again, not to the page.
    QFETCH(bool, fileInput);
    PageDriver &driver = *m_browser->driver;
    // The container must be the active window before the line edit can really take the keyboard
    // focus, which QTRY_COMPARE waits for.
    QApplication::setActiveWindow(&m_browser->container);
    m_browser->otherField->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_browser->otherField);
    const QString document = m_browser->folder.filePath("lettre.pdf");
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const int index = fileInput ? driver.findElement("INPUT", "id", 1, "document")
                                : driver.findElement("INPUT", "id", 1, "destinataire");
    // The text input makes attachFile fail, and the focus must come back in that case too.
    const bool failed = !driver.attachFile(index, document).arrived();

    QCOMPARE(failed, !fileInput);
    if (fileInput)
        QVERIFY(driver.fileInputHolds(index, document));
    QCOMPARE(QApplication::focusWidget(), m_browser->otherField);
}

void TestPageDriver::waitRules_data()
{
    QTest::addColumn<QStringList>("before");  // completed before the wait began
    QTest::addColumn<QStringList>("during");  // completed in one pass during the wait
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("quotaReached");
    QTest::addColumn<bool>("timesOut");
    // The page address is matched without regard to letter case.
    QTest::newRow("expected page") << QStringList() << QStringList{"http://h/TEL_FAX.pl"} << "tel_fax.pl" << false << false;
    // tel_ulfax.pl does not contain "tel_fax.pl", so it ends the wait only as the quota page.
    QTest::newRow("quota page is not the fax page") << QStringList() << QStringList{"http://h/tel_ulfax.pl"} << "tel_fax.pl" << true << false;
    // When both complete together, the quota page decides the end.
    QTest::newRow("quota wins in the same pass")
        << QStringList() << QStringList{"http://h/tel_fax.pl", "http://h/tel_ulfax.pl"} << "tel_fax.pl" << true << false;
    // Completions from before the wait are ignored, so this row runs until the 500 ms limit.
    QTest::newRow("page before the wait does not count")
        << QStringList{"http://h/console.pl"} << QStringList() << "console.pl" << false << true;
    // A frame's address ends the wait as the top page's would; the about:blank frame is not taken
    // for the expected page.
    QTest::newRow("frame address counts like the top") << QStringList() << QStringList{"about:blank", "http://ads/console.pl?cadre=1"} << "console.pl" << false << false;
}

void TestPageDriver::waitRules()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, during);
    QFETCH(QString, fragment);
    QFETCH(bool, quotaReached);
    QFETCH(bool, timesOut);
    PageDriver &driver = *m_browser->driver;
    driver.setWaitLimitMs(500);  // a short limit for the case that must time out
    BrowserHost *host = m_browser->host.get();
    // Emitted synchronously, before the wait starts.
    for (const QString &address : before)
        emit host->documentCompleted(address);
    // Emitted 50 ms later, from inside the wait.
    QTimer::singleShot(50, host, [&] {
        for (const QString &address : during)
            emit host->documentCompleted(address);
    });
    const PageWait wait = driver.waitForPage(fragment);
    const PageWait::End expected = timesOut ? PageWait::End::TimedOut
        : quotaReached                     ? PageWait::End::QuotaPage
                                           : PageWait::End::Arrived;
    QCOMPARE(int(wait.end), int(expected));
    if (timesOut)
        QCOMPARE(wait.message, QStringLiteral("Délai dépassé en attendant la page %1").arg(fragment));
}

void TestPageDriver::waitEndsWhereTheSiteStops_data()
{
    QTest::addColumn<QByteArray>("start");    // the path navigated to, with a secret query
    QTest::addColumn<QByteArray>("startPage");
    QTest::addColumn<int>("consoleDelayMs");  // how long the server holds console.pl
    QTest::addColumn<QString>("message");     // of the wait's end; empty: the page comes. SITE stands for the site
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // The page is at rest after 1.5 s quiet, the wait limit 20 s.
    const QByteArray refusal = "<!doctype html><title>Connexion - Nubo</title>"
                               "<p>Identifiant ou mot de passe incorrect</p>";
    QTest::newRow("top page at another address settles")
        << QByteArray("/login/login.pl") << refusal << 0
        << "Le site indique : « Identifiant ou mot de passe incorrect » (page « Connexion - Nubo », SITE/login/login.pl)"
        << 0 << 8000;
    // Its error element, not the rest of its text; and never the address's query.
    QTest::newRow("the page's error element is quoted")
        << QByteArray("/login/login.pl")
        << QByteArray("<!doctype html><title>Nubo - Erreur</title><h1>Espace abonné</h1>"
                      "<div class=\"erreur\">Identifiant ou mot de passe incorrect,\n   ou session expirée.</div>"
                      "<form><input name=login></form>")
        << 0
        << "Le site indique : « Identifiant ou mot de passe incorrect, ou session expirée. » "
           "(page « Nubo - Erreur », SITE/login/login.pl)"
        << 0 << 8000;
    // A waiting page that moves on by itself later than the settle time.
    QTest::newRow("a refresh after 5 s is waited for")
        << QByteArray("/login/login.pl")
        << QByteArray("<!doctype html><title>Connexion</title><meta http-equiv=\"refresh\" content=\"5;url=/console.pl\">"
                      "<p>Connexion en cours…</p>")
        << 0 << QString() << 5000 << 12000;
    // A refusal that moves back to the login form ends soon after that form settles,
    // with the refusal's words.
    QTest::newRow("a refusal that refreshes to the login form")
        << QByteArray("/login/login.pl")
        << QByteArray("<!doctype html><title>Connexion - Nubo</title><meta http-equiv=\"refresh\" content=\"1;url=/\">"
                      "<p class=\"erreur\">Identifiant ou mot de passe incorrect</p>")
        << 0
        << "Le site indique : « Identifiant ou mot de passe incorrect » (page « Connexion », SITE/)"
        << 2400 << 8000;
    // The engine's own title of such a page is its address, query and all.
    QTest::newRow("untitled page is named by its address alone")
        << QByteArray("/login/login.pl") << QByteArray("<!doctype html><p>Refus</p>") << 0
        << "Le site indique : « Refus » (page SITE/login/login.pl)"
        << 0 << 8000;
    // The page goes on by itself after 1 s, so the wait must last at least that long and end on
    // arrival.
    QTest::newRow("a redirect by script after 1 s still reaches the page")
        << QByteArray("/login/login.pl")
        << QByteArray("<!doctype html><title>Connexion</title>"
                      "<script>setTimeout(function () { location.href = '/console.pl'; }, 1000);</script>")
        << 0 << QString() << 1000 << 8000;
    // The same timing as the script redirect, reached through a meta refresh.
    QTest::newRow("a redirect by meta refresh after 1 s still reaches the page")
        << QByteArray("/login/login.pl")
        << QByteArray("<!doctype html><title>Connexion</title><meta http-equiv=\"refresh\" content=\"1; url=/console.pl\">")
        << 0 << QString() << 1000 << 8000;
    // The frame is added 1.5 s after the load, and its address alone ends the wait.
    QTest::newRow("a late frame still counts")
        << QByteArray("/accueil.pl")
        << QByteArray("<!doctype html><title>Accueil</title><script>setTimeout(function () {"
                      " var frame = document.createElement('iframe'); frame.src = '/console.pl?cadre=1';"
                      " document.body.appendChild(frame); }, 1500);</script><body></body>")
        << 0 << QString() << 1500 << 8000;
    // While the next page loads the site is at work, however long it takes within the
    // limit, though the engine still shows the page before it.
    QTest::newRow("a page slower than the settle time still comes")
        << QByteArray("/login/login.pl")
        << QByteArray("<!doctype html><title>Connexion</title>"
                      "<script>setTimeout(function () { location.href = '/console.pl'; }, 0);</script>")
        << 5000 << QString() << 4000 << 12000;  // past the settle time, at the page's pace
}

void TestPageDriver::waitEndsWhereTheSiteStops()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, startPage);
    QFETCH(int, consoleDelayMs);
    QFETCH(QString, message);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    // Three pages: the start page, the login form at "/", and console.pl held for the row's delay.
    PageServer site({{start, {startPage}},
                     {"/", {"<!doctype html><title>Connexion</title><form><input name=login></form>"}},
                     {"/console.pl", {"<!doctype html><title>Console</title><p>Console</p>", consoleDelayMs}}});
    PageDriver &driver = *m_browser->driver;
    driver.setWaitLimitMs(20000);

    QElapsedTimer clock;
    clock.start();
    // The message is compared whole with SITE replaced, so the login and password in the query
    // must not appear in it.
    const PageWait wait =
        driver.navigate(QUrl(site.address() + QString::fromLatin1(start) + "?login=0123456789&pass=s3cr%26t"),
                        "console.pl");
    const qint64 ms = clock.elapsed();

    // An empty expected message means the page arrived; otherwise the wait must stop on another
    // page.
    QCOMPARE(int(wait.end), int(message.isEmpty() ? PageWait::End::Arrived : PageWait::End::StoppedElsewhere));
    QCOMPARE(wait.message, QString(message).replace("SITE", site.address()));
    QVERIFY2(ms >= minMs && ms < maxMs, qPrintable(QStringLiteral("ended after %1 ms").arg(ms)));
}

void TestPageDriver::waitEndsWhenCancelled()
{
    // The window asks for the stop when it closes or is hidden: the driver knows no window.
    PageDriver &driver = *m_browser->driver;
    // The cancel is asked 100 ms into the wait, from the event loop the wait keeps turning.
    QTimer::singleShot(100, &driver, [&] { driver.cancel(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(int(driver.waitForPage("never.pl").end), int(PageWait::End::Cancelled));
    QVERIFY(clock.elapsed() < 3000);
    // Cancelling lasts.
    clock.restart();
    // The second wait returns at once because the cancel still holds.
    QCOMPARE(int(driver.waitForPage("never.pl").end), int(PageWait::End::Cancelled));
    QVERIFY(clock.elapsed() < 1000);
    // Element searches also give nothing once cancelled.
    QCOMPARE(driver.findElement("A", "HREF", 1, "sommaire=telephone"), -1);
}

void TestPageDriver::elementIsWaitedFor_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("usable");  // asked for an element that takes a click
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    const QByteArray head = "<!doctype html><title>Fax - Nubo</title><p>Envoyer un fax</p><div id=zone></div>";
    // The script inserts the button 700 ms after the load; %1 lets a row add to its value.
    const QByteArray later = "<script>addEventListener('load', function () { setTimeout(function () {"
                             " document.getElementById('zone').innerHTML = '<input type=submit value=Envoyer%1>';"
                             " }, 700); });</script>";
    const int arrived = int(PageWait::End::Arrived);
    QTest::newRow("there at once") << head + "<input type=submit value=Envoyer>" << false << arrived << 0 << 1000;
    QTest::newRow("drawn by the site's script after the load")
        << head + QByteArray(later).replace("%1", "") << false << arrived << 600 << 4000;
    // The element never comes; the wait ends once the page is at rest, between 1.4 s and 5 s, far
    // from the 20 s limit.
    QTest::newRow("never there: at rest, not at the limit")
        << head << false << int(PageWait::End::NotThere) << 1400 << 5000;
    // Asked for a usable element: the button is present but disabled, and it is enabled 700 ms
    // later.
    QTest::newRow("enabled by the site's script")
        << head + "<input type=submit value=Envoyer disabled id=b><script>setTimeout(function () {"
                  " document.getElementById('b').disabled = false; }, 700);</script>"
        << true << arrived << 600 << 4000;
    QTest::newRow("never enabled")
        << head + "<input type=submit value=Envoyer disabled>" << true << int(PageWait::End::Unusable) << 1400 << 5000;
    // The button has no disabled attribute of its own, yet its disabled field set makes it
    // unusable.
    QTest::newRow("in a disabled field set")
        << head + "<fieldset disabled><input type=submit value=Envoyer></fieldset>" << true
        << int(PageWait::End::Unusable) << 1400 << 5000;
}

void TestPageDriver::elementIsWaitedFor()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, usable);
    QFETCH(int, end);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    PageServer site({{"/tel_fax.pl", {page}}});
    PageDriver &driver = *m_browser->driver;
    driver.setWaitLimitMs(20000);
    QVERIFY(driver.navigate(QUrl(site.address() + "/tel_fax.pl"), "tel_fax.pl").arrived());
    QElapsedTimer clock;
    clock.start();
    // INPUT whose value contains "Envoyer", first occurrence, usable only if the row asks for it.
    const PageWait wait = driver.waitForElement({"INPUT", "value", "Envoyer", 1, usable});
    const qint64 ms = clock.elapsed();
    QCOMPARE(int(wait.end), end);
    QVERIFY2(ms >= minMs && ms < maxMs, qPrintable(QStringLiteral("ended after %1 ms").arg(ms)));
    if (wait.arrived()) {
        QVERIFY(wait.element >= 0);
    } else {
        // What the page at rest says, for the user to read.
        QCOMPARE(wait.page.title, QStringLiteral("Fax - Nubo"));
        QCOMPARE(wait.page.message(), QStringLiteral("Envoyer un fax"));
    }
}

void TestPageDriver::submissionIsSeenLeaving_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("a form's button") << QByteArray("<form method=post action=/answer.pl><input name=x value=1>"
                                                   "<input type=submit value=Envoyer></form>")
                                     << true << 3000;
    // A POST sent by the page's script with no form must also be seen leaving.
    QTest::newRow("a site script's own POST")
        << QByteArray("<input type=button value=Envoyer onclick=\"fetch('/answer.pl', {method: 'POST', body: 'x'})\">")
        << true << 3000;
    // Nothing leaves, so the wait ends as NotThere within 5 s.
    QTest::newRow("a button that does nothing") << QByteArray("<input type=button value=Envoyer>") << false << 5000;
    QTest::newRow("a form whose script stops it")
        << QByteArray("<form method=post action=/answer.pl onsubmit=\"return false\">"
                      "<input type=submit value=Envoyer></form>")
        << false << 5000;
}

void TestPageDriver::submissionIsSeenLeaving()
{
    QFETCH(QByteArray, button);
    const QByteArray html = button;
    QFETCH(bool, leaves);
    QFETCH(int, maxMs);
    PageServer site({{"/tel_fax.pl", {"<!doctype html><title>Fax</title>" + html}},
                     {"/answer.pl", {"<!doctype html><title>Fax</title><p>Merci</p>", 1000}}});
    PageDriver &driver = *m_browser->driver;
    driver.setWaitLimitMs(20000);
    QVERIFY(driver.navigate(QUrl(site.address() + "/tel_fax.pl"), "tel_fax.pl").arrived());
    const PageWait send = driver.waitForElement({"INPUT", "value", "Envoyer", 1, true});
    QVERIFY(send.arrived());
    driver.forgetSubmission();
    QElapsedTimer clock;
    clock.start();
    // The click itself must succeed; the wait below decides whether anything left.
    QVERIFY(driver.click(send.element).ok());
    const PageWait left = driver.waitForSubmission();
    QCOMPARE(int(left.end), int(leaves ? PageWait::End::Arrived : PageWait::End::NotThere));
    QVERIFY2(clock.elapsed() < maxMs, qPrintable(QStringLiteral("ended after %1 ms").arg(clock.elapsed())));
}

void TestPageDriver::waitEndsWhenThePageProcessDies()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill()");
#else
    PageDriver &driver = *m_browser->driver;
    // The pid of the engine process that renders the page; the kill needs it positive.
    const qint64 pid = m_browser->view->page()->renderProcessPid();
    QVERIFY(pid > 0);
    // SIGKILL 100 ms into the wait, so the process dies while the driver is waiting.
    QTimer::singleShot(100, &driver, [pid] { ::kill(pid_t(pid), SIGKILL); });
    QElapsedTimer clock;
    clock.start();
    const PageWait wait = driver.waitForPage("never.pl");
    QCOMPARE(int(wait.end), int(PageWait::End::ProcessGone));
    QVERIFY2(wait.message.contains("processus"), qPrintable(wait.message));
    // The loss must end the wait at once, not at the 5 s limit.
    QVERIFY(clock.elapsed() < 3000);  // at once, not at the limit
#endif
}

QTEST_MAIN(TestPageDriver)
#include "tst_pagedriver.moc"
