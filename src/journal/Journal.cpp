#include "journal/Journal.h"

#include "core/Settings.h"
#include "journal/JournalSql.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

using namespace JournalSql;

const char Schema[] = R"(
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

// Version 2 adds nothing but these. The listing reads the latest runs (an index on
// started_at, whose entries end with the id, gives its order without a sort); the
// window's completion groups the runs by number, each with its latest start.
const char *const Indexes[] = {
    "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (started_at)",
    "CREATE INDEX IF NOT EXISTS runs_by_recipient ON runs (recipient_sent, started_at)",
};

// Version 3: the address book. A number once, normalized; a name once ignoring
// ASCII case here, and any case in addContact(). The history filtered by outcome
// reads its runs in order without a sort.
const char *const VersionThree[] = {
    "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, number TEXT NOT NULL, "
    "note TEXT NOT NULL DEFAULT '')",
    "CREATE UNIQUE INDEX IF NOT EXISTS contacts_by_number ON contacts (number)",
    "CREATE UNIQUE INDEX IF NOT EXISTS contacts_by_name ON contacts (name COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS runs_by_outcome ON runs (outcome, started_at)",
};

// Version 4: how many pages went, NULL when unknown, as the runs of earlier versions
// are. A new file gets it the same way, so that every file has one table.
const char VersionFour[] = "ALTER TABLE runs ADD COLUMN pages INTEGER";

} // namespace

QString JournalEntry::originName(Origin origin)
{
    switch (origin) {
    case Origin::Window:
        return QStringLiteral("window");
    case Origin::CommandLine:
        return QStringLiteral("command-line");
    case Origin::PrintQueue:
        break;
    }
    return QStringLiteral("print-queue");
}

QString JournalEntry::originText(Origin origin)
{
    switch (origin) {
    case Origin::Window:
        return QStringLiteral("fenêtre");
    case Origin::CommandLine:
        return QStringLiteral("ligne de commande");
    case Origin::PrintQueue:
        break;
    }
    return QStringLiteral("impression");
}

QStringList JournalEntry::documentPaths() const
{
    if (documentPath.isEmpty())
        return {};
    return documentPath.split(QLatin1Char('\n'));
}

std::optional<JournalEntry::Origin> JournalEntry::originFromName(const QString &name)
{
    for (Origin origin : {Origin::Window, Origin::CommandLine, Origin::PrintQueue}) {
        if (originName(origin) == name)
            return origin;
    }
    return std::nullopt;
}

Journal::Journal(const QString &path, int busyTimeoutMs) : m_path(path), m_busyTimeoutMs(busyTimeoutMs)
{
    static QAtomicInteger<quint64> counter;
    m_connection = QStringLiteral("zirired-journal-%1").arg(counter.fetchAndAddRelaxed(1));
}

Journal::~Journal()
{
    close();
}

void Journal::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

QSqlDatabase Journal::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QString Journal::describe(const QSqlError &error) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    switch (primaryCode(error)) {
    case SqliteBusy:
    case SqliteLocked:
        return QStringLiteral("le fichier %1 est occupé par un autre programme").arg(file);
    case SqliteReadOnly:
        return QStringLiteral("le fichier %1 est en lecture seule").arg(file);
    case SqliteFull:
        return QStringLiteral("le disque est plein (%1)").arg(file);
    case SqliteCantOpen:
        return QStringLiteral("impossible de créer ou d'ouvrir %1").arg(file);
    case SqliteIoError:
        return QStringLiteral("erreur de lecture ou d'écriture sur %1").arg(file);
    default:
        break;
    }
    const QString detail = error.text().trimmed();
    return detail.isEmpty() ? QStringLiteral("erreur sur %1").arg(file)
                            : QStringLiteral("%1 (%2)").arg(detail, file);
}

bool Journal::open(Use use)
{
    if (m_open) {
        // Opened to read, a file of an earlier version was left as it was: the first write
        // brings it up to date.
        if (use == Use::Read || m_current)
            return true;
        if (!createSchema(use))
            return false;
        m_errorString.clear();
        return true;
    }
    if (use == Use::Read && !QFileInfo::exists(m_path)) {
        m_errorString.clear();  // nothing sent yet: nothing to list
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        m_errorString = QStringLiteral("le pilote SQLite de Qt est absent (paquet libqt6sql6-sqlite)");
        return false;
    }
    const QFileInfo file(m_path);
    const QString folder = file.absolutePath();
    // What was sent to whom is the user's alone: a folder made here is theirs only.
    if (!makePrivateFolder(folder)) {
        m_errorString = QStringLiteral("impossible de créer le dossier %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!QFileInfo::exists(m_path)) {
            // Made before SQLite does, so that it is the owner's only; SQLite gives its
            // companion files the same mode. An empty file is an empty database.
            QFile created(m_path);
            if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                created.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        {
            QSqlDatabase db = QSqlDatabase::contains(m_connection)
                ? QSqlDatabase::database(m_connection, false)
                : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
            if (!db.open()) {
                m_errorString = describe(db.lastError());
                return false;
            }
        }
        m_damaged = false;
        if (createSchema(use)) {
            m_open = true;
            m_errorString.clear();
            return true;
        }
        QSqlDatabase::database(m_connection, false).close();
        if (!m_damaged || attempt > 0 || use == Use::Read)
            return false;
        moveDamagedFileAside();
        if (m_movedAside.isEmpty())
            return false;
    }
    return false;
}

bool Journal::createSchema(Use use)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    QVariant firstValue;  // of the last statement run
    int failure = 0;      // SQLite's code of the last statement that failed
    // Each statement is finished at once: one left open keeps its lock, and SQLite
    // then answers "busy" to another process at once, without waiting, lest the two
    // wait for each other.
    const auto run = [&](const QString &statement) {
        const bool done = query.exec(statement);
        const QSqlError error = query.lastError();
        firstValue = done && query.next() ? query.value(0) : QVariant();
        query.finish();
        if (done)
            return true;
        failure = primaryCode(error);
        m_damaged = isDamage(error);
        m_errorString = m_damaged ? QStringLiteral("le fichier %1 est endommagé").arg(QDir::toNativeSeparators(m_path))
                              : describe(error);
        return false;
    };
    const auto newer = [&] {
        m_errorString = QStringLiteral("le fichier %1 vient d'une version plus récente de Zirired")
                        .arg(QDir::toNativeSeparators(m_path));
        return false;
    };
    m_current = false;
    if (!run(QStringLiteral("PRAGMA user_version")))
        return false;
    const int version = firstValue.toInt();
    if (version > SchemaVersion)
        return newer();
    // WAL: readers never wait for a writer, and a commit needs no sync of the file.
    // The mode stays with the file. SQLite answers "busy" at once, never waiting,
    // while another process switches it: that one makes it WAL for both. A file the
    // user may only read keeps its mode, and still lists.
    if (!run(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        const bool othersSwitch = failure == SqliteBusy || failure == SqliteLocked;
        if (!othersSwitch && !(use == Use::Read && failure == SqliteReadOnly))
            return false;
        m_errorString.clear();
    }
    if (!run(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return false;
    if (version == SchemaVersion) {
        m_current = true;
        return true;
    }
    // A file of an earlier version reads as it is; reading never writes it, so that
    // a file the user may only read still lists. Its first write migrates it.
    if (version >= 1 && use == Use::Read)
        return true;

    // In one transaction: a migration cut short leaves the file as it was. The
    // version is read again under the lock, for another process may have migrated
    // the file, or made it, since.
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const auto upgrade = [&] {
        if (!run(QStringLiteral("PRAGMA user_version")))
            return false;
        const int locked = firstValue.toInt();
        if (locked > SchemaVersion)
            return newer();
        if (locked < 1 && !run(QString::fromLatin1(Schema)))
            return false;
        if (locked < 2) {
            for (const char *index : Indexes) {
                if (!run(QString::fromLatin1(index)))
                    return false;
            }
        }
        if (locked < 3) {
            for (const char *statement : VersionThree) {
                if (!run(QString::fromLatin1(statement)))
                    return false;
            }
        }
        if (locked < 4 && !run(QString::fromLatin1(VersionFour)))
            return false;
        return (locked == SchemaVersion || run(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)))
            && run(QStringLiteral("COMMIT"));
    };
    if (!upgrade()) {
        const QString problem = m_errorString;
        query.exec(QStringLiteral("ROLLBACK"));
        m_errorString = problem;
        return false;
    }
    m_current = true;
    return true;
}

void Journal::moveDamagedFileAside()
{
    // A dated name beside it, for whoever wants to look; the journal starts anew.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.damaged-%2").arg(m_path, stamp);
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = QStringLiteral("%1.damaged-%2-%3").arg(m_path, stamp).arg(n);
    if (!QFile::rename(m_path, aside)) {
        m_errorString = QStringLiteral("le fichier %1 est endommagé et n'a pas pu être mis de côté")
                        .arg(QDir::toNativeSeparators(m_path));
        return;
    }
    // Its write-ahead log belongs to the old file, never to the new one.
    QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_movedAside = aside;
}

std::optional<qint64> Journal::begin(const JournalEntry &entry)
{
    if (!open(Use::Write))
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "INSERT INTO runs (started_at, origin, login, recipient_typed, recipient_sent, hide_sender, "
        "document_path, document_name, document_size, document_sha256, outcome, last_status, pages) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?)"));
    query.addBindValue(timeText(entry.startedAt));
    query.addBindValue(JournalEntry::originName(entry.origin));
    query.addBindValue(text(entry.login));
    query.addBindValue(text(entry.recipientTyped));
    query.addBindValue(text(entry.recipientSent));
    query.addBindValue(entry.hideSender ? 1 : 0);
    query.addBindValue(text(entry.documentPath));
    query.addBindValue(text(entry.documentName));
    query.addBindValue(entry.documentSize >= 0 ? QVariant(entry.documentSize) : QVariant());
    query.addBindValue(entry.documentSha256.isEmpty() ? QVariant() : QVariant(entry.documentSha256));
    query.addBindValue(faxResultName(FaxResult::Interrupted));
    query.addBindValue(entry.pages >= 0 ? QVariant(entry.pages) : QVariant());
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        if (isDamage(error) && m_movedAside.isEmpty()) {
            // Damage deeper than the header shows on the first write: start anew once.
            query = QSqlQuery();
            close();
            moveDamagedFileAside();
            if (!m_movedAside.isEmpty())
                return begin(entry);
            return std::nullopt;
        }
        m_errorString = describe(error);
        return std::nullopt;
    }
    m_errorString.clear();
    return query.lastInsertId().toLongLong();
}

bool Journal::finish(qint64 id, FaxResult outcome, const QString &message,
                     const QDateTime &endedAt, qint64 durationMs)
{
    if (!open(Use::Write))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "UPDATE runs SET ended_at = ?, outcome = ?, last_status = ?, duration_ms = ? WHERE id = ?"));
    query.addBindValue(timeText(endedAt));
    query.addBindValue(faxResultName(outcome));
    query.addBindValue(text(message));
    query.addBindValue(durationMs);
    query.addBindValue(id);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return false;
    }
    m_errorString.clear();
    return true;
}
