// The page driver on small documents in the real engine.
#include "WindowFixture.h"
#include "platform/BrowserHost.h"
#include "platform/Error.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEngineView>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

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

} // namespace

class TestPageDriver : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findElement_data();
    void findElement();
    void unexpectedElementRaises_data();
    void unexpectedElementRaises();
    void clickWithoutElementPostsTheLine();
    void fileFieldWithMissingFilePostsTheLine();
    void notificationsDuringACallReachTheNextWait();
    void fileFieldSurvivesALostKey();
    void waitRules_data();
    void waitRules();
    void waitEndsWhenTheWindowCloses();
    void waitEndsWhenThePageProcessDies();
    void engineVersionIsNotOld();

private:
    void load(const QString &html, const QString &address);
    std::unique_ptr<WindowFixture> m_window;
};

void TestPageDriver::init()
{
    m_window = std::make_unique<WindowFixture>(QStringLiteral("http://127.0.0.1:9"), 5);
    m_window->form->show();
    load(Fixture, QStringLiteral("http://127.0.0.1:9/console.pl"));
}

void TestPageDriver::cleanup()
{
    m_window.reset();
}

void TestPageDriver::load(const QString &html, const QString &address)
{
    QSignalSpy completed(m_window->form->browser(), &BrowserHost::documentCompleted);
    m_window->form->webBrowser()->setHtml(html, QUrl(address));
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() > 0 && completed.last().first().toString() == address, 20000);
}

void TestPageDriver::findElement_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("expectedText");  // text of the element found; empty: none
    QTest::newRow("first match") << "A" << "HREF" << 1 << "sommaire=telephone" << "Téléphone";
    QTest::newRow("occurrence 2, value case ignored") << "A" << "HREF" << 2 << "sommaire=telephone" << "Encore";
    QTest::newRow("occurrence past the last") << "A" << "HREF" << 3 << "sommaire=telephone" << "";
    QTest::newRow("lower-case tag") << "a" << "href" << 1 << "sommaire=internet" << "Internet";
    QTest::newRow("upper-case fragment") << "INPUT" << "value" << 1 << "ENVOYER" << "submit";
    QTest::newRow("tag must be equal, not contained") << "SPA" << "HREF" << 1 << "sommaire" << "";
    QTest::newRow("element inside a frame not searched") << "A" << "HREF" << 1 << "frame=only" << "";
    QTest::newRow("fragment outside ASCII") << "A" << "href" << 1 << "/CAFÉ" << "Café";
    QTest::newRow("upper case longer than the text") << "A" << "title" << 1 << "GROSSE STRASSE" << "Café";
    QTest::newRow("absent attribute") << "INPUT" << "value" << 1 << "destinataire" << "";
    QTest::newRow("empty fragment matches an absent attribute") << "INPUT" << "value" << 1 << "" << "text";
}

void TestPageDriver::findElement()
{
    QFETCH(QString, tag);
    QFETCH(QString, attribute);
    QFETCH(int, occurrence);
    QFETCH(QString, fragment);
    QFETCH(QString, expectedText);
    const int index = m_window->form->WBFindElement(tag, attribute, occurrence, fragment);
    if (expectedText.isEmpty()) {
        QCOMPARE(index, -1);
        return;
    }
    QVERIFY(index >= 0);
    // Check the index the way the other operations use it: position among all elements.
    QVariant text;
    bool done = false;
    m_window->form->webBrowser()->page()->runJavaScript(
        QStringLiteral("(function(e){return e.tagName === 'INPUT' ? e.type : e.textContent;})(document.getElementsByTagName('*')[%1])").arg(index),
        [&](const QVariant &v) { text = v; done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(text.toString(), expectedText);
}

void TestPageDriver::unexpectedElementRaises_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("value on a link") << "value";
    QTest::newRow("value on a text area") << "textarea";
    QTest::newRow("checked on a link") << "checked";
    QTest::newRow("file on a text input") << "file";
}

void TestPageDriver::unexpectedElementRaises()
{
    QFETCH(QString, operation);
    TFormMain &form = *m_window->form;
    const int link = form.WBFindElement("A", "HREF", 1, "sommaire");
    const int textarea = form.WBFindElement("TEXTAREA", "id", 1, "notes");
    const int text = form.WBFindElement("INPUT", "id", 1, "destinataire");
    QTemporaryFile document;
    QVERIFY(document.open());
    try {
        if (operation == "value")
            form.WBSetValue(link, "x");
        else if (operation == "textarea")
            form.WBSetValue(textarea, "x");
        else if (operation == "checked")
            form.WBSetChecked(link, true);
        else
            form.WBSetFileField(text, document.fileName());
        QFAIL("no exception");
    } catch (const Error &error) {
        QVERIFY2(error.message().startsWith("WB"), qPrintable(error.message()));
    }
}

void TestPageDriver::clickWithoutElementPostsTheLine()
{
    m_window->form->WBClick(-1);
    QCOMPARE(m_window->logLines(), QStringList{"errWBClick(-1) : Invalid index"});
}

void TestPageDriver::fileFieldWithMissingFilePostsTheLine()
{
    const QString missing = m_window->folder() + "/absent file.pdf";
    m_window->form->WBSetFileField(7, missing);
    m_window->form->WBSetFileField(-1, missing);
    const QString line = QStringLiteral("errWBSetFileField(%1, \"%2\") : File not found");
    QCOMPARE(m_window->logLines(), (QStringList{line.arg(7).arg(missing), line.arg(-1).arg(missing)}));
}

void TestPageDriver::notificationsDuringACallReachTheNextWait()
{
    TFormMain &form = *m_window->form;
    BrowserHost *host = form.browser();
    QSignalSpy delivered(host, &BrowserHost::documentCompleted);
    int deliveredDuringCall = -1;
    // The page is busy for 400 ms inside the click; a document completes meanwhile.
    QTimer::singleShot(100, host, [&] {
        emit host->page()->documentCompleted(QStringLiteral("http://127.0.0.1:9/held.pl"));
        deliveredDuringCall = delivered.count();
    });
    form.WBClick(form.WBFindElement("A", "id", 1, "slow"));
    QCOMPARE(deliveredDuringCall, 0);
    QCOMPARE(delivered.count(), 0);
    QElapsedTimer clock;
    clock.start();
    form.WBWaitForPage("held.pl");
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(delivered.count(), 1);
}

void TestPageDriver::fileFieldSurvivesALostKey()
{
    // The page takes the focus away once, right after the file input got it:
    // the first Space goes elsewhere and must be pressed again.
    load(QStringLiteral(R"(<!doctype html><body><input type="text" id="other">
<input type="file" id="document" onfocus="if (!window.stolen) { window.stolen = true;
  setTimeout(function () { document.getElementById('other').focus(); }, 0); }">
</body>)"), QStringLiteral("http://127.0.0.1:9/tel_fax.pl"));
    TFormMain &form = *m_window->form;
    const QString document = m_window->folder() + "/lettre (1) +%.pdf";
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int index = form.WBFindElement("INPUT", "id", 1, "document");
    form.WBSetFileField(index, document);
    const QJsonValue names = form.browser()->call("fileNames", QJsonArray{index});
    QCOMPARE(names.toArray(), QJsonArray{"lettre (1) +%.pdf"});
    QCOMPARE(m_window->edit("EditLogin")->text(), QString());  // no key went astray into the window
}

void TestPageDriver::waitRules_data()
{
    QTest::addColumn<QStringList>("before");  // completed before the wait began
    QTest::addColumn<QStringList>("during");  // completed in one pass during the wait
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("limitReached");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("expected page") << QStringList() << QStringList{"http://h/TEL_FAX.pl"} << "tel_fax.pl" << false << false;
    QTest::newRow("quota page is not the fax page") << QStringList() << QStringList{"http://h/tel_ulfax.pl"} << "tel_fax.pl" << true << false;
    QTest::newRow("quota wins in the same pass")
        << QStringList() << QStringList{"http://h/tel_fax.pl", "http://h/tel_ulfax.pl"} << "tel_fax.pl" << true << false;
    QTest::newRow("page before the wait does not count")
        << QStringList{"http://h/console.pl"} << QStringList() << "console.pl" << false << true;
    QTest::newRow("frame address counts like the top") << QStringList() << QStringList{"about:blank", "http://ads/console.pl?cadre=1"} << "console.pl" << false << false;
}

void TestPageDriver::waitRules()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, during);
    QFETCH(QString, fragment);
    QFETCH(bool, limitReached);
    QFETCH(bool, timesOut);
    // A short limit for the case that must time out.
    QFile ini(m_window->settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Site]\nAddress=http://127.0.0.1:9\nWaitSeconds=0.5\n");
    ini.close();
    TFormMain &form = *m_window->form;
    BrowserHost *host = form.browser();
    for (const QString &address : before)
        emit host->documentCompleted(address);
    QTimer::singleShot(50, host, [&] {
        for (const QString &address : during)
            emit host->documentCompleted(address);
    });
    bool timedOut = false;
    try {
        form.WBWaitForPage(fragment);
    } catch (const Error &error) {
        timedOut = true;
        QCOMPARE(error.message(), QStringLiteral("Délai dépassé en attendant la page %1").arg(fragment));
    }
    QCOMPARE(timedOut, timesOut);
    QCOMPARE(form.limitReached(), limitReached);
}

void TestPageDriver::waitEndsWhenTheWindowCloses()
{
    TFormMain &form = *m_window->form;
    QTimer::singleShot(100, &form, [&] { form.close(); });
    QElapsedTimer clock;
    clock.start();
    form.WBWaitForPage("never.pl");
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!form.limitReached());
}

void TestPageDriver::waitEndsWhenThePageProcessDies()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill()");
#else
    TFormMain &form = *m_window->form;
    const qint64 pid = form.webBrowser()->page()->renderProcessPid();
    QVERIFY(pid > 0);
    QTimer::singleShot(100, &form, [pid] { ::kill(pid_t(pid), SIGKILL); });
    QElapsedTimer clock;
    clock.start();
    try {
        form.WBWaitForPage("never.pl");
        QFAIL("the wait went on as if nothing happened");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains("processus"), qPrintable(error.message()));
    }
    QVERIFY(clock.elapsed() < 3000);  // at once, not at the limit
#endif
}

void TestPageDriver::engineVersionIsNotOld()
{
    QVERIFY(!TFormMain::IEVersion().isEmpty());
    QVERIFY(!TFormMain::IsOldIE());
}

QTEST_MAIN(TestPageDriver)
#include "tst_pagedriver.moc"
