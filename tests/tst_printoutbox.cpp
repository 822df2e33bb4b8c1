// Documents printed to the Zirired queue without a number: the window offers them
// from the outbox, and removes each once it is sent.
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "core/Outbox.h"

#include <QDateTime>

namespace {

// Expected log line when a document is taken from the print outbox. %1 receives the bare file name
// and not the full path, as every arg() call below shows.
const QString FromPrinting = QStringLiteral("infDocument venu de l'impression : %1");

// A document as the print queue leaves it, last modified secondsAgo ago.
QString printed(const QString &folder, const QString &name, int secondsAgo, const QByteArray &bytes = "%PDF-1.4 x")
{
    const QString path = folder + QLatin1Char('/') + name;
    writeAll(path, bytes);
    // The file is reopened after writeAll because setFileTime needs an open QFile. The time is set
    // last because writing the bytes would update the modification time again.
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
    return path;
}

} // namespace

class TestPrintOutbox : public QObject {
    Q_OBJECT
private slots:
    void onlyFinishedOwnDocumentsWait_data();
    void onlyFinishedOwnDocumentsWait();
    void windowStartsWithTheOldest();
    void openWindowTakesANewOne();
    void sentDocumentLeavesTheOutbox_data();
    void sentDocumentLeavesTheOutbox();

private:
    // A window whose outbox is a folder of the test's own.
    std::unique_ptr<WindowFixture> windowOn(const QString &site, const QString &outbox)
    {
        // Replaces the fixture's form with a MainWindow built from the fixture's options plus the
        // test's outbox folder. Callers show the window themselves. An empty site string is passed
        // by the tests that never send anything.
        auto window = std::make_unique<WindowFixture>(site);
        MainWindow::Options options = window->options();
        options.outboxPath = outbox;
        window->form = std::make_unique<MainWindow>(options);
        return window;
    }
};

// Each row names one kind of entry that must not be offered next to a plain document: a dot-named
// file still being written, an empty file, a symbolic link, and a folder.
void TestPrintOutbox::onlyFinishedOwnDocumentsWait_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("still being written, under a dot name") << QStringLiteral("dot");
    QTest::newRow("empty") << QStringLiteral("empty");
    QTest::newRow("link to another file") << QStringLiteral("link");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestPrintOutbox::onlyFinishedOwnDocumentsWait()
{
    QFETCH(QString, kind);
    QTemporaryDir outbox;
    // plain is 10 seconds old and the dot and empty files are 100, so those two would come first
    // if they were kept. The comparison accepts only plain, so they must be left out rather than
    // merely sorted later.
    const QString plain = printed(outbox.path(), QStringLiteral("plain.pdf"), 10);
    const QString odd = outbox.filePath(QStringLiteral("odd.pdf"));
    if (kind == QLatin1String("dot"))
        printed(outbox.path(), QStringLiteral(".job-12.pdf"), 100);
    else if (kind == QLatin1String("empty"))
        printed(outbox.path(), QStringLiteral("odd.pdf"), 100, QByteArray());
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), odd));
    else
        QVERIFY(QDir().mkpath(odd));
    QCOMPARE(waitingDocuments(outbox.path()), QStringList{plain});
}

void TestPrintOutbox::windowStartsWithTheOldest()
{
    QTemporaryDir outbox;
    printed(outbox.path(), QStringLiteral("newer.pdf"), 10);
    // This document is 600 seconds old against 10 for newer.pdf, so it must be offered first. Its
    // name has a space and a non-ASCII character, and the log line carries the bare name.
    const QString oldest = printed(outbox.path(), QStringLiteral("Facture n°12.pdf"), 600);
    auto window = windowOn(QString(), outbox.path());
    window->form->show();
    // QTRY_COMPARE polls because the document is offered after show() rather than at once. The
    // edit shows the path with native separators.
    QTRY_COMPARE(window->edit("documentEdit")->text(), QDir::toNativeSeparators(oldest));
    QCOMPARE(window->logLines(), QStringList{FromPrinting.arg(QStringLiteral("Facture n°12.pdf"))});
    QVERIFY(window->log()->isVisible());
}

void TestPrintOutbox::openWindowTakesANewOne()
{
    QTemporaryDir outbox;
    auto window = windowOn(QString(), outbox.path());
    window->form->show();
    window->edit("documentEdit")->setText(QStringLiteral("/home/marie/typed by hand.pdf"));
    // The outbox is still empty, so the short wait must log nothing and leave the typed path
    // alone.
    QTest::qWait(50);
    QVERIFY(window->logLines().isEmpty());

    // As the queue does it: written under a dot name, then renamed whole.
    const QString partial = printed(outbox.path(), QStringLiteral(".incoming"), 0);
    // After 200 ms the dot-named file must still be ignored, and the typed path must be unchanged.
    QTest::qWait(200);
    QCOMPARE(window->edit("documentEdit")->text(), QStringLiteral("/home/marie/typed by hand.pdf"));
    const QString whole = outbox.filePath(QStringLiteral("Lettre.pdf"));
    QVERIFY(QFile::rename(partial, whole));
    // The rename inside the same folder is what makes the document eligible. The window must then
    // replace the typed text without the user doing anything.
    QTRY_COMPARE(window->edit("documentEdit")->text(), QDir::toNativeSeparators(whole));
    QCOMPARE(window->logLines(), QStringList{FromPrinting.arg(QStringLiteral("Lettre.pdf"))});
}

void TestPrintOutbox::sentDocumentLeavesTheOutbox_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("lastLine");  // of a document kept
    QTest::newRow("sent: removed, the next offered") << QStringList() << true << 1 << QString();
    // In quota mode the site refuses the document, so it holds no record and the document stays in
    // the outbox.
    QTest::newRow("quota: kept") << QStringList{"--mode", "quota"} << false << 0 << Expected::Quota;
    // The site may hold it: the user checks there before sending it again.
    QTest::newRow("perhaps sent: kept")
        << QStringList{"--fault", "cut@submit"} << false << 1 << Expected::Uncertain;
    // The site accepts at most 10 bytes. "%PDF-1.4 first" is 14 bytes, so it is refused and
    // nothing is recorded.
    QTest::newRow("rejected by the site: kept")
        << QStringList{"--max-size", "10"} << false << 0 << QStringLiteral("err  Le document dépasse la taille "
                                                                          "maximale autorisée (10 octets).");
}

void TestPrintOutbox::sentDocumentLeavesTheOutbox()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(bool, sent);
    QFETCH(int, records);
    QFETCH(QString, lastLine);
    SimServer site(siteOptions);
    QVERIFY(site.isRunning());
    QTemporaryDir outbox;
    // first is 600 seconds old and second is 10, so first is offered first. The differing contents
    // let the site record show which file arrived.
    const QString first = printed(outbox.path(), QStringLiteral("first.pdf"), 600, "%PDF-1.4 first");
    const QString second = printed(outbox.path(), QStringLiteral("second.pdf"), 10, "%PDF-1.4 second");
    auto window = windowOn(site.address(), outbox.path());
    window->form->show();
    QTRY_COMPARE(window->edit("documentEdit")->text(), QDir::toNativeSeparators(first));
    window->fill(TestAccount::Login, TestAccount::Password, TestAccount::Recipient, window->edit("documentEdit")->text());

    // The checks below follow the click without polling, so they expect the send to be finished
    // when click() returns.
    window->sendButton()->click();

    if (sent) {
        QCOMPARE(site.records().size(), 1);
        QCOMPARE(site.records().first()["file_name"].toString(), QStringLiteral("first.pdf"));
        // On success the sent file is deleted from disk, and the next oldest document, second, is
        // offered and logged.
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(window->edit("documentEdit")->text(), QDir::toNativeSeparators(second));
        QCOMPARE(window->logLines().last(), FromPrinting.arg(QStringLiteral("second.pdf")));
    } else {
        QCOMPARE(site.records().size(), records);
        QVERIFY(QFileInfo::exists(first));
        QCOMPARE(window->edit("documentEdit")->text(), QDir::toNativeSeparators(first));
        QCOMPARE(window->logLines().last(), lastLine);
    }
    // Counts the documents still waiting. After a send only second remains; in every other case
    // both are kept.
    QCOMPARE(waitingDocuments(outbox.path()).size(), sent ? 1 : 2);
}

// QTEST_MAIN creates a GUI application, which the window tests need.
QTEST_MAIN(TestPrintOutbox)
#include "tst_printoutbox.moc"
