// The journal of sends on its own: what a row keeps, and every way the file can fail
// without a fax being held up.
#include "support/SqlFile.h"
#include "support/TestFiles.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "journal/Journal.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Builds a command-line run to the given number at the given start. The number sent is the typed
// one with its spaces removed, so "01 23 45 67 89" becomes "0123456789". Id, end, outcome,
// message, duration and pages stay at JournalEntry's defaults, so begin() gets a run that has not
// happened yet.
JournalEntry entryFor(const QString &recipient, const QDateTime &startedAt)
{
    JournalEntry entry;
    entry.startedAt = startedAt;
    entry.origin = JournalEntry::Origin::CommandLine;
    entry.login = QStringLiteral("0123456789");
    entry.recipientTyped = recipient;
    // The copy is needed because recipient is a const reference and remove() changes the string it
    // is called on.
    entry.recipientSent = QString(recipient).remove(QLatin1Char(' '));
    entry.hideSender = false;
    entry.documentPath = QStringLiteral("/home/marie/contrat notaire.pdf");
    entry.documentName = QStringLiteral("contrat notaire.pdf");
    entry.documentSize = 12345;
    // Two characters repeated 32 times give 64, the length of a SHA-256 digest written in hex.
    entry.documentSha256 = QStringLiteral("ab").repeated(32);
    return entry;
}

// A fixed UTC moment with 125 milliseconds in it. Tests compare read-back times to it exactly, so
// the journal must keep milliseconds and the UTC spec through a write and a read.
const QDateTime Tuesday(QDate(2026, 12, 15), QTime(9, 30, 0, 125), Qt::UTC);

// The runs table as Zirired wrote it at schema version 1, copied here: the file of
// a user who upgrades Zirired must not depend on today's code to be made.
const char VersionOneSchema[] = R"(
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    origin TEXT NOT NULL,
    login TEXT NOT NULL,
    recipient_typed TEXT NOT NULL,
    recipient_sent TEXT NOT NULL,
    hide_sender INTEGER NOT NULL,
    document_path TEXT NOT NULL,
    document_name TEXT NOT NULL,
    document_size INTEGER,
    document_sha256 TEXT,
    outcome TEXT NOT NULL,
    last_status TEXT NOT NULL DEFAULT '',
    duration_ms INTEGER
))";

// The statement that brought the runs their page count at schema version 4, copied
// like the table.
const char VersionFourPages[] = "ALTER TABLE runs ADD COLUMN pages INTEGER";

// The version a file is brought to.
constexpr int CurrentVersion = 4;

int userVersion(const QString &path)
{
    const QStringList rows = sqlOn(path, {QStringLiteral("PRAGMA user_version")});
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// The columns of version 1, which every later version keeps as they were.
QStringList rawRuns(const QString &path)
{
    // The rows come back as the text sqlOn gives, ordered by id. A list taken before a migration
    // can then be compared to the first four rows taken after it. The migrated runs must therefore
    // keep every one of these columns byte for byte.
    return sqlOn(path, {QStringLiteral(
        "SELECT id, started_at, ended_at, origin, login, recipient_typed, recipient_sent, hide_sender, document_path, "
        "document_name, document_size, document_sha256, outcome, last_status, duration_ms FROM runs ORDER BY id")});
}

// The page count of each run, by id: "id|pages", NULL when unknown.
QStringList rawPages(const QString &path)
{
    // Only meaningful on a file that already has the pages column, so it is called only after a
    // write has migrated the file.
    return sqlOn(path, {QStringLiteral("SELECT id, pages FROM runs ORDER BY id")});
}

// A journal left by Zirired at schema version 1, in WAL mode as it made them unless
// told: a send, a quota, a run cut short and a refusal.
void writeVersionOneJournal(const QString &path, bool wal = true)
{
    // The journal mode is set before anything else. WAL mode stays recorded in the file, so later
    // connections find it as a real file left in that mode would be. Row 3 has no end, size, hash
    // or duration, like a run whose process died. Row 4 has an empty sent number, like a refused
    // run. The doubled quote in row 2 escapes an apostrophe in SQL. user_version is set last, once
    // the rows are in.
    sqlOn(path, {QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(wal ? "WAL" : "DELETE")),
                 QString::fromLatin1(VersionOneSchema),
                 QStringLiteral(
                     "INSERT INTO runs VALUES (1, '2025-06-02T08:15:00.000Z', '2025-06-02T08:15:04.250Z', 'window', "
                     "'0123456789', '01 47 20 00 01', '0147200001', 1, '/home/marie/bail.pdf', 'bail.pdf', 48213, "
                     "'%1', 'sent', 'Votre fax a été envoyé', 4250)")
                     .arg(QStringLiteral("cd").repeated(32)),
                 QStringLiteral(
                     "INSERT INTO runs VALUES (2, '2025-06-03T17:40:00.000Z', '2025-06-03T17:40:02.000Z', "
                     "'command-line', '0123456789', '0298765432', '0298765432', 0, '-', '-', 900, '%1', 'quota', "
                     "'La limite maximale d''envoi de fax a été atteinte', 2000)")
                     .arg(QStringLiteral("ef").repeated(32)),
                 QStringLiteral(
                     "INSERT INTO runs VALUES (3, '2025-06-04T10:00:00.500Z', NULL, 'window', '0123456789', "
                     "'0147200001', '0147200001', 1, '/home/marie/disparu.pdf', 'disparu.pdf', NULL, NULL, "
                     "'interrupted', '', NULL)"),
                 QStringLiteral(
                     "INSERT INTO runs VALUES (4, '2025-06-05T09:00:00.000Z', '2025-06-05T09:00:00.010Z', "
                     "'command-line', '0123456789', '12', '', 1, '/tmp/a.pdf', 'a.pdf', 10, '%1', 'refused', "
                     "'numéro invalide', 10)")
                     .arg(QStringLiteral("01").repeated(32)),
                 QStringLiteral("PRAGMA user_version=1")});
}

// The rows of writeVersionOneJournal() as the journal must read them, newest first.
QList<JournalEntry> versionOneEntries()
{
    // fromString on a text with no zone gives local time. setTimeSpec then relabels the same clock
    // reading as UTC, which matches the 'Z' stored in the file without shifting the hour.
    const auto at = [](const char *moment) {
        QDateTime value = QDateTime::fromString(QString::fromLatin1(moment), Qt::ISODateWithMs);
        value.setTimeSpec(Qt::UTC);
        return value;
    };
    // The run refused before sending. Its recipientSent stays empty to match the '' stored, and
    // hideSender is true because the stored flag is 1.
    JournalEntry refused;
    refused.id = 4;
    refused.startedAt = at("2025-06-05T09:00:00.000");
    refused.endedAt = at("2025-06-05T09:00:00.010");
    refused.origin = JournalEntry::Origin::CommandLine;
    refused.login = QStringLiteral("0123456789");
    refused.recipientTyped = QStringLiteral("12");
    refused.hideSender = true;
    refused.documentPath = QStringLiteral("/tmp/a.pdf");
    refused.documentName = QStringLiteral("a.pdf");
    refused.documentSize = 10;
    refused.documentSha256 = QStringLiteral("01").repeated(32);
    refused.outcome = FaxResult::Refused;
    refused.message = QStringLiteral("numéro invalide");
    refused.durationMs = 10;

    // Size, hash, message, end and duration stay at their defaults. The reader must produce these
    // defaults from the NULLs and the empty status of row 3.
    JournalEntry cutShort;
    cutShort.id = 3;
    cutShort.startedAt = at("2025-06-04T10:00:00.500");
    cutShort.origin = JournalEntry::Origin::Window;
    cutShort.login = QStringLiteral("0123456789");
    cutShort.recipientTyped = QStringLiteral("0147200001");
    cutShort.recipientSent = QStringLiteral("0147200001");
    cutShort.hideSender = true;
    cutShort.documentPath = QStringLiteral("/home/marie/disparu.pdf");
    cutShort.documentName = QStringLiteral("disparu.pdf");
    cutShort.outcome = FaxResult::Interrupted;

    // The document path and name "-" are read back as they were stored. documentPaths() gives the
    // single path "-" for this value.
    JournalEntry quota;
    quota.id = 2;
    quota.startedAt = at("2025-06-03T17:40:00.000");
    quota.endedAt = at("2025-06-03T17:40:02.000");
    quota.origin = JournalEntry::Origin::CommandLine;
    quota.login = QStringLiteral("0123456789");
    quota.recipientTyped = QStringLiteral("0298765432");
    quota.recipientSent = QStringLiteral("0298765432");
    quota.hideSender = false;
    quota.documentPath = QStringLiteral("-");
    quota.documentName = QStringLiteral("-");
    quota.documentSize = 900;
    quota.documentSha256 = QStringLiteral("ef").repeated(32);
    quota.outcome = FaxResult::QuotaReached;
    quota.message = QStringLiteral("La limite maximale d'envoi de fax a été atteinte");
    quota.durationMs = 2000;

    JournalEntry sent;
    sent.id = 1;
    sent.startedAt = at("2025-06-02T08:15:00.000");
    sent.endedAt = at("2025-06-02T08:15:04.250");
    sent.origin = JournalEntry::Origin::Window;
    sent.login = QStringLiteral("0123456789");
    sent.recipientTyped = QStringLiteral("01 47 20 00 01");
    sent.recipientSent = QStringLiteral("0147200001");
    sent.hideSender = true;
    sent.documentPath = QStringLiteral("/home/marie/bail.pdf");
    sent.documentName = QStringLiteral("bail.pdf");
    sent.documentSize = 48213;
    sent.documentSha256 = QStringLiteral("cd").repeated(32);
    sent.outcome = FaxResult::Sent;
    sent.message = QStringLiteral("Votre fax a été envoyé");
    sent.durationMs = 4250;
    // The order is newest first by start, which here is also ids 4 down to 1. This is the order
    // latest() and history() must list them in.
    return {refused, cutShort, quota, sent};
}

// The first field in which two rows differ, empty when they are the same.
QString difference(const JournalEntry &got, const JournalEntry &expected)
{
    // Each field is turned to text through QVariant so one message format serves every type. The
    // message names the row by the expected id, which identifies the row even when the ids
    // themselves differ.
    const auto differ = [&](const char *field, const auto &a, const auto &b) {
        return QStringLiteral("row %1, %2: \"%3\" instead of \"%4\"")
            .arg(expected.id)
            .arg(QLatin1String(field), QVariant::fromValue(a).toString(), QVariant::fromValue(b).toString());
    };
    // The fields are checked in a fixed order, and the first difference found is the only one
    // reported.
    if (got.id != expected.id)
        return differ("id", got.id, expected.id);
    if (got.startedAt != expected.startedAt)
        return differ("startedAt", got.startedAt, expected.startedAt);
    if (got.endedAt != expected.endedAt)
        return differ("endedAt", got.endedAt, expected.endedAt);
    // Origins and outcomes are compared as enums, but reported by their stored names so a failure
    // message is readable.
    if (got.origin != expected.origin)
        return differ("origin", JournalEntry::originName(got.origin), JournalEntry::originName(expected.origin));
    if (got.login != expected.login)
        return differ("login", got.login, expected.login);
    if (got.recipientTyped != expected.recipientTyped)
        return differ("recipientTyped", got.recipientTyped, expected.recipientTyped);
    if (got.recipientSent != expected.recipientSent)
        return differ("recipientSent", got.recipientSent, expected.recipientSent);
    if (got.hideSender != expected.hideSender)
        return differ("hideSender", got.hideSender, expected.hideSender);
    if (got.documentPath != expected.documentPath)
        return differ("documentPath", got.documentPath, expected.documentPath);
    if (got.documentName != expected.documentName)
        return differ("documentName", got.documentName, expected.documentName);
    if (got.documentSize != expected.documentSize)
        return differ("documentSize", got.documentSize, expected.documentSize);
    if (got.documentSha256 != expected.documentSha256)
        return differ("documentSha256", got.documentSha256, expected.documentSha256);
    if (got.outcome != expected.outcome)
        return differ("outcome", faxResultName(got.outcome), faxResultName(expected.outcome));
    if (got.message != expected.message)
        return differ("message", got.message, expected.message);
    if (got.durationMs != expected.durationMs)
        return differ("durationMs", got.durationMs, expected.durationMs);
    // pages is checked last. The version-one expectations leave it at its default, so a migrated
    // run must read back as unknown.
    if (got.pages != expected.pages)
        return differ("pages", got.pages, expected.pages);
    // An empty string means every field checked is equal.
    return {};
}

// Every row the journal lists against those expected; the calling test fails at the
// first difference.
void compareRows(const QList<JournalEntry> &got, const QList<JournalEntry> &expected)
{
    // The sizes are checked first so the loop below never indexes past the shorter list. A failing
    // QCOMPARE returns from this helper only, which is why callers check currentTestFailed()
    // afterwards.
    QCOMPARE(got.size(), expected.size());
    // difference() runs a second time only to build the failure message. At the first failing row
    // QVERIFY2 returns, so later rows are not reported.
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(difference(got.at(i), expected.at(i)).isEmpty(), qPrintable(difference(got.at(i), expected.at(i))));
}

// One send in a recentRecipients case: the typed number, its start in minutes after Tuesday, and
// the outcome finish() records for it.
struct Run {
    const char *typed;
    int minute;
    FaxResult outcome;
};

// One number recentRecipients must return, with the minute its lastUsed must carry.
struct Offered {
    const char *number;
    int minute;  // of its last use
};

} // namespace

// Each slot with a matching _data slot is run by QTest once per row that the data slot adds. Every
// test works in its own QTemporaryDir, so no test sees another's file.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void rowKeepsTheRun();
    void runCutShortStaysInterrupted();
    void recipientsLatestFirst();
    void recipientsOfferedAgain_data();
    void recipientsOfferedAgain();
    void everyResultReadsBack_data();
    void everyResultReadsBack();
    void newFileHasTheCurrentSchema();
    void versionOneFileIsListedThenMigrated_data();
    void versionOneFileIsListedThenMigrated();
    void readOnlyVersionOneFileStillLists_data();
    void readOnlyVersionOneFileStillLists();
    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void lockedFileGivesUpInTime();
    void writersAtOnceOnANewFile();
    void writersAtOnceOnAVersionOneFile();
    void unwritableFolder_data();
    void unwritableFolder();
    void fullDisk();
    void newerFileIsLeftAlone_data();
    void newerFileIsLeftAlone();
    void filesAreTheOwnersOnly();
    void locationFollowsTheSettingsFile();
    void everyOriginReadsBack_data();
    void everyOriginReadsBack();
    void versionTwoFileMigratesForAContact_data();
    void versionTwoFileMigratesForAContact();
    void versionTwoFileReadsAsItIs();
    void contactKeepsItsFields();
    void contactRefused_data();
    void contactRefused();
    void contactEditedAndRemoved();
    void contactsNamed_data();
    void contactsNamed();
    void contactForNumber_data();
    void contactForNumber();
    void historyFilters_data();
    void historyFilters();
    void historyPages();
    void contactsAddedAtOnce_data();
    void contactsAddedAtOnce();
    void documentPaths_data();
    void documentPaths();
    void pagesReadBack_data();
    void pagesReadBack();
    void earlierFileGetsThePageCount_data();
    void earlierFileGetsThePageCount();
    void historyFindsEachDocument_data();
    void historyFindsEachDocument();
};

// Writes one run, finishes it as quota reached, then reads it through a second Journal on the same
// path. Every field begin() and finish() were given must come back. The one derived field is
// recipientSent, which is "0123456789" from the typed "01 23 45 67 89".
void TestJournal::rowKeepsTheRun()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    // begin() returns an optional id. It tests true when the row was written, and errorString()
    // explains a failure.
    const auto id = journal.begin(entryFor(QStringLiteral("01 23 45 67 89"), Tuesday));
    QVERIFY2(id, qPrintable(journal.errorString()));
    // The end is 2500 ms after the start, and the duration is given as the same 2500, so both
    // fields can be checked against one number.
    QVERIFY(journal.finish(*id, FaxResult::QuotaReached,
                           QStringLiteral("La limite maximale d'envoi de fax a été atteinte"),
                           Tuesday.addMSecs(2500), 2500));

    // Read back by another connection, as another process would.
    Journal reader(path);
    const QList<JournalEntry> rows = reader.latest(10);
    QCOMPARE(rows.size(), 1);
    const JournalEntry &row = rows.first();
    const JournalEntry expected = entryFor(QStringLiteral("01 23 45 67 89"), Tuesday);
    QCOMPARE(row.id, *id);
    QCOMPARE(row.startedAt, Tuesday);
    QCOMPARE(row.endedAt, Tuesday.addMSecs(2500));
    QCOMPARE(row.origin, JournalEntry::Origin::CommandLine);
    QCOMPARE(row.login, expected.login);
    QCOMPARE(row.recipientTyped, expected.recipientTyped);
    QCOMPARE(row.recipientSent, QStringLiteral("0123456789"));
    QCOMPARE(row.hideSender, false);
    QCOMPARE(row.documentPath, expected.documentPath);
    QCOMPARE(row.documentName, expected.documentName);
    QCOMPARE(row.documentSize, expected.documentSize);
    QCOMPARE(row.documentSha256, expected.documentSha256);
    QCOMPARE(row.outcome, FaxResult::QuotaReached);
    QCOMPARE(row.message, QStringLiteral("La limite maximale d'envoi de fax a été atteinte"));
    QCOMPARE(row.durationMs, qint64(2500));
}

// Only begin() runs before the first journal goes out of scope. The row must then read as
// interrupted, with an invalid end and a duration of -1, the values for "never finished".
void TestJournal::runCutShortStaysInterrupted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        // Begun, never finished: the process was killed.
        Journal journal(path);
        QVERIFY(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    }
    Journal reader(path);
    const QList<JournalEntry> rows = reader.latest(10);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().outcome, FaxResult::Interrupted);
    QVERIFY(!rows.first().endedAt.isValid());
    QCOMPARE(rows.first().durationMs, qint64(-1));
}

// Four runs at minutes 0 to 3. The third has the same sent number as the first, "0111111111", so
// the two are grouped. The group takes the spelling and the time of its latest run, minute 2,
// which is 120 seconds. The refused fourth run is left out, and the failed second run counts. That
// leaves two recipients, the regrouped number first.
void TestJournal::recipientsLatestFirst()
{
    QTemporaryDir dir;
    Journal journal(dir.filePath(QStringLiteral("journal.sqlite")));
    // Each run ends one second after it starts and records 1000 ms.
    const auto add = [&](const QString &typed, int minutes, FaxResult outcome) {
        const auto id = journal.begin(entryFor(typed, Tuesday.addSecs(60 * minutes)));
        QVERIFY(id);
        QVERIFY(journal.finish(*id, outcome, QString(), Tuesday.addSecs(60 * minutes + 1), 1000));
    };
    add(QStringLiteral("0111111111"), 0, FaxResult::Sent);
    add(QStringLiteral("0222222222"), 1, FaxResult::Failed);
    add(QStringLiteral("01 11 11 11 11"), 2, FaxResult::Sent);  // the first number again
    add(QStringLiteral("0333333333"), 3, FaxResult::Refused);   // never went to the site
    const QList<JournalRecipient> recipients = journal.recentRecipients(10);
    QCOMPARE(recipients.size(), 2);
    QCOMPARE(recipients.at(0).number, QStringLiteral("01 11 11 11 11"));
    QCOMPARE(recipients.at(0).lastUsed, Tuesday.addSecs(120));
    QCOMPARE(recipients.at(1).number, QStringLiteral("0222222222"));
    // The count argument caps the list: asking for one gives one even though two numbers qualify.
    QCOMPARE(journal.recentRecipients(1).size(), 1);
}

// These rows require that a number is left out only when every run to it was refused or rejected.
// Its lastUsed and its spelling come from its latest run with any other outcome.
void TestJournal::recipientsOfferedAgain_data()
{
    QTest::addColumn<QList<Run>>("runs");
    QTest::addColumn<QList<Offered>>("offered");
    using R = FaxResult;
    QTest::newRow("rejected by the site: left out")
        << QList<Run>{{"0144444444", 0, R::Rejected}, {"0155555555", 1, R::Sent}}
        << QList<Offered>{{"0155555555", 1}};
    QTest::newRow("refused before the site: left out")
        << QList<Run>{{"0144444444", 0, R::Refused}, {"0155555555", 1, R::Failed}}
        << QList<Offered>{{"0155555555", 1}};
    // The rejected run at minute 2 does not count, so 0144444444 is offered at minute 0 and sorts
    // after 0155555555 at minute 1.
    QTest::newRow("sent, later rejected: kept, used when sent")
        << QList<Run>{{"0144444444", 0, R::Sent}, {"0155555555", 1, R::Sent}, {"0144444444", 2, R::Rejected}}
        << QList<Offered>{{"0155555555", 1}, {"0144444444", 0}};
    QTest::newRow("rejected, later sent: kept, used when sent")
        << QList<Run>{{"0144444444", 0, R::Rejected}, {"0155555555", 1, R::Sent}, {"0144444444", 2, R::Sent}}
        << QList<Offered>{{"0144444444", 2}, {"0155555555", 1}};
    // Both runs send 0144444444. Only the sent run counts, so its typed spelling with spaces is
    // the one offered, at minute 0.
    QTest::newRow("spelling of a rejected run not offered")
        << QList<Run>{{"01 44 44 44 44", 0, R::Sent}, {"0144444444", 1, R::Rejected}}
        << QList<Offered>{{"01 44 44 44 44", 0}};
    QTest::newRow("rejected and refused only: never offered")
        << QList<Run>{{"0144444444", 0, R::Rejected}, {"0144444444", 1, R::Refused}} << QList<Offered>{};
    // Quota, failure, uncertain and interrupted all count, each number at its own minute, newest
    // first.
    QTest::newRow("the site's other answers still count")
        << QList<Run>{{"0111111111", 0, R::QuotaReached}, {"0122222222", 1, R::Failed},
                      {"0133333333", 2, R::Uncertain}, {"0144444444", 3, R::Interrupted}}
        << QList<Offered>{{"0144444444", 3}, {"0133333333", 2}, {"0122222222", 1}, {"0111111111", 0}};
}

// The runs are written by one journal inside the braces and read by another. Each recipient is
// turned into "number at time" text, so a failing QCOMPARE prints both lists in full.
void TestJournal::recipientsOfferedAgain()
{
    QFETCH(QList<Run>, runs);
    QFETCH(QList<Offered>, offered);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal(path);
        for (const Run &run : runs) {
            const QDateTime startedAt = Tuesday.addSecs(60 * run.minute);
            const auto id = journal.begin(entryFor(QString::fromLatin1(run.typed), startedAt));
            QVERIFY2(id, qPrintable(journal.errorString()));
            QVERIFY(journal.finish(*id, run.outcome, QString(), startedAt.addSecs(1), 1000));
        }
    }
    Journal reader(path);
    const QList<JournalRecipient> recipients = reader.recentRecipients(10);
    // Without this check, a read that failed and returned nothing would pass the rows that expect
    // an empty list.
    QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
    QStringList got;
    for (const JournalRecipient &recipient : recipients)
        got.append(QStringLiteral("%1 at %2").arg(recipient.number, recipient.lastUsed.toString(Qt::ISODateWithMs)));
    QStringList expected;
    for (const Offered &number : offered) {
        expected.append(QStringLiteral("%1 at %2").arg(QString::fromLatin1(number.number),
                                                        Tuesday.addSecs(60 * number.minute).toString(Qt::ISODateWithMs)));
    }
    QCOMPARE(got, expected);
}

// One row per FaxResult value, with the text that must appear in the outcome column.
void TestJournal::everyResultReadsBack_data()
{
    // The stored names are also those of the JSON listing, that scripts read.
    QTest::addColumn<FaxResult>("result");
    QTest::addColumn<QString>("stored");
    QTest::newRow("sent") << FaxResult::Sent << QStringLiteral("sent");
    QTest::newRow("quota") << FaxResult::QuotaReached << QStringLiteral("quota");
    QTest::newRow("refused") << FaxResult::Refused << QStringLiteral("refused");
    QTest::newRow("rejected") << FaxResult::Rejected << QStringLiteral("rejected");
    QTest::newRow("failed") << FaxResult::Failed << QStringLiteral("failed");
    QTest::newRow("uncertain") << FaxResult::Uncertain << QStringLiteral("uncertain");
    QTest::newRow("interrupted") << FaxResult::Interrupted << QStringLiteral("interrupted");
}

// finish() is called twice on one run. The second call must replace the outcome, the message and
// the duration of the first.
void TestJournal::everyResultReadsBack()
{
    QFETCH(FaxResult, result);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal(path);
        // Another result first: a finish() that wrote nothing would leave "interrupted".
        const auto id = journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday));
        QVERIFY2(id, qPrintable(journal.errorString()));
        // Sent is paired with Failed and every other result with Sent. The first outcome then
        // always differs from the expected one, so a second finish() that is ignored would show.
        const FaxResult other = result == FaxResult::Sent ? FaxResult::Failed : FaxResult::Sent;
        QVERIFY(journal.finish(*id, other, QStringLiteral("d'abord"), Tuesday.addSecs(1), 1000));
        QVERIFY(journal.finish(*id, result, QStringLiteral("ensuite"), Tuesday.addSecs(2), 2000));
    }
    // The raw column is read with SQL, past the Journal, so the stored name itself is checked and
    // not only the round trip.
    QCOMPARE(sqlOn(path, {QStringLiteral("SELECT outcome FROM runs")}), QStringList{stored});
    Journal reader(path);
    const QList<JournalEntry> rows = reader.latest(10);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().outcome, result);
    QCOMPARE(rows.first().message, QStringLiteral("ensuite"));
    QCOMPARE(rows.first().durationMs, qint64(2000));
}

namespace {

// The file is at version 4: the columns of version 1 and the page count after them,
// indexes that spare the listing a sort of every run and the recipients a grouping
// of every run, and the address book.
void checkCurrentSchema(const QString &path)
{
    // A scratch file gets the version-one table from the same statement the old files use. The
    // current runs table must then list exactly those columns, in that order, followed by a
    // nullable pages column with no default that is not part of the key.
    QCOMPARE(userVersion(path), CurrentVersion);
    QTemporaryDir scratch;
    const QString versionOne = scratch.filePath(QStringLiteral("one.sqlite"));
    sqlOn(versionOne, {QString::fromLatin1(VersionOneSchema)});
    const QString columns = QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('runs')");
    QCOMPARE(sqlOn(path, {columns}),
             sqlOn(versionOne, {columns}) + QStringList{QStringLiteral("pages|INTEGER|0|NULL|0")});

    // EXPLAIN QUERY PLAN prints a "TEMP B-TREE" step when SQLite must sort rows itself. Its
    // absence means an index already gives the order. This query has the shape of the newest-first
    // listing with a limit.
    const QString listing = sqlOn(path, {QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT * FROM runs ORDER BY started_at DESC, id DESC LIMIT 20")}).join(QLatin1Char('\n'));
    QVERIFY2(!listing.contains(QLatin1String("TEMP B-TREE")), qPrintable(listing));
    // This is the recipients query without refused, rejected or empty numbers. Only a temporary
    // tree for the GROUP BY is forbidden, so the grouping on recipient_sent must come from an
    // index.
    const QString recipients = sqlOn(path, {QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT recipient_typed, MAX(started_at) FROM runs WHERE recipient_sent <> '' "
        "AND outcome NOT IN ('refused', 'rejected') GROUP BY recipient_sent")}).join(QLatin1Char('\n'));
    QVERIFY2(!recipients.contains(QLatin1String("TEMP B-TREE FOR GROUP BY")), qPrintable(recipients));
    // The history filtered on one outcome must also be served in start order without a sort, so an
    // index must cover outcome and start together.
    const QString oneOutcome = sqlOn(path, {QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT * FROM runs WHERE outcome = 'failed' ORDER BY started_at DESC, id DESC "
        "LIMIT 200")}).join(QLatin1Char('\n'));
    QVERIFY2(!oneOutcome.contains(QLatin1String("TEMP B-TREE")), qPrintable(oneOutcome));
    // The contacts table: an integer key, a name and a number that may not be NULL, and a note
    // that may not be NULL and defaults to ''.
    QCOMPARE(sqlOn(path, {QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('contacts')")}),
             (QStringList{QStringLiteral("id|INTEGER|0|NULL|1"), QStringLiteral("name|TEXT|1|NULL|0"),
                          QStringLiteral("number|TEXT|1|NULL|0"), QStringLiteral("note|TEXT|1|''|0")}));
}

} // namespace

// A first begin() on a path with no file must create the file at the current schema version.
void TestJournal::newFileHasTheCurrentSchema()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    QVERIFY2(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)), qPrintable(journal.errorString()));
    checkCurrentSchema(path);
}

void TestJournal::versionOneFileIsListedThenMigrated_data()
{
    QTest::addColumn<bool>("sameJournal");
    QTest::newRow("written by a journal of its own") << false;
    // The window reads the recipients of its journal before it writes there.
    QTest::newRow("written by the journal that read it") << true;
}

// A version-one file must be readable as it is: the listing and the recipients must work, and
// reading must change neither user_version nor the rows. The first write then migrates the file to
// the current version and leaves the four old rows as they were.
void TestJournal::versionOneFileIsListedThenMigrated()
{
    QFETCH(bool, sameJournal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    writeVersionOneJournal(path);
    // A failed check inside a helper returns only from that helper, so the test stops here itself
    // instead of going on with a half-written file.
    if (QTest::currentTestFailed())
        return;
    const QStringList before = rawRuns(path);
    QCOMPARE(before.size(), 4);

    Journal reader(path);
    compareRows(reader.latest(10), versionOneEntries());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
    const QList<JournalRecipient> recipients = reader.recentRecipients(10);
    QCOMPARE(recipients.size(), 2);
    // 0147200001 is the number of run 1, which was sent, and of run 3, which was cut short. Run 3
    // is the later of the two, so its spelling and time are the ones offered. Run 4 is refused, so
    // it drops out.
    QCOMPARE(recipients.at(0).number, QStringLiteral("0147200001"));  // the run cut short, the latest
    QCOMPARE(recipients.at(1).number, QStringLiteral("0298765432"));
    // Reading leaves the file as it was.
    QCOMPARE(userVersion(path), 1);
    QCOMPARE(rawRuns(path), before);

    Journal other(path);
    // The write goes either through the journal that already read the file or through a fresh one.
    // Both must migrate the file before they write.
    Journal &writer = sameJournal ? reader : other;
    JournalEntry added = entryFor(QStringLiteral("03 11 11 11 11"), Tuesday);
    const auto id = writer.begin(added);
    QVERIFY2(id, qPrintable(writer.errorString()));
    QVERIFY(writer.finish(*id, FaxResult::Rejected, QStringLiteral("Numéro de fax invalide"),
                          Tuesday.addSecs(3), 3000));
    checkCurrentSchema(path);
    if (QTest::currentTestFailed())
        return;
    // The first four rows keep every version-one column, and the pages column added by the
    // migration is NULL for each of them.
    QCOMPARE(rawRuns(path).mid(0, 4), before);
    QCOMPARE(rawPages(path).mid(0, 4), (QStringList{QStringLiteral("1|NULL"), QStringLiteral("2|NULL"),
                                                     QStringLiteral("3|NULL"), QStringLiteral("4|NULL")}));

    // The expected new row is entryFor's run with what finish() recorded. Its pages stays at the
    // default.
    added.id = *id;
    added.endedAt = Tuesday.addSecs(3);
    added.outcome = FaxResult::Rejected;
    added.message = QStringLiteral("Numéro de fax invalide");
    added.durationMs = 3000;
    Journal again(path);
    compareRows(again.latest(10), QList<JournalEntry>{added} + versionOneEntries());
    // The new run was rejected, so the count of offered numbers stays at two.
    QCOMPARE(again.recentRecipients(10).size(), 2);  // the rejected number is not offered
}

void TestJournal::readOnlyVersionOneFileStillLists_data()
{
    QTest::addColumn<bool>("wal");
    QTest::newRow("as Zirired left it, in WAL mode") << true;
    // Reading switches a file to WAL: one the user may only read cannot be.
    QTest::newRow("in rollback mode, as a copy of it may be") << false;
}

// Root is not stopped by file mode bits, so an owner-read-only file would stay writable. When run
// as root, the test is handed to runAsNobody and this run ends.
void TestJournal::readOnlyVersionOneFileStillLists()
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0) {
        runAsNobody();
        return;
    }
#endif
    QFETCH(bool, wal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    writeVersionOneJournal(path, wal);
    if (QTest::currentTestFailed())
        return;
    // Once the file is read-only for its owner, the journal must still list it. A WAL file cannot
    // be switched to another mode, and a rollback-mode file cannot be switched to WAL, without
    // writing.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    // The bytes are taken after the permission change, so the comparison below covers every later
    // step.
    const QByteArray before = readAll(path);

    Journal journal(path);
    compareRows(journal.latest(10), versionOneEntries());
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(journal.errorString().isEmpty(), qPrintable(journal.errorString()));
    QCOMPARE(journal.recentRecipients(10).size(), 2);
    QVERIFY2(journal.errorString().isEmpty(), qPrintable(journal.errorString()));
    // Nor can it be migrated: a write says so, and leaves it.
    QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    QVERIFY(!journal.errorString().isEmpty());
    QCOMPARE(readAll(path), before);
    QCOMPARE(userVersion(path), 1);
}

void TestJournal::damagedFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("damage");
    // 19 bytes repeated 300 times, plain text with no database header.
    QTest::newRow("not a database") << QByteArray("this is no journal\n").repeated(300);
    // The 16-byte header that starts every SQLite file, followed by 8192 filler bytes. The file
    // looks like a database at first glance but does not open as one.
    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("database header on garbage") << header + QByteArray(8192, '\xa5');
}

// A write to a damaged file must succeed on a new file. The damaged bytes must be kept whole at
// movedAsidePath(), whose file name starts with the journal's name and ".damaged-". The new file
// must then hold only the new run.
void TestJournal::damagedFileIsMovedAside()
{
    QFETCH(QByteArray, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    writeAll(path, damage);
    Journal journal(path);
    const auto id = journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday));
    QVERIFY2(id, qPrintable(journal.errorString()));
    // Nothing is lost: the damaged bytes are kept under a dated name.
    QVERIFY(!journal.movedAsidePath().isEmpty());
    QVERIFY(QFileInfo(journal.movedAsidePath()).fileName().startsWith(QStringLiteral("journal.sqlite.damaged-")));
    QCOMPARE(readAll(journal.movedAsidePath()), damage);
    QCOMPARE(Journal(path).latest(10).size(), 1);
}

void TestJournal::lockedFileGivesUpInTime()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    // A first run creates the file, so the lock below is taken on a real journal.
    QVERIFY(Journal(path).begin(entryFor(QStringLiteral("0123456789"), Tuesday)));

    // Another program holds the file for writing and does not let go.
    {
        // The connection is named, so it does not take Qt's default connection, and it is removed
        // by that name below.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        // BEGIN EXCLUSIVE keeps other connections from both reading and writing until the
        // transaction ends.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        // The journal is built with 300 as its second argument. Its begin() must give up well
        // within five seconds with an error containing "occupé", and not wait for the lock to go.
        Journal journal(path, 300);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(journal.errorString().contains(QStringLiteral("occupé")), qPrintable(journal.errorString()));
        // The rollback ends the exclusive transaction, so the same journal object must be able to
        // write straight after its earlier failure.
        lock.exec(QStringLiteral("ROLLBACK"));
        // Once it is let go, the same journal writes again.
        QVERIFY2(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)), qPrintable(journal.errorString()));
        // The connection is closed, and its QSqlDatabase and QSqlQuery go out of scope at the
        // brace, before removeDatabase. Qt warns when a connection that is still in use is
        // removed.
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Two rows: the run that created the file and the one written after the lock was released. The
    // refused begin() left nothing.
    QCOMPARE(Journal(path).latest(10).size(), 2);
}

namespace {

// Several sends starting together on the file that prepare() left, each with a
// journal of its own: every one gets its row.
void writeAtOnce(const std::function<void(const QString &)> &prepare, int rowsBefore)
{
    // Fifteen rounds make a race that only sometimes shows more likely to appear. Each round uses
    // a new folder, so prepare() always starts from nothing.
    constexpr int Writers = 4;
    for (int round = 0; round < 15; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        prepare(path);
        if (QTest::currentTestFailed())
            return;
        // Each thread builds its Journal and then releases the semaphore. The main thread acquires
        // all four releases before it raises go. This way every journal exists before any of them
        // writes, and the acquire/release pair makes go visible to each waiting thread.
        QSemaphore ready;
        QAtomicInt go;
        QAtomicInt written;
        // Error texts are collected under the mutex, because several threads may fail at once.
        // Successes are only counted, atomically.
        QStringList problems;
        QMutex problemsLock;
        std::vector<std::unique_ptr<QThread>> writers;
        for (int i = 0; i < Writers; ++i) {
            // The lambda captures the round's locals by reference. The main thread waits for every
            // writer before these locals go out of scope at the end of the round.
            writers.emplace_back(QThread::create([&] {
                Journal journal(path);
                ready.release();
                while (!go.loadAcquire())
                    QThread::yieldCurrentThread();
                const auto id = journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday));
                if (id && journal.finish(*id, FaxResult::Sent, QString(), Tuesday, 1)) {
                    written.fetchAndAddRelaxed(1);
                } else {
                    const QMutexLocker locker(&problemsLock);
                    problems.append(journal.errorString());
                }
            }));
            writers.back()->start();
        }
        // Blocks until all four threads have released, that is, until all four journals have been
        // built.
        ready.acquire(Writers);
        go.storeRelease(1);
        for (const auto &writer : writers)
            QVERIFY(writer->wait(30000));
        // All problems are printed together, so one failing round shows every writer's error.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(written.loadRelaxed(), Writers);
        // Every writer's row plus those prepare() left must be listed. latest(20) is above the
        // most a round can hold, eight rows.
        QCOMPARE(Journal(path).latest(20).size(), rowsBefore + Writers);
        // The file must end at the current version however the writers raced to create or migrate
        // it.
        QCOMPARE(userVersion(path), CurrentVersion);
    }
}

} // namespace

// prepare() leaves no file, so the four writers race to create the file and its schema.
void TestJournal::writersAtOnceOnANewFile()
{
    // The journal not made yet. A statement left open by one of them once made
    // SQLite refuse another at once.
    writeAtOnce([](const QString &) {}, 0);
}

// Each writer starts on the four version-one rows. Those rows are counted in what must be listed
// afterwards.
void TestJournal::writersAtOnceOnAVersionOneFile()
{
    // All of them find it to migrate; one does, the others find it done.
    writeAtOnce([](const QString &path) { writeVersionOneJournal(path); }, 4);
}

void TestJournal::unwritableFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("journalExists");
    // 0500 is owner read and execute in octal. It is only compared below against the mode the test
    // itself sets.
    QTest::newRow("read-only folder, no journal yet") << 0500 << false;
    QTest::newRow("read-only folder and journal") << 0500 << true;
}

// Root ignores a folder's mode, so the test is handed to runAsNobody when run as root.
void TestJournal::unwritableFolder()
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0) {
        runAsNobody();
        return;
    }
#endif
    QFETCH(int, folderMode);
    QFETCH(bool, journalExists);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    // When the journal should exist, one run creates it and it is then made read-only for its
    // owner.
    if (journalExists) {
        QVERIFY(Journal(path).begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
        QFile::setPermissions(path, QFile::ReadOwner);
    }
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Confirms the folder really has the mode the row names before anything is tried in it.
    QCOMPARE(fileMode(dir.path()), mode_t(folderMode));
    // The folder listing before and after the attempt must match. The failing journal must leave
    // no new file in the folder, neither a new database nor a copy of a damaged one.
    const QStringList before = folderSnapshot(dir.path());
    {
        Journal journal(path);
        QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
        QVERIFY(!journal.errorString().isEmpty());
        // The error must contain the file's path in the platform's own separators.
        QVERIFY2(journal.errorString().contains(QDir::toNativeSeparators(path)), qPrintable(journal.errorString()));
    }
    QCOMPARE(folderSnapshot(dir.path()), before);
    // Write access is given back, so QTemporaryDir can remove the folder and its files.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestJournal::fullDisk()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    // A first run creates the file, whose size then becomes the limit.
    QVERIFY(Journal(path).begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    {
        // The limit is the journal's present size, so any write that grows the file fails. isSet()
        // is checked, so the test cannot pass without the limit in place.
        const FileSizeLimit limit(rlim_t(QFileInfo(path).size()));
        QVERIFY(limit.isSet());
        Journal journal(path);
        JournalEntry big = entryFor(QStringLiteral("0123456789"), Tuesday);
        // 200000 repetitions of "/x" make a 400000-character path, more than the file can take
        // without growing.
        big.documentPath = QStringLiteral("/x").repeated(200000);  // more than the room left
        QVERIFY(!journal.begin(big));
        QVERIFY(!journal.errorString().isEmpty());
    }
    // After the failed write, a fresh journal must still list the one run written before.
    QCOMPARE(Journal(path).latest(10).size(), 1);
#else
    QSKIP("the file size limit stands in for a full disk on Unix only");
#endif
}

void TestJournal::newerFileIsLeftAlone_data()
{
    QTest::addColumn<int>("version");
    // One version past the current one, and one far past it.
    QTest::newRow("the next version") << CurrentVersion + 1;
    QTest::newRow("a far later version") << 99;
}

// A file whose user_version is newer than this code must be refused on write with an error
// containing "version plus récente". It must not be moved aside as damaged, and its bytes must not
// change.
void TestJournal::newerFileIsLeftAlone()
{
    QFETCH(int, version);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    sqlOn(path, {QString::fromLatin1(VersionOneSchema), QStringLiteral("PRAGMA user_version=%1").arg(version)});
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = readAll(path);
    Journal journal(path);
    QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    QVERIFY2(journal.errorString().contains(QStringLiteral("version plus récente")), qPrintable(journal.errorString()));
    QVERIFY(journal.movedAsidePath().isEmpty());
    QCOMPARE(readAll(path), before);
    // Nor is it read: its rows may mean what this version cannot tell.
    Journal reader(path);
    // Listing and recipients must come back empty, and the listing must set the same error.
    QVERIFY(reader.latest(10).isEmpty());
    QVERIFY2(reader.errorString().contains(QStringLiteral("version plus récente")), qPrintable(reader.errorString()));
    QVERIFY(reader.recentRecipients(10).isEmpty());
    QCOMPARE(readAll(path), before);
}

void TestJournal::filesAreTheOwnersOnly()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    // Neither folder exists yet, so the journal must create both.
    const QString folder = dir.filePath(QStringLiteral("data/Zirired"));
    const QString path = folder + QStringLiteral("/journal.sqlite");
    // With umask 022, files would get 0644 and folders 0755 by default, so the 0600 and 0700
    // checked below must be set by the journal. The old umask is restored before any check, so a
    // failure cannot leave it changed for later tests.
    const mode_t saved = ::umask(022);
    Journal journal(path);
    const bool written = bool(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    ::umask(saved);
    QVERIFY2(written, qPrintable(journal.errorString()));
    QCOMPARE(fileMode(dir.filePath(QStringLiteral("data"))), mode_t(0700));  // every folder made on the way
    QCOMPARE(fileMode(folder), mode_t(0700));
    QCOMPARE(fileMode(path), mode_t(0600));
    // The -wal file must exist after the write and have the same owner-only mode.
    QCOMPARE(fileMode(path + QStringLiteral("-wal")), mode_t(0600));
#else
    QSKIP("Unix permission bits");
#endif
}

void TestJournal::locationFollowsTheSettingsFile()
{
    QTemporaryDir dir;
    // The program path is never run. It only decides where a settings file next to it would be.
    const QString program = dir.filePath(QStringLiteral("zirired"));
    // A settings file beside the program, named after it with ".ini", puts the journal beside the
    // program as well, with "-journal.sqlite" appended to the program's name.
    QCOMPARE(journalFileLocation(program, program + QStringLiteral(".ini")),
             program + QStringLiteral("-journal.sqlite"));
    // Test mode sends QStandardPaths locations to test folders, so nothing is written among the
    // user's real data. Any other settings location puts the journal in the application's local
    // data folder.
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCOMPARE(journalFileLocation(program, dir.filePath(QStringLiteral("config/zirired/zirired.ini"))),
             data + QStringLiteral("/journal.sqlite"));
    QStandardPaths::setTestModeEnabled(false);
}

namespace {

// The indexes Zirired added at schema version 2, copied here like the table.
const char *const VersionTwoIndexes[] = {
    "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (started_at)",
    "CREATE INDEX IF NOT EXISTS runs_by_recipient ON runs (recipient_sent, started_at)",
};

// The rows of writeVersionOneJournal() in a file of version 2, as Zirired left it
// before it had an address book.
void writeVersionTwoJournal(const QString &path)
{
    // Builds on the version-one file, then adds the two indexes of version 2 and sets the version
    // to 2.
    writeVersionOneJournal(path);
    if (QTest::currentTestFailed())
        return;
    sqlOn(path, {QString::fromLatin1(VersionTwoIndexes[0]), QString::fromLatin1(VersionTwoIndexes[1]),
                 QStringLiteral("PRAGMA user_version=2")});
}

// Id 0 marks a contact that is not yet in the file. The texts are read as UTF-8 because names and
// notes carry accents.
Contact contact(const char *name, const char *number, const char *note = "")
{
    return {0, QString::fromUtf8(name), QString::fromUtf8(number), QString::fromUtf8(note)};
}

// Keeps the order the journal returned, so tests compare the order as well as the names.
QStringList contactNames(const QList<Contact> &contacts)
{
    QStringList names;
    for (const Contact &contact : contacts)
        names.append(contact.name);
    return names;
}

} // namespace

// The name stored in the origin column for each origin.
void TestJournal::everyOriginReadsBack_data()
{
    QTest::addColumn<JournalEntry::Origin>("origin");
    QTest::addColumn<QString>("stored");
    QTest::newRow("window") << JournalEntry::Origin::Window << QStringLiteral("window");
    QTest::newRow("command line") << JournalEntry::Origin::CommandLine << QStringLiteral("command-line");
    QTest::newRow("print queue") << JournalEntry::Origin::PrintQueue << QStringLiteral("print-queue");
}

// The stored text is read with SQL, past the Journal. originFromName() must turn it back into the
// same origin, and a read through a new journal must give the origin as well.
void TestJournal::everyOriginReadsBack()
{
    QFETCH(JournalEntry::Origin, origin);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    JournalEntry entry = entryFor(QStringLiteral("0123456789"), Tuesday);
    entry.origin = origin;
    QVERIFY(Journal(path).begin(entry));
    QCOMPARE(sqlOn(path, {QStringLiteral("SELECT origin FROM runs")}), QStringList{stored});
    QCOMPARE(JournalEntry::originFromName(stored), std::optional<JournalEntry::Origin>(origin));
    const QList<JournalEntry> rows = Journal(path).latest(1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().origin, origin);
}

void TestJournal::versionTwoFileMigratesForAContact_data()
{
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("added at once") << false;
    // The address book window reads the contacts before it adds one.
    QTest::newRow("added by the journal that read it") << true;
}

// On a version-2 file, contacts() must return nothing, set no error, and leave the version at 2.
// Adding a contact then migrates the file to the current schema and leaves the runs as they were.
void TestJournal::versionTwoFileMigratesForAContact()
{
    QFETCH(bool, readFirst);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    writeVersionTwoJournal(path);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = rawRuns(path);
    QCOMPARE(before.size(), 4);
    QCOMPARE(userVersion(path), 2);

    Journal journal(path);
    if (readFirst) {
        QVERIFY(journal.contacts().isEmpty());
        QVERIFY2(journal.errorString().isEmpty(), qPrintable(journal.errorString()));
        QCOMPARE(userVersion(path), 2);
    }
    const auto id = journal.addContact(contact("Étude Dupont", "01 47 20 00 01", "notaire"));
    QVERIFY2(id, qPrintable(journal.errorString()));
    checkCurrentSchema(path);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rawRuns(path), before);
    compareRows(Journal(path).latest(10), versionOneEntries());

    Journal reader(path);
    const QList<Contact> contacts = reader.contacts();
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first().id, *id);
    // The runs to that number now carry its name, those before the contact too.
    const QList<HistoryRow> rows = reader.history({}, 0, 10);
    QCOMPARE(rows.size(), 4);
    QStringList named;
    for (const HistoryRow &row : rows)
        named.append(QStringLiteral("%1=%2").arg(row.entry.id).arg(row.contactName));
    QCOMPARE(named, (QStringList{QStringLiteral("4="), QStringLiteral("3=Étude Dupont"), QStringLiteral("2="),
                                 QStringLiteral("1=Étude Dupont")}));
}

// Every read, including those about contacts on a file that has no contacts table yet, must
// succeed with empty results. Afterwards the file's bytes and the folder's list of files must be
// what they were, so not even a -wal or -shm file is left behind.
void TestJournal::versionTwoFileReadsAsItIs()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    writeVersionTwoJournal(path);
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = readAll(path);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
    {
        Journal journal(path);
        const QList<HistoryRow> rows = journal.history({}, 0, 10);
        QVERIFY2(journal.errorString().isEmpty(), qPrintable(journal.errorString()));
        QList<JournalEntry> entries;
        for (const HistoryRow &row : rows) {
            QVERIFY(row.contactName.isEmpty());
            entries.append(row.entry);
        }
        compareRows(entries, versionOneEntries());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(journal.historyCount({}), 4);
        // The text filter matches "bail.pdf" of run 1. "BAIL" in capitals must find it too.
        QCOMPARE(journal.historyCount({QStringLiteral("bail"), std::nullopt}), 1);
        QCOMPARE(journal.history({QStringLiteral("BAIL"), std::nullopt}, 0, 10).size(), 1);
        QVERIFY(journal.contacts().isEmpty());
        QVERIFY(journal.contactsNamed(QStringLiteral("Dupont")).isEmpty());
        QVERIFY(!journal.contactForNumber(QStringLiteral("0147200001")));
        QVERIFY2(journal.errorString().isEmpty(), qPrintable(journal.errorString()));
    }
    QCOMPARE(userVersion(path), 2);
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
}

void TestJournal::contactKeepsItsFields()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    // The blanks around the name are trimmed. The number is stored normalized, so "+33 1 23 45 67
    // 89" becomes "0123456789". The note is kept exactly, punctuation included.
    const auto id = journal.addContact(contact("  Étude Dupont ", "+33 1 23 45 67 89", "2e étage ; « urgent »"));
    QVERIFY2(id, qPrintable(journal.errorString()));
    QVERIFY(journal.addContact(contact("alpha", "0299999999")));
    QVERIFY(journal.addContact(contact("Zoé", "0388888888")));
    QVERIFY(journal.addContact(contact("éric", "0477777777")));
    // A new journal, never written by a run: the file is made for the contact.
    checkCurrentSchema(path);

    // The order expected below puts "éric" before "Étude Dupont". Accented letters sort with their
    // plain letters, case is ignored, and "r" comes before "t".
    Journal reader(path);
    const QList<Contact> contacts = reader.contacts();
    // By name ignoring case and as French sorts accents: an accented letter with its plain one.
    QCOMPARE(contactNames(contacts), (QStringList{QStringLiteral("alpha"), QStringLiteral("éric"),
                                                  QStringLiteral("Étude Dupont"), QStringLiteral("Zoé")}));
    const Contact &dupont = contacts.at(2);
    QCOMPARE(dupont.id, *id);
    QCOMPARE(dupont.number, QStringLiteral("0123456789"));
    QCOMPARE(dupont.note, QStringLiteral("2e étage ; « urgent »"));
}

// Each row is a contact that must be refused while a contact named "Étude Dupont" with number
// 0123456789 exists, and the exact error text that must follow.
void TestJournal::contactRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty name") << QString() << QStringLiteral("0299999999") << QStringLiteral("Veuillez saisir un nom");
    QTest::newRow("name of blanks only") << QStringLiteral("   ") << QStringLiteral("0299999999")
                                         << QStringLiteral("Veuillez saisir un nom");
    QTest::newRow("name with a line break") << QStringLiteral("Étude\nMartin") << QStringLiteral("0299999999")
                                            << QStringLiteral("Le nom ne doit pas contenir de caractère de contrôle");
    // The name comparison ignores case, accented capitals included, so "ÉTUDE DUPONT" is taken for
    // the existing name.
    QTest::newRow("same name, other case, accent included")
        << QStringLiteral("ÉTUDE DUPONT") << QStringLiteral("0299999999")
        << QStringLiteral("Un contact porte déjà ce nom : Étude Dupont");
    QTest::newRow("same name, blanks around") << QStringLiteral(" étude dupont ") << QStringLiteral("0299999999")
                                              << QStringLiteral("Un contact porte déjà ce nom : Étude Dupont");
    // Numbers are compared after normalizing, so both spellings in these rows equal the stored
    // 0123456789.
    QTest::newRow("same number, spelled +33 with spaces")
        << QStringLiteral("Cabinet Martin") << QStringLiteral("+33 1 23 45 67 89")
        << QStringLiteral("Ce numéro est déjà dans le carnet, sous le nom Étude Dupont");
    QTest::newRow("same number, spelled in pairs") << QStringLiteral("Cabinet Martin") << QStringLiteral("01 23 45 67 89")
                                                   << QStringLiteral("Ce numéro est déjà dans le carnet, sous le nom Étude Dupont");
    // The last character is the letter O, not zero, and the error repeats the number as typed.
    QTest::newRow("letter in the number") << QStringLiteral("Cabinet Martin") << QStringLiteral("01 23 45 67 8O")
                                          << QStringLiteral("Le numéro de fax ne doit pas contenir de lettre : 01 23 45 67 8O");
    QTest::newRow("empty number") << QStringLiteral("Cabinet Martin") << QString()
                                  << QStringLiteral("Veuillez saisir un numéro de fax");
    QTest::newRow("number of spaces only") << QStringLiteral("Cabinet Martin") << QStringLiteral("   ")
                                           << QStringLiteral("Veuillez saisir un numéro de fax");
    QTest::newRow("tab in the number") << QStringLiteral("Cabinet Martin") << QStringLiteral("0299\t999999")
                                       << QStringLiteral("Le numéro de fax ne doit pas contenir de caractère de contrôle");
}

// After one contact exists, an add with the row's fields must fail with the exact message. An
// update that turns a second contact into those fields must fail with the same message and change
// no other row.
void TestJournal::contactRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    QVERIFY2(journal.addContact(contact("Étude Dupont", "0123456789")), qPrintable(journal.errorString()));
    const QStringList before = sqlOn(path, {QStringLiteral("SELECT * FROM contacts ORDER BY id")});

    QVERIFY(!journal.addContact({0, name, number, QString()}));
    QCOMPARE(journal.errorString(), error);
    // The same refusal for an edit of another contact into this one.
    const auto other = journal.addContact(contact("Autre", "0399999999"));
    QVERIFY2(other, qPrintable(journal.errorString()));
    QVERIFY(!journal.updateContact({*other, name, number, QString()}));
    QCOMPARE(journal.errorString(), error);
    // The snapshot was taken before the second contact existed, so that row is left out of the
    // comparison.
    QCOMPARE(sqlOn(path, {QStringLiteral("SELECT * FROM contacts WHERE id <> %1 ORDER BY id").arg(*other)}), before);
    QCOMPARE(Journal(path).contacts().size(), 2);
}

// An update may keep the contact's own name in another case and its own number in another
// spelling. The name is stored as typed, and the number normalized.
void TestJournal::contactEditedAndRemoved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    const auto id = journal.addContact(contact("Étude Dupont", "0123456789"));
    QVERIFY2(id, qPrintable(journal.errorString()));
    // Its own name in another case, its own number otherwise spelled: no conflict.
    QVERIFY2(journal.updateContact({*id, QStringLiteral("ÉTUDE DUPONT"), QStringLiteral("+33 1 23 45 67 89"),
                                    QStringLiteral("nouvelle note")}),
             qPrintable(journal.errorString()));
    QList<Contact> contacts = Journal(path).contacts();
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first().name, QStringLiteral("ÉTUDE DUPONT"));
    QCOMPARE(contacts.first().number, QStringLiteral("0123456789"));
    QCOMPARE(contacts.first().note, QStringLiteral("nouvelle note"));

    // The first removal succeeds. The second, and an update of the same id, must both fail with
    // the message for a contact no longer in the book, and add nothing back.
    QVERIFY(journal.removeContact(*id));
    QVERIFY(Journal(path).contacts().isEmpty());
    // Gone meanwhile, as another window may have removed it.
    QVERIFY(!journal.removeContact(*id));
    QCOMPARE(journal.errorString(), QStringLiteral("Ce contact n'est plus dans le carnet"));
    QVERIFY(!journal.updateContact({*id, QStringLiteral("Étude Dupont"), QStringLiteral("0123456789"), QString()}));
    QCOMPARE(journal.errorString(), QStringLiteral("Ce contact n'est plus dans le carnet"));
    QVERIFY(Journal(path).contacts().isEmpty());
}

void TestJournal::contactsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    // A name equal to the searched text, ignoring case, is returned alone, even though other names
    // contain the same text.
    QTest::newRow("exact name, other case, wins over names holding it")
        << QStringLiteral("dupont") << QStringList{QStringLiteral("Dupont")};
    // The searched text is trimmed, then found inside three names. All three come back, in the
    // same order as contacts().
    QTest::newRow("part of several names: ambiguous")
        << QStringLiteral("UPONT ")
        << QStringList{QStringLiteral("Dupont"), QStringLiteral("Étude Dupont"), QStringLiteral("Garage Dupont")};
    QTest::newRow("part of one name") << QStringLiteral("garage") << QStringList{QStringLiteral("Garage Dupont")};
    QTest::newRow("accented capital in another case") << QStringLiteral("étude")
                                                       << QStringList{QStringLiteral("Étude Dupont")};
    QTest::newRow("no name holds it") << QStringLiteral("Martin") << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
    // Case is folded but accents are not, so "Etude" finds no name spelled with "É".
    QTest::newRow("case only, not accents") << QStringLiteral("Etude") << QStringList{};
}

// The three contacts are written by one journal and searched through another.
void TestJournal::contactsNamed()
{
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal(path);
        for (const Contact &one : {contact("Garage Dupont", "0311111111"), contact("Étude Dupont", "0122222222"),
                                   contact("Dupont", "0433333333")})
            QVERIFY2(journal.addContact(one), qPrintable(journal.errorString()));
    }
    QCOMPARE(contactNames(Journal(path).contactsNamed(name)), found);
}

// Each row is a number to look up and the name of the contact expected for it, empty when none.
// The lookup compares whole normalized numbers.
void TestJournal::contactForNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("found");
    QTest::newRow("as stored") << QStringLiteral("0123456789") << QStringLiteral("Étude Dupont");
    QTest::newRow("+33 and spaces") << QStringLiteral("+33 1 23 45 67 89") << QStringLiteral("Étude Dupont");
    QTest::newRow("in pairs") << QStringLiteral(" 01 23 45 67 89 ") << QStringLiteral("Étude Dupont");
    QTest::newRow("another number") << QStringLiteral("0123456788") << QString();
    QTest::newRow("part of it") << QStringLiteral("01234") << QString();
    QTest::newRow("empty") << QString() << QString();
}

// The contact is stored from a spaced spelling, so the "as stored" row also checks that the number
// was normalized on the way in.
void TestJournal::contactForNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QVERIFY(Journal(path).addContact(contact("Étude Dupont", "01 23 45 67 89")));
    const std::optional<Contact> got = Journal(path).contactForNumber(number);
    QCOMPARE(got ? got->name : QString(), found);
}

namespace {

// Runs for the history, each at its minute, and the contact named for one number.
struct HistoryRun {
    // One history run: the number as typed, the document name the run records, and its outcome.
    const char *typed;
    const char *document;
    FaxResult outcome;
};

// The runs get ids 1 to 5 and start at minutes 1 to 5. The names hold [ ] * ? % and _, so every
// filter row below can check that these characters are matched as plain text.
const HistoryRun HistoryRuns[] = {
    {"01 23 45 67 89", "bail.pdf", FaxResult::Sent},          // 1, the contact's number
    {"0298765432", "Facture_Été.pdf", FaxResult::Failed},     // 2
    {"+33 1 23 45 67 89", "avenant.pdf", FaxResult::Rejected}, // 3, the contact again
    {"0398765432", "relevé [2026].pdf", FaxResult::Uncertain}, // 4
    {"0498765432", "devis*final?100%.pdf", FaxResult::Sent},   // 5
};

} // namespace

void TestJournal::historyFilters_data()
{
    QTest::addColumn<QString>("text");
    // -1 means no outcome filter. Any other value is cast back to FaxResult.
    QTest::addColumn<int>("outcome");  // -1 for every outcome
    QTest::addColumn<QList<qint64>>("ids");
    const int any = -1;
    // The unfinished sixth run starts an hour after Tuesday, so it comes first.
    QTest::newRow("nothing: every run, newest first") << QString() << any << QList<qint64>{6, 5, 4, 3, 2, 1};
    QTest::newRow("blanks only: every run") << QStringLiteral("  ") << any << QList<qint64>{6, 5, 4, 3, 2, 1};
    QTest::newRow("contact's name, other case") << QStringLiteral("dupont") << any << QList<qint64>{3, 1};
    QTest::newRow("contact's accented name, other case") << QStringLiteral("ÉTUDE") << any << QList<qint64>{3, 1};
    QTest::newRow("document name, other case, accents") << QStringLiteral("facture_été") << any << QList<qint64>{2};
    // The text is found inside the sent numbers 0298765432, 0398765432 and 0498765432.
    QTest::newRow("part of the number as sent") << QStringLiteral("8765432") << any << QList<qint64>{5, 4, 2};
    // "+33 1" must find numbers sent as "01…", so the searched text is normalized the way numbers
    // are.
    QTest::newRow("+33 finds the number as sent with 0") << QStringLiteral("+33 1") << any << QList<qint64>{3, 1};
    // Run 6 has "0123456789" only as its login, and it is not found, so the login is not among the
    // searched fields.
    QTest::newRow("number in pairs finds every spelling") << QStringLiteral("01 23 45") << any << QList<qint64>{3, 1};
    QTest::newRow("brackets taken as they are") << QStringLiteral("[2026]") << any << QList<qint64>{4};
    QTest::newRow("star and question mark taken as they are") << QStringLiteral("*final?") << any << QList<qint64>{5};
    // Only run 5 has a star in its name. A star that acted as a wildcard would find every run.
    QTest::newRow("star finds no other name") << QStringLiteral("*") << any << QList<qint64>{5};
    QTest::newRow("percent taken as it is") << QStringLiteral("0%") << any << QList<qint64>{5};
    QTest::newRow("underscore taken as it is") << QStringLiteral("_") << any << QList<qint64>{2};
    QTest::newRow("backslash taken as it is") << QStringLiteral("\\") << any << QList<qint64>{};
    // Matches "e_É" inside "Facture_Été" when case is ignored, accents included, and the
    // underscore is taken as itself.
    QTest::newRow("accented letter and underscore") << QStringLiteral("E_é") << any << QList<qint64>{2};
    QTest::newRow("nothing matches") << QStringLiteral("Martin") << any << QList<qint64>{};
    QTest::newRow("one outcome") << QString() << int(FaxResult::Sent) << QList<qint64>{5, 1};
    QTest::newRow("outcome and text") << QStringLiteral("dupont") << int(FaxResult::Rejected) << QList<qint64>{3};
    QTest::newRow("an outcome no run has") << QString() << int(FaxResult::QuotaReached) << QList<qint64>{};
    QTest::newRow("interrupted: a run cut short") << QString() << int(FaxResult::Interrupted) << QList<qint64>{6};
}

// Five finished runs, one unfinished, then the contact. The contact is added last, so the names it
// gives must come from reading the runs, not from writing them.
void TestJournal::historyFilters()
{
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(QList<qint64>, ids);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal(path);
        int minute = 0;
        for (const HistoryRun &run : HistoryRuns) {
            JournalEntry entry = entryFor(QString::fromUtf8(run.typed), Tuesday.addSecs(60 * ++minute));
            // The sent number is normalized here, unlike in entryFor. The "+33" spelling of run 3
            // therefore becomes the contact's number.
            entry.recipientSent = normalizeFaxNumber(entry.recipientTyped);
            entry.documentName = QString::fromUtf8(run.document);
            const auto id = journal.begin(entry);
            QVERIFY2(id, qPrintable(journal.errorString()));
            QVERIFY(journal.finish(*id, run.outcome, QString(), entry.startedAt.addSecs(1), 1000));
        }
        QVERIFY(journal.begin(entryFor(QStringLiteral("0611111111"), Tuesday.addSecs(3600))));  // never finished
        QVERIFY2(journal.addContact(contact("Étude Dupont", "0123456789")), qPrintable(journal.errorString()));
    }
    HistoryFilter filter{text, std::nullopt};
    if (outcome >= 0)
        filter.outcome = FaxResult(outcome);
    Journal reader(path);
    QList<qint64> got;
    for (const HistoryRow &row : reader.history(filter, 0, 100)) {
        got.append(row.entry.id);
        // Every row sent to the contact's number must carry the contact's name, and every other
        // row no name.
        const bool named = row.entry.recipientSent == QLatin1String("0123456789");
        QCOMPARE(row.contactName, named ? QStringLiteral("Étude Dupont") : QString());
    }
    QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
    QCOMPARE(got, ids);
    // The count for a filter must equal the number of rows listed with it.
    QCOMPARE(reader.historyCount(filter), int(ids.size()));
}

// Seven runs. The fourth (id 4) starts at two minutes, the same moment as the third (id 3). Ties
// are ordered by id, newest first. Pages of three at offsets 0, 3, 6 and 9 hold 3, 3, 1 and 0
// rows, so every id appears exactly once.
void TestJournal::historyPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    // Two runs at the same moment: the later one first, and each in one page only.
    for (int i = 0; i < 7; ++i)
        QVERIFY(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday.addSecs(i == 3 ? 2 * 60 : 60 * i))));
    QList<qint64> pages;
    for (int offset = 0; offset < 10; offset += 3) {
        for (const HistoryRow &row : journal.history({}, offset, 3))
            pages.append(row.entry.id);
    }
    QCOMPARE(pages, (QList<qint64>{7, 6, 5, 4, 3, 2, 1}));
    QCOMPARE(journal.historyCount({}), 7);
    // An offset equal to the count returns no row.
    QVERIFY(journal.history({}, 7, 3).isEmpty());
}

void TestJournal::contactsAddedAtOnce_data()
{
    QTest::addColumn<bool>("versionTwo");
    QTest::newRow("on a new file") << false;
    QTest::newRow("on a file of version 2, migrated by one of them") << true;
}

// Only the name can clash: the numbers run from 0123456710 to 0123456713, one per thread. Odd
// threads use the name in capitals, so the clash must be found across case even under the race.
void TestJournal::contactsAddedAtOnce()
{
    // Two windows adding the same name at the same moment: one gets it, the other is
    // told; never two contacts of one name.
    QFETCH(bool, versionTwo);
    constexpr int Writers = 4;
    for (int round = 0; round < 10; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        if (versionTwo)
            writeVersionTwoJournal(path);
        if (QTest::currentTestFailed())
            return;
        QSemaphore ready;
        QAtomicInt go;
        QStringList refusals;
        int added = 0;
        QMutex lock;
        std::vector<std::unique_ptr<QThread>> writers;
        for (int i = 0; i < Writers; ++i) {
            // Each thread captures its own index by value, while the shared counters are captured
            // by reference.
            writers.emplace_back(QThread::create([&, i] {
                Journal journal(path);
                ready.release();
                while (!go.loadAcquire())
                    QThread::yieldCurrentThread();
                const auto id = journal.addContact({0, i % 2 ? QStringLiteral("ÉTUDE DUPONT") : QStringLiteral("Étude Dupont"),
                                                    QStringLiteral("01234567%1").arg(10 + i), QString()});
                // The same mutex guards both the count and the list of refusals, because any
                // thread may land on either.
                const QMutexLocker locker(&lock);
                if (id)
                    ++added;
                else
                    refusals.append(journal.errorString());
            }));
            writers.back()->start();
        }
        ready.acquire(Writers);
        go.storeRelease(1);
        for (const auto &writer : writers)
            QVERIFY(writer->wait(30000));
        QCOMPARE(added, 1);
        QCOMPARE(refusals.size(), Writers - 1);
        for (const QString &refusal : refusals)
            QVERIFY2(refusal.startsWith(QStringLiteral("Un contact porte déjà ce nom : ")), qPrintable(refusal));
        QCOMPARE(Journal(path).contacts().size(), 1);
        // On a version-2 file one writer migrates it. The others must then find the migration
        // done, and the four old runs must stay.
        QCOMPARE(userVersion(path), CurrentVersion);
        if (versionTwo)
            QCOMPARE(rawRuns(path).size(), 4);
    }
}

// documentPath holds several paths joined by newlines. Only the newline separates them, so spaces
// and semicolons stay inside a path.
void TestJournal::documentPaths_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("none") << QString() << QStringList{};
    QTest::newRow("standard input") << QStringLiteral("-") << QStringList{QStringLiteral("-")};
    QTest::newRow("one, spaces and a semicolon kept")
        << QStringLiteral("/home/marie/bail ; v2.pdf") << QStringList{QStringLiteral("/home/marie/bail ; v2.pdf")};
    QTest::newRow("three, in order")
        << QStringLiteral("/home/marie/lettre.odt\n/tmp/annexe.jpg\n/home/marie/b.pdf")
        << QStringList{QStringLiteral("/home/marie/lettre.odt"), QStringLiteral("/tmp/annexe.jpg"),
                       QStringLiteral("/home/marie/b.pdf")};
}

// No file is involved: documentPaths() works on the entry alone.
void TestJournal::documentPaths()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, paths);
    JournalEntry entry;
    entry.documentPath = stored;
    QCOMPARE(entry.documentPaths(), paths);
}

void TestJournal::pagesReadBack_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("stored");
    // -1 is written as NULL, and NULL must read back as -1.
    QTest::newRow("unknown") << -1 << QStringLiteral("NULL");
    QTest::newRow("one") << 1 << QStringLiteral("1");
    QTest::newRow("several") << 4 << QStringLiteral("4");
    QTest::newRow("a long composition") << 1250 << QStringLiteral("1250");
}

void TestJournal::pagesReadBack()
{
    QFETCH(int, pages);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    JournalEntry entry = entryFor(QStringLiteral("0123456789"), Tuesday);
    // Two source paths with a document name of another extension, so the test checks that neither
    // field is derived from the other.
    entry.documentPath = QStringLiteral("/home/marie/lettre.odt\n/home/marie/annexe.jpg");
    entry.documentName = QStringLiteral("lettre.pdf");
    entry.pages = pages;
    {
        Journal journal(path);
        const auto id = journal.begin(entry);
        QVERIFY2(id, qPrintable(journal.errorString()));
        // The end of the run leaves the count as the start wrote it.
        QVERIFY(journal.finish(*id, FaxResult::Sent, QString(), Tuesday.addSecs(5), 5000));
    }
    // The raw column must hold the count begin() wrote, not changed by finish().
    QCOMPARE(sqlOn(path, {QStringLiteral("SELECT pages FROM runs")}), QStringList{stored});
    Journal reader(path);
    const QList<JournalEntry> latest = reader.latest(1);
    QCOMPARE(latest.size(), 1);
    QCOMPARE(latest.first().pages, pages);
    QCOMPARE(latest.first().documentPath, entry.documentPath);
    QCOMPARE(latest.first().documentName, QStringLiteral("lettre.pdf"));
    // history() must read the count as well as latest().
    const QList<HistoryRow> history = reader.history({}, 0, 1);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().entry.pages, pages);
}

namespace {

// What version 3 added, copied like the rest.
const char *const VersionThreeStatements[] = {
    "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, number TEXT NOT NULL, "
    "note TEXT NOT NULL DEFAULT '')",
    "CREATE UNIQUE INDEX IF NOT EXISTS contacts_by_number ON contacts (number)",
    "CREATE UNIQUE INDEX IF NOT EXISTS contacts_by_name ON contacts (name COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS runs_by_outcome ON runs (outcome, started_at)",
};

// The rows of writeVersionOneJournal() in a file of version 3, as Zirired left it
// before the page count, with a contact for the number of runs 1 and 3.
void writeVersionThreeJournal(const QString &path)
{
    // Builds on the version-2 file, then adds the contacts table and its indexes, the outcome
    // index, and one contact for the number of runs 1 and 3, at version 3.
    writeVersionTwoJournal(path);
    if (QTest::currentTestFailed())
        return;
    QStringList statements;
    for (const char *statement : VersionThreeStatements)
        statements.append(QString::fromLatin1(statement));
    statements.append(QStringLiteral("INSERT INTO contacts VALUES (1, 'Étude Dupont', '0147200001', '')"));
    statements.append(QStringLiteral("PRAGMA user_version=3"));
    sqlOn(path, statements);
}

} // namespace

void TestJournal::earlierFileGetsThePageCount_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("sameJournal");
    // Only version 2 is written by the same journal, and version 3 both ways.
    QTest::newRow("version 1") << 1 << false;
    QTest::newRow("version 2, written by the journal that read it") << 2 << true;
    QTest::newRow("version 3") << 3 << false;
    QTest::newRow("version 3, written by the journal that read it") << 3 << true;
}

// Each earlier file must first be read as it is. Every run lists as in version 1 with its pages
// unknown, and text search works without the pages column. The version and the rows stay
// unchanged. The first write then migrates the file and adds the new run with its seven pages.
void TestJournal::earlierFileGetsThePageCount()
{
    QFETCH(int, version);
    QFETCH(bool, sameJournal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    if (version == 1)
        writeVersionOneJournal(path);
    else if (version == 2)
        writeVersionTwoJournal(path);
    else
        writeVersionThreeJournal(path);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = rawRuns(path);
    QCOMPARE(before.size(), 4);

    // Read as it is: no page count to read, every run's unknown.
    Journal reader(path);
    compareRows(reader.latest(10), versionOneEntries());
    if (QTest::currentTestFailed())
        return;
    QList<JournalEntry> listed;
    for (const HistoryRow &row : reader.history({}, 0, 10))
        listed.append(row.entry);
    compareRows(listed, versionOneEntries());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reader.historyCount({QStringLiteral("BAIL"), std::nullopt}), 1);
    QCOMPARE(reader.history({QStringLiteral("bail"), std::nullopt}, 0, 10).size(), 1);
    QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
    QCOMPARE(userVersion(path), version);
    QCOMPARE(rawRuns(path), before);

    Journal other(path);
    Journal &writer = sameJournal ? reader : other;
    JournalEntry added = entryFor(QStringLiteral("03 11 11 11 11"), Tuesday);
    added.documentPath = QStringLiteral("/home/marie/lettre.odt\n/home/marie/annexe.jpg");
    added.documentName = QStringLiteral("lettre.pdf");
    added.pages = 7;
    const auto id = writer.begin(added);
    QVERIFY2(id, qPrintable(writer.errorString()));
    QVERIFY(writer.finish(*id, FaxResult::Sent, QStringLiteral("Fax envoyé."), Tuesday.addSecs(3), 3000));
    checkCurrentSchema(path);
    if (QTest::currentTestFailed())
        return;
    // The earlier runs as they were, their pages unknown; the new one's kept.
    QCOMPARE(rawRuns(path).mid(0, 4), before);
    // The new run follows the four old ones, so its id is the fifth in order. Its count is 7,
    // while the old runs stay NULL.
    QCOMPARE(rawPages(path), (QStringList{QStringLiteral("1|NULL"), QStringLiteral("2|NULL"), QStringLiteral("3|NULL"),
                                          QStringLiteral("4|NULL"), QStringLiteral("%1|7").arg(*id)}));

    added.id = *id;
    added.endedAt = Tuesday.addSecs(3);
    added.outcome = FaxResult::Sent;
    added.message = QStringLiteral("Fax envoyé.");
    added.durationMs = 3000;
    Journal again(path);
    compareRows(again.latest(10), QList<JournalEntry>{added} + versionOneEntries());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(again.latest(1).first().documentPaths(),
             (QStringList{QStringLiteral("/home/marie/lettre.odt"), QStringLiteral("/home/marie/annexe.jpg")}));
    // The address book of version 3 kept, naming its runs.
    QCOMPARE(again.contacts().size(), version == 3 ? 1 : 0);
    const QList<HistoryRow> named = again.history({QStringLiteral("étude"), std::nullopt}, 0, 10);
    QCOMPARE(named.size(), version == 3 ? 2 : 0);
}

namespace {

// One run with one or more source documents.
struct DocumentsRun {
    const char *paths;  // joined by "\n"
    const char *name;   // as the site got it
};

// Each run one minute after the one before, ids from 1.
const DocumentsRun DocumentsRuns[] = {
    {"/home/marie/Impôts 2026/bail.pdf", "bail.pdf"},
    {"/home/marie/Impôts 2026/lettre.odt\n/home/marie/scans/Annexe [A].jpg\n/home/marie/scans/Relevé Été.png",
     "lettre.pdf"},
    {"/srv/partage/devis.pdf\n/srv/partage/conditions_générales.pdf", "devis.pdf"},
    {"-", "document.pdf"},
};

} // namespace

// The text is searched in the file name of each path and in the name the run recorded. Folders in
// a path are never searched.
void TestJournal::historyFindsEachDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("second document, other case") << QStringLiteral("annexe") << QList<qint64>{2};
    QTest::newRow("last document, accents in another case") << QStringLiteral("RELEVÉ ÉTÉ") << QList<qint64>{2};
    QTest::newRow("first document, its own name") << QStringLiteral("lettre.odt") << QList<qint64>{2};
    QTest::newRow("the name the site got") << QStringLiteral("lettre.pdf") << QList<qint64>{2};
    QTest::newRow("brackets taken as they are") << QStringLiteral("[a]") << QList<qint64>{2};
    QTest::newRow("underscore taken as it is") << QStringLiteral("s_g") << QList<qint64>{3};
    QTest::newRow("accented name of a second document") << QStringLiteral("générales") << QList<qint64>{3};
    // Run 1 has "pdf" in both its path and its name, and is still listed only once.
    QTest::newRow("in every run once") << QStringLiteral("pdf") << QList<qint64>{4, 3, 2, 1};
    QTest::newRow("a folder is no document's name") << QStringLiteral("partage") << QList<qint64>{};
    QTest::newRow("an accented folder neither") << QStringLiteral("impôts") << QList<qint64>{};
    QTest::newRow("the folder of one document neither") << QStringLiteral("marie") << QList<qint64>{};
    // The text spans a folder and a file name, so no single file name contains it.
    QTest::newRow("a folder with the name") << QStringLiteral("scans/Annexe") << QList<qint64>{};
}

// The four runs are begun and never finished, with ids 1 to 4, one minute apart.
void TestJournal::historyFindsEachDocument()
{
    QFETCH(QString, text);
    QFETCH(QList<qint64>, ids);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        Journal journal(path);
        int minute = 0;
        for (const DocumentsRun &run : DocumentsRuns) {
            JournalEntry entry = entryFor(QStringLiteral("0123456789"), Tuesday.addSecs(60 * ++minute));
            entry.documentPath = QString::fromUtf8(run.paths);
            entry.documentName = QString::fromUtf8(run.name);
            QVERIFY2(journal.begin(entry), qPrintable(journal.errorString()));
        }
    }
    const HistoryFilter filter{text, std::nullopt};
    Journal reader(path);
    QList<qint64> got;
    for (const HistoryRow &row : reader.history(filter, 0, 100))
        got.append(row.entry.id);
    QVERIFY2(reader.errorString().isEmpty(), qPrintable(reader.errorString()));
    QCOMPARE(got, ids);
    QCOMPARE(reader.historyCount(filter), int(ids.size()));
}

// Builds a main() with a QCoreApplication and no GUI that runs every slot. The moc file is
// included because Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
