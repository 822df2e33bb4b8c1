// The journal of sends on its own: what a row keeps, and every way the file can fail
// without a fax being held up.
#include "support/TestFiles.h"
#include "core/Settings.h"
#include "journal/Journal.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

JournalEntry entryFor(const QString &recipient, const QDateTime &startedAt)
{
    JournalEntry entry;
    entry.startedAt = startedAt;
    entry.origin = JournalEntry::Origin::CommandLine;
    entry.login = QStringLiteral("0123456789");
    entry.recipientTyped = recipient;
    entry.recipientSent = QString(recipient).remove(QLatin1Char(' '));
    entry.hideSender = false;
    entry.documentPath = QStringLiteral("/home/marie/contrat notaire.pdf");
    entry.documentName = QStringLiteral("contrat notaire.pdf");
    entry.documentSize = 12345;
    entry.documentSha256 = QStringLiteral("ab").repeated(32);
    return entry;
}

const QDateTime Tuesday(QDate(2026, 12, 15), QTime(9, 30, 0, 125), Qt::UTC);

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void rowKeepsTheRun();
    void runCutShortStaysInterrupted();
    void recipientsLatestFirst();
    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void lockedFileGivesUpInTime();
    void writersAtOnceOnANewFile();
    void unwritableFolder_data();
    void unwritableFolder();
    void fullDisk();
    void newerFileIsLeftAlone();
    void filesAreTheOwnersOnly();
    void locationFollowsTheSettingsFile();
};

void TestJournal::rowKeepsTheRun()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal journal(path);
    const auto id = journal.begin(entryFor(QStringLiteral("01 23 45 67 89"), Tuesday));
    QVERIFY2(id, qPrintable(journal.problem()));
    QVERIFY(journal.finish(*id, JournalEntry::Outcome::QuotaReached,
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
    QCOMPARE(row.outcome, JournalEntry::Outcome::QuotaReached);
    QCOMPARE(row.lastStatus, QStringLiteral("La limite maximale d'envoi de fax a été atteinte"));
    QCOMPARE(row.durationMs, qint64(2500));
}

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
    QCOMPARE(rows.first().outcome, JournalEntry::Outcome::Interrupted);
    QVERIFY(!rows.first().endedAt.isValid());
    QCOMPARE(rows.first().durationMs, qint64(-1));
}

void TestJournal::recipientsLatestFirst()
{
    QTemporaryDir dir;
    Journal journal(dir.filePath(QStringLiteral("journal.sqlite")));
    const auto add = [&](const QString &typed, int minutes, JournalEntry::Outcome outcome) {
        const auto id = journal.begin(entryFor(typed, Tuesday.addSecs(60 * minutes)));
        QVERIFY(id);
        QVERIFY(journal.finish(*id, outcome, QString(), Tuesday.addSecs(60 * minutes + 1), 1000));
    };
    add(QStringLiteral("0111111111"), 0, JournalEntry::Outcome::Sent);
    add(QStringLiteral("0222222222"), 1, JournalEntry::Outcome::Failed);
    add(QStringLiteral("01 11 11 11 11"), 2, JournalEntry::Outcome::Sent);  // the first number again
    add(QStringLiteral("0333333333"), 3, JournalEntry::Outcome::Refused);   // never went to the site
    const QList<JournalRecipient> recipients = journal.recentRecipients(10);
    QCOMPARE(recipients.size(), 2);
    QCOMPARE(recipients.at(0).number, QStringLiteral("01 11 11 11 11"));
    QCOMPARE(recipients.at(0).lastUsed, Tuesday.addSecs(120));
    QCOMPARE(recipients.at(1).number, QStringLiteral("0222222222"));
    QCOMPARE(journal.recentRecipients(1).size(), 1);
}

void TestJournal::damagedFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("not a database") << QByteArray("this is no journal\n").repeated(300);
    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("database header on garbage") << header + QByteArray(8192, '\xa5');
}

void TestJournal::damagedFileIsMovedAside()
{
    QFETCH(QByteArray, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    writeAll(path, damage);
    Journal journal(path);
    const auto id = journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday));
    QVERIFY2(id, qPrintable(journal.problem()));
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
    QVERIFY(Journal(path).begin(entryFor(QStringLiteral("0123456789"), Tuesday)));

    // Another program holds the file for writing and does not let go.
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        Journal journal(path, 300);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(journal.problem().contains(QStringLiteral("occupé")), qPrintable(journal.problem()));
        lock.exec(QStringLiteral("ROLLBACK"));
        // Once it is let go, the same journal writes again.
        QVERIFY2(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)), qPrintable(journal.problem()));
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QCOMPARE(Journal(path).latest(10).size(), 2);
}

void TestJournal::writersAtOnceOnANewFile()
{
    // Several sends starting together, the journal not made yet: every one gets its
    // row. A statement left open by one of them once made SQLite refuse another at once.
    constexpr int Writers = 4;
    for (int round = 0; round < 15; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        QSemaphore ready;
        QAtomicInt go;
        QAtomicInt written;
        QStringList problems;
        QMutex problemsLock;
        std::vector<std::unique_ptr<QThread>> writers;
        for (int i = 0; i < Writers; ++i) {
            writers.emplace_back(QThread::create([&] {
                Journal journal(path);
                ready.release();
                while (!go.loadAcquire())
                    QThread::yieldCurrentThread();
                const auto id = journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday));
                if (id && journal.finish(*id, JournalEntry::Outcome::Sent, QString(), Tuesday, 1)) {
                    written.fetchAndAddRelaxed(1);
                } else {
                    const QMutexLocker locker(&problemsLock);
                    problems.append(journal.problem());
                }
            }));
            writers.back()->start();
        }
        ready.acquire(Writers);
        go.storeRelease(1);
        for (const auto &writer : writers)
            QVERIFY(writer->wait(30000));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(written.loadRelaxed(), Writers);
        QCOMPARE(Journal(path).latest(10).size(), Writers);
    }
}

void TestJournal::unwritableFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("journalExists");
    QTest::newRow("read-only folder, no journal yet") << 0500 << false;
    QTest::newRow("read-only folder and journal") << 0500 << true;
}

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
    if (journalExists) {
        QVERIFY(Journal(path).begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
        QFile::setPermissions(path, QFile::ReadOwner);
    }
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QCOMPARE(fileMode(dir.path()), mode_t(folderMode));
    const QStringList before = folderSnapshot(dir.path());
    {
        Journal journal(path);
        QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
        QVERIFY(!journal.problem().isEmpty());
        QVERIFY2(journal.problem().contains(QDir::toNativeSeparators(path)), qPrintable(journal.problem()));
    }
    QCOMPARE(folderSnapshot(dir.path()), before);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestJournal::fullDisk()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QVERIFY(Journal(path).begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    {
        const FileSizeLimit limit(rlim_t(QFileInfo(path).size()));
        QVERIFY(limit.isSet());
        Journal journal(path);
        JournalEntry big = entryFor(QStringLiteral("0123456789"), Tuesday);
        big.documentPath = QStringLiteral("/x").repeated(200000);  // more than the room left
        QVERIFY(!journal.begin(big));
        QVERIFY(!journal.problem().isEmpty());
    }
    QCOMPARE(Journal(path).latest(10).size(), 1);
#else
    QSKIP("the file size limit stands in for a full disk on Unix only");
#endif
}

void TestJournal::newerFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    {
        QSqlDatabase newer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        newer.setDatabaseName(path);
        QVERIFY(newer.open());
        QSqlQuery(newer).exec(QStringLiteral("PRAGMA user_version=99"));
        newer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    const QByteArray before = readAll(path);
    Journal journal(path);
    QVERIFY(!journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    QVERIFY2(journal.problem().contains(QStringLiteral("version plus récente")), qPrintable(journal.problem()));
    QVERIFY(journal.movedAsidePath().isEmpty());
    QCOMPARE(readAll(path), before);
}

void TestJournal::filesAreTheOwnersOnly()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/Zirired"));
    const QString path = folder + QStringLiteral("/journal.sqlite");
    const mode_t saved = ::umask(022);
    Journal journal(path);
    const bool written = bool(journal.begin(entryFor(QStringLiteral("0123456789"), Tuesday)));
    ::umask(saved);
    QVERIFY2(written, qPrintable(journal.problem()));
    QCOMPARE(fileMode(dir.filePath(QStringLiteral("data"))), mode_t(0700));  // every folder made on the way
    QCOMPARE(fileMode(folder), mode_t(0700));
    QCOMPARE(fileMode(path), mode_t(0600));
    QCOMPARE(fileMode(path + QStringLiteral("-wal")), mode_t(0600));
#else
    QSKIP("Unix permission bits");
#endif
}

void TestJournal::locationFollowsTheSettingsFile()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("zirired"));
    QCOMPARE(journalFileLocation(program, program + QStringLiteral(".ini")),
             program + QStringLiteral("-journal.sqlite"));
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCOMPARE(journalFileLocation(program, dir.filePath(QStringLiteral("config/zirired/zirired.ini"))),
             data + QStringLiteral("/journal.sqlite"));
    QStandardPaths::setTestModeEnabled(false);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
