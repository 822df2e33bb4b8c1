// The journal of command-line sends as `zirired --journal` lists it: a copy of the
// program beside its settings file, its journal beside them, against the simulated site.
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "journal/Journal.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <QUrl>

namespace {

using SecondAccount::Login;
using SecondAccount::Password;
// Spaced and in +33 form; the journal is expected to record it as sent as 0123456789.
const QString Recipient = QStringLiteral("+33 1 23 45 67 89");

// Settings for the second account pointing at the simulated site; waitSeconds defaults to 20, and
// the simultaneous-send test raises it to 60.
QByteArray siteSettings(const SimServer &site, double waitSeconds = 20)
{
    return accountSettingsText(site.address(), waitSeconds, Login, Password);
}

// Neither the password nor the login address that carries it is in the journal's files.
void verifyNoPasswordInJournal(const Installation &installation)
{
    // Checks both the plain password and its percent-encoded form, in the database file and in the
    // -wal and -shm files SQLite can keep beside it.
    const QByteArray clear = Password.toUtf8();
    const QByteArray encoded = QUrl::toPercentEncoding(Password);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray bytes = readAll(installation.journalPath() + suffix);
        QVERIFY2(!bytes.contains(clear) && !bytes.contains(encoded), qPrintable("the password is in the journal" + suffix));
    }
}

// Writes finished rows straight into the journal, as a run would have.
void writeJournal(const QString &path, const QList<JournalEntry> &entries)
{
    // QVERIFY inside this void helper returns only from the helper, so callers check
    // QTest::currentTestFailed() before going on.
    Journal journal(path);
    for (const JournalEntry &entry : entries) {
        const std::optional<qint64> id = journal.begin(entry);
        QVERIFY2(id.has_value(), qPrintable(journal.errorString()));
        // Each entry is begun and then finished with its own outcome, message, end time and
        // duration, so no row is left interrupted.
        QVERIFY(journal.finish(*id, entry.outcome, entry.message, entry.endedAt, entry.durationMs));
    }
}

// endedAt is derived as startedAt plus durationMs, so 75000 ms ends 1 min 15 s later; the checksum
// is 64 characters, "ab" repeated 32 times, and pages defaults to -1.
JournalEntry finishedEntry(const QDateTime &startedAt, JournalEntry::Origin origin, const QString &recipient,
                           const QString &document, qint64 size, FaxResult outcome, qint64 durationMs, int pages = -1)
{
    JournalEntry entry;
    entry.startedAt = startedAt;
    entry.endedAt = startedAt.addMSecs(durationMs);
    entry.origin = origin;
    entry.login = Login;
    entry.recipientTyped = recipient;
    entry.recipientSent = recipient;
    entry.documentPath = QStringLiteral("/tmp/") + document;
    entry.documentName = document;
    entry.documentSize = size;
    entry.documentSha256 = QStringLiteral("ab").repeated(32);
    entry.outcome = outcome;
    entry.durationMs = durationMs;
    entry.pages = pages;
    return entry;
}

} // namespace

class TestSendJournal : public QObject {
    Q_OBJECT
private slots:
    void commandLineSendIsListed();
    void killedRunIsListedAsInterrupted();
    void simultaneousSendsAreBothListed();
    void tableAlignsItsColumns();
    void limitKeepsTheNewest_data();
    void limitKeepsTheNewest();
    void emptyJournal_data();
    void emptyJournal();
    void unreadableJournal_data();
    void unreadableJournal();
};

// Runs one real send from the command line, then checks that the JSON listing holds exactly one
// row with every field filled as the send left it.
void TestSendJournal::commandLineSendIsListed()
{
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const QString document = installation.folder() + QStringLiteral("/relevé.pdf");
    // 20 × 1024 + 7 = 20487 bytes; the returned SHA-256 is passed along to the check of what the
    // site received.
    const QByteArray sha256 = writeRandomDocument(document, 20 * 1024 + 7);

    const Run run = installation.run({"--send", "--show-sender", "--to", Recipient, document});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    verifyOneNewFax(site, 0, {Login, TestAccount::Recipient, false, "relevé.pdf", 20 * 1024 + 7, sha256});
    // verifyOneNewFax can fail without ending this function, so the test stops here if it did.
    if (QTest::currentTestFailed())
        return;

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), 1);
    const QJsonObject row = listing.rows.first();
    const QStringList keys{"id", "started_at", "ended_at", "origin", "login", "recipient_typed", "recipient_sent",
                           "recipient_name", "hide_sender", "document_path", "document_name", "document_size",
                           "document_sha256", "pages", "outcome", "last_status", "duration_ms"};
    // Seventeen keys are listed, and the count has to match exactly, so the row carries no extra
    // field.
    QCOMPARE(row.keys().size(), keys.size());
    for (const QString &key : keys)
        QVERIFY2(row.contains(key), qPrintable(key));
    QCOMPARE(row["outcome"].toString(), QStringLiteral("sent"));
    QCOMPARE(row["origin"].toString(), QStringLiteral("command-line"));
    QCOMPARE(row["login"].toString(), Login);
    QCOMPARE(row["recipient_typed"].toString(), Recipient);
    QCOMPARE(row["recipient_sent"].toString(), QStringLiteral("0123456789"));
    QCOMPARE(row["recipient_name"], QJsonValue(QString()));  // no address book
    // Sent with --show-sender, so hide_sender is false.
    QCOMPARE(row["hide_sender"], QJsonValue(false));
    QCOMPARE(row["document_path"].toString(), document);
    QCOMPARE(row["document_name"].toString(), QStringLiteral("relevé.pdf"));
    QCOMPARE(row["document_size"].toInteger(), 20 * 1024 + 7);
    // What the site got, byte for byte.
    QCOMPARE(row["document_sha256"].toString(), site.records().first()["sha256"].toString());
    // Counted or not, as the send could tell; never zero.
    QVERIFY2(row["pages"].isNull() || row["pages"].toInteger() > 0, qPrintable(listing.run.out));
    QCOMPARE(row["last_status"].toString(), QStringLiteral("Vous allez recevoir le rapport par e-mail."));
    const QDateTime started = QDateTime::fromString(row["started_at"].toString(), Qt::ISODateWithMs);
    const QDateTime ended = QDateTime::fromString(row["ended_at"].toString(), Qt::ISODateWithMs);
    QVERIFY2(started.isValid() && ended.isValid() && started <= ended, qPrintable(listing.run.out));
    // Started within five minutes of now, so the time is the real time of this run, stored in UTC.
    QVERIFY(qAbs(started.secsTo(QDateTime::currentDateTimeUtc())) < 300);
    QVERIFY(row["duration_ms"].isDouble() && row["duration_ms"].toInteger() >= 0);

    // The password appears neither in the JSON output, nor in the table, nor in any of the
    // journal's files.
    QVERIFY(!listing.run.out.contains(Password));
    const Run table = installation.run({"--journal"});
    QVERIFY2(table.finished && table.exitCode == 0, qPrintable(table.describe()));
    QVERIFY(!table.out.contains(Password));
    verifyNoPasswordInJournal(installation);
}

void TestSendJournal::killedRunIsListedAsInterrupted()
{
    // The site is given a fault on submit, so the run stays at the sending step until it is
    // killed.
    SimServer site(SecondAccount::siteOptions() + QStringList{"--fault", "hang@submit"});
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const QString document = installation.newDocument(5000);

    const std::unique_ptr<RunningProgram> program = installation.start({"--send", "--to", Recipient, document});
    program->closeInput();
    QVERIFY(program->waitForError(QStringLiteral("Envoi du document...")));
    // Killing the process after it reports sending leaves its row begun but never finished.
    program->process().kill();
    const Run run = program->finish();
    QVERIFY(!run.finished);

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), 1);
    const QJsonObject row = listing.rows.first();
    QCOMPARE(row["outcome"].toString(), QStringLiteral("interrupted"));
    // An interrupted row has no end time and no duration.
    QVERIFY(row["ended_at"].isNull());
    QVERIFY(row["duration_ms"].isNull());
    QVERIFY(site.records().isEmpty());
    const Run table = installation.run({"--journal"});
    QVERIFY2(table.outLines().value(1).contains(QStringLiteral("  interrompu  ")), qPrintable(table.out));
    verifyNoPasswordInJournal(installation);
}

void TestSendJournal::simultaneousSendsAreBothListed()
{
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    // A 60-second wait, since two sends share the site at once.
    Installation installation(siteSettings(site, 60));
    const QString document = installation.newDocument(30000);

    const QStringList recipients{"0111111111", "0222222222"};
    std::vector<std::unique_ptr<RunningProgram>> programs;
    for (const QString &recipient : recipients) {
        // Both programs start before either is waited on, so they run at the same time and write
        // the same journal.
        programs.push_back(installation.start({"--send", "--to", recipient, document}));
        programs.back()->closeInput();
    }
    for (const auto &program : programs) {
        const Run run = program->finish();
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    }

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), 2);
    QSet<QString> listed;
    for (const QJsonObject &row : listing.rows) {
        QCOMPARE(row["outcome"].toString(), QStringLiteral("sent"));
        listed.insert(row["recipient_sent"].toString());
    }
    QCOMPARE(listed, QSet<QString>(recipients.begin(), recipients.end()));
    // Two separate ids: neither concurrent write replaced the other.
    QVERIFY(listing.rows.at(0)["id"].toInteger() != listing.rows.at(1)["id"].toInteger());
    QCOMPARE(site.records().size(), 2);
}

void TestSendJournal::tableAlignsItsColumns()
{
    // Only --journal runs here, so the site address in the settings is never contacted.
    Installation installation(settingsText(QStringLiteral("http://127.0.0.1:9"), 20));
    using Origin = JournalEntry::Origin;
    using Outcome = FaxResult;
    writeJournal(installation.journalPath(),
                 {finishedEntry(QDateTime(QDate(2024, 3, 5), QTime(8, 7), Qt::UTC), Origin::Window, "0123456789",
                                QStringLiteral("relevé détaillé.pdf"), 123456, Outcome::Sent, 4321, 12),
                  finishedEntry(QDateTime(QDate(2024, 3, 6), QTime(18, 30), Qt::UTC), Origin::CommandLine, "012",
                                "a.pdf", 512, Outcome::QuotaReached, 75000)});
    if (QTest::currentTestFailed())
        return;
    // TZ set to UTC, so the listing shows the stored times unchanged.
    installation.extraEnvironment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));

    const Run run = installation.run({"--journal"});

    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    // Aligned on characters: "é" is two bytes, one column; sizes, pages and durations
    // on the right; pages not counted, a dash.
    const QStringList expected{
        QStringLiteral("Date              Origine            Destinataire  Document               Taille     Pages  Résultat                      Durée"),
        QStringLiteral("2024-03-06 18:30  ligne de commande  012           a.pdf                   512 o         —  limite d'envoi atteinte  1 min 15 s"),
        QStringLiteral("2024-03-05 08:07  fenêtre            0123456789    relevé détaillé.pdf  120,6 Ko  12 pages  envoyé                        4,3 s"),
    };
    QCOMPARE(run.outLines(), expected);
    QCOMPARE(run.err, QString());
}

void TestSendJournal::limitKeepsTheNewest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("listed");
    QTest::newRow("20 by default") << QStringList{} << 25 << 20;
    QTest::newRow("--limit 2") << QStringList{"--limit", "2"} << 5 << 2;
    QTest::newRow("--limit beyond the rows") << QStringList{"--limit=50"} << 3 << 3;
}

void TestSendJournal::limitKeepsTheNewest()
{
    QFETCH(QStringList, options);
    QFETCH(int, rows);
    QFETCH(int, listed);
    Installation installation(settingsText(QStringLiteral("http://127.0.0.1:9"), 20));
    QList<JournalEntry> entries;
    const QDateTime first(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < rows; ++i) {
        // Rows are one minute apart, each with its own zero-padded recipient: i = 7 gives
        // 0100000007.
        entries.append(finishedEntry(first.addSecs(60 * i), JournalEntry::Origin::CommandLine,
                                     QStringLiteral("01000000%1").arg(i, 2, 10, QLatin1Char('0')), "a.pdf", 100,
                                     FaxResult::Sent, 1000));
    }
    writeJournal(installation.journalPath(), entries);
    if (QTest::currentTestFailed())
        return;

    const JournalListing listing = listJournal(installation, options);

    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), listed);
    // Newest first, so listed row i is entry rows − 1 − i: with 25 rows and the default of 20,
    // entries 24 down to 5.
    for (int i = 0; i < listed; ++i)
        QCOMPARE(listing.rows.at(i)["recipient_sent"].toString(), entries.at(rows - 1 - i).recipientSent);
    const Run table = installation.run(QStringList{"--journal"} + options);
    // One header line above the listed rows.
    QCOMPARE(table.outLines().size(), listed + 1);
}

void TestSendJournal::emptyJournal_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    // The table prints this sentence when there is nothing to list, while JSON prints nothing at
    // all.
    const QString none = QStringLiteral("Aucun envoi enregistré.\n");
    QTest::newRow("never written, table") << false << QStringList{} << none;
    QTest::newRow("never written, JSON") << false << QStringList{"--json"} << QString();
    QTest::newRow("no rows, table") << true << QStringList{} << none;
    QTest::newRow("no rows, JSON") << true << QStringList{"--json"} << QString();
}

void TestSendJournal::emptyJournal()
{
    QFETCH(bool, fileExists);
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    Installation installation(settingsText(QStringLiteral("http://127.0.0.1:9"), 20));
    if (fileExists) {
        // Made by a run that was refused before any row was written.
        QFile file(installation.journalPath());
        // Opening for writing creates an empty file that has no rows.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    const Run run = installation.run(QStringList{"--journal"} + options);

    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, QString());
    // Listing creates nothing.
    QCOMPARE(QFileInfo::exists(installation.journalPath()), fileExists);
}

void TestSendJournal::unreadableJournal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("not a database") << "garbage";
}

void TestSendJournal::unreadableJournal()
{
    QFETCH(QString, kind);
    Installation installation(settingsText(QStringLiteral("http://127.0.0.1:9"), 20));
    // Either a directory stands at the journal's path, or a file of 200 copies of a text line that
    // is not a database.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(installation.journalPath()));
    else
        writeAll(installation.journalPath(), QByteArray("ceci n'est pas un journal SQLite\n").repeated(200));

    // Table and JSON must fail alike: exit code 1, nothing on standard output, a single error
    // line.
    for (const QStringList &options : {QStringList{}, QStringList{"--json"}}) {
        const Run run = installation.run(QStringList{"--journal"} + options);
        QVERIFY2(run.finished, qPrintable(run.describe()));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("error: Impossible de lire le journal des envois : ")),
                 qPrintable(run.err));
        QCOMPARE(run.errLines().size(), 1);
        if (kind == QLatin1String("garbage"))
            break;  // the damaged file is moved aside: the next listing starts anew
    }
}

QTEST_MAIN(TestSendJournal)
#include "tst_sendjournal.moc"
