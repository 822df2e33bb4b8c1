// A provider's pages are heavier than the simulated site's by default: images and
// style sheets of its own, answered late, a statistics server that never answers,
// links written by script. None of that may stop a fax, nor slow it to the wait limit.
#include "support/ExpectedTexts.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"

#include <QElapsedTimer>

namespace {

using TestAccount::Login;
using TestAccount::Password;
constexpr int DocumentSize = 20 * 1024 + 3;
// Short, so that a wait held by an asset shows as a failure rather than a slow pass.
constexpr double WaitSeconds = 8;

} // namespace

class TestHeavyPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sendGoesThrough_data();
    void sendGoesThrough();

private:
    QTemporaryDir m_home;
};

void TestHeavyPages::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestHeavyPages::sendGoesThrough_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QStringList>("lastLines");
    const QStringList heavy{"--assets", "20", "--asset-ms", "200"};
    QTest::newRow("twenty slow assets a page") << heavy << Expected::SuccessTail;
    QTest::newRow("a statistics image that never answers") << QStringList{"--hanging-asset"} << Expected::SuccessTail;
    QTest::newRow("a statistics script that never answers")
        << QStringList{"--hanging-asset=script"} << Expected::SuccessTail;
    QTest::newRow("the telephone link written by script at load")
        << QStringList{"--links-by-script"} << Expected::SuccessTail;
    QTest::newRow("all of it at once")
        << heavy + QStringList{"--hanging-asset", "--links-by-script"} << Expected::SuccessTail;
    QTest::newRow("a framed console on heavy pages") << heavy + QStringList{"--mode", "frame"} << Expected::SuccessTail;
    QTest::newRow("the quota page on heavy pages")
        << heavy + QStringList{"--hanging-asset", "--mode", "quota"} << QStringList{Expected::Quota};
}

void TestHeavyPages::sendGoesThrough()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QStringList, lastLines);
    SimServer site(QStringList{"--login", Login, "--password", Password} + siteOptions);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), WaitSeconds);
    const QString document = window.fillWithNewDocument(Login, Password, "01 23 45 67 89", DocumentSize);
    const QByteArray sha256 = fileSha256(document);
    window.form->show();

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();
    qInfo("the send took %lld ms", clock.elapsed());

    const QStringList lines = window.logLines();
    QVERIFY2(lines.mid(lines.size() - lastLines.size()) == lastLines, qPrintable(lines.join(QStringLiteral("\n"))));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(QStringLiteral("\n"))));
    if (lastLines == Expected::SuccessTail)
        verifyOneNewFax(site, 0, {Login, TestAccount::Recipient, {}, "doc.pdf", DocumentSize, sha256});
    else
        QCOMPARE(site.records().size(), 0);
}

QTEST_MAIN(TestHeavyPages)
#include "tst_heavypages.moc"
