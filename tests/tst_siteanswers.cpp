// What the site answers to a send, and what the user is told of it, through the
// window and the command line alike: a fax is "sent" only on the site's word, a
// refusal quotes the site, and a document that went without an answer is reported
// as perhaps sent, never as failed, so that nobody sends it twice.
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "core/FaxResult.h"
#include "gui/RecipientCompletion.h"
#include "journal/Journal.h"

#include <QCompleter>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

using SecondAccount::Login;
using SecondAccount::Password;
const QString Recipient = QStringLiteral("+33 1 23 45 67 89");
constexpr int DocumentSize = 4000;

using namespace Expected;

QString siteWords(const QString &text)
{
    return QStringLiteral("err  ") + text;
}

} // namespace

class TestSiteAnswers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answeredInTheWindow_data() { answers(); }
    void answeredInTheWindow();
    void answeredOnTheCommandLine_data() { answers(); }
    void answeredOnTheCommandLine();
    void recipientAfterAnUncertainOneIsStillSent();
    void rejectedNumberIsNotOfferedAgain();

private:
    // The answers of the site, each tried from the window and from the command line.
    static void answers();

    QTemporaryDir m_home;
};

void TestSiteAnswers::initTestCase()
{
    // Start-up registers the program with the desktop: keep that in our folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestSiteAnswers::answers()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QString>("password");     // the one typed; the site's is Password
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("waitSeconds");
    QTest::addColumn<int>("result");           // FaxResult
    QTest::addColumn<QStringList>("lastLines"); // how the log ends; SITE stands for the site
    QTest::addColumn<bool>("errorBox");        // the window reports it in an error box too
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("records");          // faxes the site holds afterwards
    QTest::addColumn<int>("maxMs");            // 0: no bound of its own

    const auto sent = int(FaxResult::Sent);
    const auto rejected = int(FaxResult::Rejected);
    const auto failed = int(FaxResult::Failed);
    const auto uncertain = int(FaxResult::Uncertain);

    QTest::newRow("foreign number rejected by the site")
        << QStringList() << Password << "+44 20 7946 0000" << 20.0 << rejected
        << QStringList{Rejected, siteWords("Le numéro du destinataire n'est pas valide : seuls les numéros "
                                           "français à 10 chiffres sont acceptés.")}
        << false << 1 << 0 << 0;
    QTest::newRow("document larger than the site takes")
        << QStringList{"--max-size", "1000"} << Password << Recipient << 20.0 << rejected
        << QStringList{Rejected, siteWords("Le document dépasse la taille maximale autorisée (1000 octets).")}
        << false << 1 << 0 << 0;
    QTest::newRow("503 answer to the submission")
        << QStringList{"--fault", "http503@submit"} << Password << Recipient << 20.0 << failed
        << QStringList{Sending, "err" + advised(SiteError, "Le site a renvoyé l'erreur HTTP 503 pour la page SITE/tel_fax.pl")}
        << true << 1 << 0 << 0;
    // The site took the fax and answered past the limit.
    QTest::newRow("late answer after the fax was taken")
        << QStringList{"--fault", "late@submit", "--slow-ms", "8000"} << Password << Recipient << 2.0 << uncertain
        << QStringList{"errDélai dépassé en attendant la page tel_fax.pl", Uncertain} << true << 4 << 1 << 0;
    QTest::newRow("connection cut after the fax was taken")
        << QStringList{"--fault", "cut@submit"} << Password << Recipient << 20.0 << uncertain
        << QStringList{"errImpossible de charger la page SITE/tel_fax.pl : réponse incomplète, la connexion a été "
                       "coupée (erreur -354)",
                       Uncertain}
        << true << 4 << 1 << 0;
    QTest::newRow("waiting page after the login moves on by itself")
        << QStringList{"--login-wait", "4"} << Password << Recipient << 20.0 << sent << SuccessTail << false << 0
        << 1 << 0;
    QTest::newRow("result page that offers the form again")
        << QStringList{"--sent-page", "form"} << Password << Recipient << 20.0 << sent << SuccessTail << false << 0
        << 1 << 0;
    QTest::newRow("refusal page that refreshes to the login form")
        << QStringList{"--refusal-refresh", "2"} << "wrong" << Recipient << 30.0 << failed
        << QStringList{LoginFailed,
                       siteWords(SiteSays.arg(RefusalWords, "Connexion - Nubo", "SITE/"))}
        << false << 1 << 0 << 10000;
    QTest::newRow("session ended before the submission")
        << QStringList{"--end-session-after", "faxform"} << Password << Recipient << 20.0 << failed
        << QStringList{Sending, "err" + SiteSays.arg("Identifiant ou mot de passe incorrect, ou session expirée.",
                                                     "Session expirée - Nubo", "SITE/login/erreur.pl")}
        << true << 1 << 0 << 0;
}

void TestSiteAnswers::answeredInTheWindow()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QString, password);
    QFETCH(QString, to);
    QFETCH(double, waitSeconds);
    QFETCH(int, result);
    QFETCH(QStringList, lastLines);
    QFETCH(bool, errorBox);
    QFETCH(int, records);
    QFETCH(int, maxMs);
    SimServer site(SecondAccount::siteOptions() + siteOptions);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), waitSeconds);
    const QString document = window.fillWithNewDocument(Login, password, to, DocumentSize);
    window.form->show();

    QElapsedTimer clock;
    clock.start();
    window.sendButton()->click();
    const qint64 ms = clock.elapsed();

    // The window's line of a slow upload, if any, is no line of the command line's.
    const QStringList lines = withoutUploadLine(window.logLines());
    for (QString &line : lastLines)
        line.replace(QStringLiteral("SITE"), site.address());
    QVERIFY2(lines.size() >= lastLines.size() && lines.mid(lines.size() - lastLines.size()) == lastLines,
             qPrintable(lines.join(QStringLiteral("\n"))));
    if (FaxResult(result) != FaxResult::Sent)
        QVERIFY2(!lines.contains(Sent), qPrintable(lines.join(QStringLiteral("\n"))));
    // The box says what the last line says, with the error icon.
    QCOMPARE(window.failureMessages, errorBox ? QStringList{lastLines.last().mid(3)} : QStringList());
    QCOMPARE(window.messages, window.failureMessages);
    if (maxMs > 0)
        QVERIFY2(ms < maxMs, qPrintable(QStringLiteral("ended after %1 ms").arg(ms)));
    QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), records, 10000);
    // The document stays where it was: it may have to be sent again, or checked first.
    QCOMPARE(window.edit("documentEdit")->text(), document);

    window.verifyOneJournalRun(FaxResult(result), lastLines.last());
}

void TestSiteAnswers::answeredOnTheCommandLine()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QString, password);
    QFETCH(QString, to);
    QFETCH(double, waitSeconds);
    QFETCH(int, result);
    QFETCH(QStringList, lastLines);
    QFETCH(int, exitCode);
    QFETCH(int, records);
    QFETCH(int, maxMs);
    SimServer site(SecondAccount::siteOptions() + siteOptions);
    QVERIFY(site.isRunning());
    Installation installation(settingsText(site.address(), waitSeconds, {"Login=" + Login, storedPassword(password)}));
    const QString document = installation.folder() + QStringLiteral("/doc.pdf");
    writeRandomDocument(document, DocumentSize);

    const Run run = installation.run({"--send", "--to", to, document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    QStringList printedLines;
    for (const QString &line : std::as_const(lastLines))
        printedLines.append(printed(QString(line).replace(QStringLiteral("SITE"), site.address())));
    const QStringList lines = run.errLines();
    QVERIFY2(lines.size() >= printedLines.size() && lines.mid(lines.size() - printedLines.size()) == printedLines,
             qPrintable(run.describe()));
    if (maxMs > 0)
        QVERIFY2(run.ms < maxMs + 2000, qPrintable(QStringLiteral("ended after %1 ms").arg(run.ms)));
    QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), records, 10000);

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe()));
    QCOMPARE(listing.rows.size(), 1);
    QCOMPARE(listing.rows.first()["outcome"].toString(), faxResultName(FaxResult(result)));
    // The table shows the same words as everywhere else.
    const Run table = installation.run({"--journal"});
    QVERIFY2(table.out.contains(faxResultText(FaxResult(result))), qPrintable(table.out));
}

void TestSiteAnswers::recipientAfterAnUncertainOneIsStillSent()
{
    // The first answer comes late, after the site took the fax; the second recipient
    // of the same run is still sent, and the exit status says "perhaps".
    SimServer site(SecondAccount::siteOptions() + QStringList{"--fault", "late@submit", "--slow-ms", "8000"});
    QVERIFY(site.isRunning());
    Installation installation(settingsText(site.address(), 2, {"Login=" + Login, storedPassword(Password)}));
    const QString document = installation.folder() + QStringLiteral("/doc.pdf");
    writeRandomDocument(document, DocumentSize);

    const Run run = installation.run({"--send", "--to", "0111111111", "--to", "0222222222", document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 4);
    const QStringList lines = run.errLines();
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{"0111111111 : peut-être envoyé", "0222222222 : envoyé"}));
    QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), 2, 10000);
    const JournalListing listing = listJournal(installation);
    QCOMPARE(listing.rows.size(), 2);
    QCOMPARE(listing.rows.at(0)["outcome"].toString(), QStringLiteral("sent"));
    QCOMPARE(listing.rows.at(1)["outcome"].toString(), QStringLiteral("uncertain"));
}

void TestSiteAnswers::rejectedNumberIsNotOfferedAgain()
{
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    window.form->show();
    window.fillWithNewDocument(Login, Password, "+44 20 7946 0000", DocumentSize);
    window.sendButton()->click();
    window.fillWithNewDocument(Login, Password, Recipient, DocumentSize);
    window.sendButton()->click();
    QCOMPARE(site.records().size(), 1);

    QAbstractItemModel *offered = window.form->recipientCompleter()->model();
    QCOMPARE(offered->rowCount(), 1);
    QCOMPARE(offered->index(0, 0).data(Qt::EditRole).toString(), Recipient);
}

QTEST_MAIN(TestSiteAnswers)
#include "tst_siteanswers.moc"
