// What scripts do with the command line beyond one send: several recipients in one
// engine start, a document from a pipe, a stop asked for by a signal. A copy of the
// program beside its settings file, against the simulated site.
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

using TestAccount::Login;
const QString Password = QStringLiteral("Zq9-secret");

QByteArray siteSettings(const SimServer &site)
{
    return accountSettingsText(site.address(), 20, Login, Password);
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A folder for the program's temporary files (its TMPDIR), to find what it leaves.
class ScratchFolder {
public:
    explicit ScratchFolder(Installation &installation)
    {
        installation.extraEnvironment.insert(QStringLiteral("TMPDIR"), m_dir.path());
    }
    // What is left, but Qt's stand-in for a missing XDG_RUNTIME_DIR.
    QStringList leftOver() const
    {
        QStringList entries = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        entries.removeIf([](const QString &name) { return name.startsWith(QLatin1String("runtime-")); });
        return entries;
    }

private:
    QTemporaryDir m_dir;
};

// The "recipient-start N" and "recipient-end N" events of the timing lines, in order.
QStringList recipientEvents(const Run &run)
{
    static const QRegularExpression event(QStringLiteral("^zirired-timing: \\d+ (recipient-(start|end) \\d+)$"));
    QStringList events;
    for (const QString &line : run.errLines()) {
        const QRegularExpressionMatch match = event.match(line);
        if (match.hasMatch())
            events.append(match.captured(1));
    }
    return events;
}

} // namespace

class TestScriptedSend : public QObject {
    Q_OBJECT
private slots:
    void severalRecipients_data();
    void severalRecipients();
    void documentFromStandardInput_data();
    void documentFromStandardInput();
#ifdef Q_OS_UNIX
    void stoppedBySignal_data();
    void stoppedBySignal();
#endif
};

void TestScriptedSend::severalRecipients_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("summary");   // the last lines; a "(" ends the start of a line
    QTest::addColumn<int>("tried");
    QTest::addColumn<QStringList>("faxed");     // the site's records, in order
    QTest::addColumn<QStringList>("journaled"); // outcomes, newest first
    const QStringList three{"0111111111", "0222222222", "0333333333"};
    QTest::newRow("every one sent")
        << QStringList{} << three.mid(0, 2) << 0
        << QStringList{"0111111111 : envoyé", "0222222222 : envoyé"} << 2 << three.mid(0, 2)
        << QStringList{"sent", "sent"};
    QTest::newRow("quota after the first: the third not tried")
        << QStringList{"--quota-after", "1"} << three << 3
        << QStringList{"0111111111 : envoyé", "0222222222 : limite d'envoi atteinte",
                       "0333333333 : non tenté (limite atteinte)"}
        << 2 << three.mid(0, 1) << QStringList{"quota", "sent"};
    QTest::newRow("a failure does not stop the next one")
        << QStringList{"--fault", "http500@submit"} << three.mid(0, 2) << 1
        << QStringList{"0111111111 : échec (", "0222222222 : envoyé"} << 2 << three.mid(1, 1)
        << QStringList{"sent", "failed"};
    QTest::newRow("one refused: nothing sent to anyone")
        << QStringList{} << QStringList{"0111111111", "   ", "0333333333"} << 2
        << QStringList{QStringLiteral("error: ") + Expected::FieldsMissing} << 0 << QStringList{}
        << QStringList{"refused"};
}

void TestScriptedSend::severalRecipients()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QStringList, recipients);
    QFETCH(int, exitCode);
    QFETCH(QStringList, summary);
    QFETCH(int, tried);
    QFETCH(QStringList, faxed);
    QFETCH(QStringList, journaled);
    SimServer site(QStringList{"--login", Login, "--password", Password} + siteOptions);
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const QString document = installation.newDocument(4000);
    QStringList arguments{"--send", "--timings"};
    for (const QString &recipient : recipients)
        arguments << "--to" << recipient;

    const Run run = installation.run(arguments + QStringList{document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    QStringList lines = run.errLines();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("zirired-timing:")); });
    QVERIFY2(lines.size() >= summary.size(), qPrintable(run.describe()));
    const QStringList last = lines.mid(lines.size() - summary.size());
    for (qsizetype i = 0; i < summary.size(); ++i) {
        if (summary.at(i).endsWith(QLatin1Char('(')))
            QVERIFY2(last.at(i).startsWith(summary.at(i)) && last.at(i).endsWith(QLatin1Char(')')), qPrintable(run.describe()));
        else
            QCOMPARE(last.at(i), summary.at(i));
    }
    QStringList events;
    for (int n = 1; n <= tried; ++n)
        events << QStringLiteral("recipient-start %1").arg(n) << QStringLiteral("recipient-end %1").arg(n);
    QCOMPARE(recipientEvents(run), events);
    // Each recipient logged in anew: every fax is a login's own.
    QStringList recorded;
    for (const QJsonObject &record : site.records())
        recorded.append(record["recipient"].toString());
    QCOMPARE(recorded, faxed);

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QStringList outcomes;
    for (const QJsonObject &row : listing.rows)
        outcomes.append(row["outcome"].toString());
    QCOMPARE(outcomes, journaled);
}

void TestScriptedSend::documentFromStandardInput_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QStringList>("nameOptions");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("fileName");  // as the site and the journal know it
    QTest::addColumn<QString>("outcome");
    QTest::newRow("sent under its --name")
        << QStringList{} << QStringList{"--name", "relevé de mars.pdf"} << 150 * 1024 + 1 << 0
        << "relevé de mars.pdf" << "sent";
    QTest::newRow("sent under the default name") << QStringList{} << QStringList{} << 3000 << 0 << "document.pdf" << "sent";
    QTest::newRow("the site fails the submission")
        << QStringList{"--fault", "http500@submit"} << QStringList{"--name=x.pdf"} << 3000 << 1 << "x.pdf" << "failed";
    QTest::newRow("empty input refused") << QStringList{} << QStringList{} << 0 << 2 << "document.pdf" << "refused";
}

void TestScriptedSend::documentFromStandardInput()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QStringList, nameOptions);
    QFETCH(int, size);
    QFETCH(int, exitCode);
    QFETCH(QString, fileName);
    QFETCH(QString, outcome);
    SimServer site(QStringList{"--login", Login, "--password", Password} + siteOptions);
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const ScratchFolder scratch(installation);
    const QByteArray input = randomBytes(size);
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());

    const Run run = installation.run(QStringList{"--send", "--to", "0111111111"} + nameOptions + QStringList{"-"}, input);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
        verifyOneNewFax(site, 0, {Login, "0111111111", {}, fileName, size, sha256.toLatin1()});
    } else {
        QVERIFY(site.records().isEmpty());
    }
    if (size == 0)
        QCOMPARE(run.errLines(), QStringList{QStringLiteral("error: ") + Expected::DocumentEmpty});
    QCOMPARE(scratch.leftOver(), QStringList());

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), 1);
    const QJsonObject row = listing.rows.first();
    QCOMPARE(row["outcome"].toString(), outcome);
    QCOMPARE(row["document_path"].toString(), QStringLiteral("-"));
    QCOMPARE(row["document_name"].toString(), fileName);
    QCOMPARE(row["document_size"].toInteger(), size);
    if (size > 0)
        QCOMPARE(row["document_sha256"].toString(), sha256);
}

#ifdef Q_OS_UNIX
void TestScriptedSend::stoppedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("when");  // "form": before the submission; "submission": after it; "input"
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGTERM during the send") << int(SIGTERM) << "form" << 143;
    QTest::newRow("SIGINT during the send") << int(SIGINT) << "form" << 130;
    // Once the document went, a stop leaves the fax perhaps sent, never failed.
    QTest::newRow("SIGTERM once the document went") << int(SIGTERM) << "submission" << 143;
    QTest::newRow("SIGINT once the document went") << int(SIGINT) << "submission" << 130;
    QTest::newRow("SIGTERM while standard input is read") << int(SIGTERM) << "input" << 143;
}

void TestScriptedSend::stoppedBySignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, when);
    QFETCH(int, exitCode);
    // The fax form, or the answer to the submission, never comes: only the signal ends
    // the run. The late answer comes after the site took the fax.
    const bool submitted = when == QLatin1String("submission");
    SimServer site(QStringList{"--login", Login, "--password", Password, "--slow-ms", "60000", "--fault"}
                   << (submitted ? "late@submit" : "hang@faxform"));
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const ScratchFolder scratch(installation);

    const std::unique_ptr<RunningProgram> program = installation.start({"--send", "--timings", "--to", "0111111111", "-"});
    program->write(randomBytes(5000));
    if (when == QLatin1String("input")) {
        // Standard input stays open: the program waits for the rest of the document.
        QVERIFY(program->waitForError(QStringLiteral(" window-shown\n")));
    } else {
        program->closeInput();
        QVERIFY(program->waitForError(Expected::printed(Expected::Sending)));
        if (submitted)
            QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), 1, 20000);
    }
    QCOMPARE(::kill(pid_t(program->processId()), signalNumber), 0);
    const Run run = program->finish(30000);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    QStringList lines = run.errLines();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("zirired-timing:")); });
    QCOMPARE(lines.value(lines.size() - 1),
             Expected::printed(submitted ? Expected::Uncertain : Expected::Interrupted));
    QCOMPARE(scratch.leftOver(), QStringList());
    QCOMPARE(site.records().size(), submitted ? 1 : 0);

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    if (when != QLatin1String("input")) {
        // The run ended itself, as interrupted or perhaps sent.
        QCOMPARE(listing.rows.size(), 1);
        QCOMPARE(listing.rows.first()["outcome"].toString(),
                 submitted ? QStringLiteral("uncertain") : QStringLiteral("interrupted"));
        QVERIFY(!listing.rows.first()["ended_at"].isNull());
    } else {
        QCOMPARE(listing.rows.size(), 0);  // no run had begun
    }
}
#endif

QTEST_MAIN(TestScriptedSend)
#include "tst_scriptedsend.moc"
