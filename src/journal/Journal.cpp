#include "journal/Journal.h"

#include "core/Settings.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// 1: the runs table. 2: outcomes an older Zirired does not know ("rejected",
// "uncertain"), which is why the version moves: that one leaves the file alone
// rather than misread them. The same columns, and indexes for the listing.
constexpr int SchemaVersion = 2;

// SQLite's primary result codes, as the driver gives them in nativeErrorCode().
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoError = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

bool isDamage(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

// Qt binds a null QString as NULL: the text columns hold "" instead.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

QString timeText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QVariant &value)
{
    if (value.isNull())
        return {};
    QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    moment.setTimeSpec(Qt::UTC);
    return moment;
}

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

const char Columns[] =
    "id, started_at, ended_at, origin, login, recipient_typed, recipient_sent, hide_sender, "
    "document_path, document_name, document_size, document_sha256, outcome, last_status, duration_ms";

} // namespace

QString JournalEntry::originName(Origin origin)
{
    return origin == Origin::Window ? QStringLiteral("window") : QStringLiteral("command-line");
}

std::optional<JournalEntry::Origin> JournalEntry::originFromName(const QString &name)
{
    for (Origin origin : {Origin::Window, Origin::CommandLine}) {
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
        // Opened to read, a version-1 file was left as it was: the first write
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
    // A version-1 file reads as it is; reading never writes it, so that a file the
    // user may only read still lists. Its first write migrates it.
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
        "document_path, document_name, document_size, document_sha256, outcome, last_status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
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

bool Journal::finish(qint64 id, FaxResult outcome, const QString &lastStatus,
                     const QDateTime &endedAt, qint64 durationMs)
{
    if (!open(Use::Write))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "UPDATE runs SET ended_at = ?, outcome = ?, last_status = ?, duration_ms = ? WHERE id = ?"));
    query.addBindValue(timeText(endedAt));
    query.addBindValue(faxResultName(outcome));
    query.addBindValue(text(lastStatus));
    query.addBindValue(durationMs);
    query.addBindValue(id);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return false;
    }
    m_errorString.clear();
    return true;
}

QList<JournalEntry> Journal::latest(int limit)
{
    QList<JournalEntry> entries;
    if (!open(Use::Read))
        return entries;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM runs ORDER BY started_at DESC, id DESC LIMIT ?")
                      .arg(QLatin1String(Columns)));
    query.addBindValue(limit);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return entries;
    }
    while (query.next()) {
        JournalEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.startedAt = timeFrom(query.value(1));
        entry.endedAt = timeFrom(query.value(2));
        entry.origin = JournalEntry::originFromName(query.value(3).toString()).value_or(JournalEntry::Origin::Window);
        entry.login = query.value(4).toString();
        entry.recipientTyped = query.value(5).toString();
        entry.recipientSent = query.value(6).toString();
        entry.hideSender = query.value(7).toInt() != 0;
        entry.documentPath = query.value(8).toString();
        entry.documentName = query.value(9).toString();
        entry.documentSize = query.value(10).isNull() ? -1 : query.value(10).toLongLong();
        entry.documentSha256 = query.value(11).toString();
        entry.outcome = faxResultFromName(query.value(12).toString()).value_or(FaxResult::Interrupted);
        entry.lastStatus = query.value(13).toString();
        entry.durationMs = query.value(14).isNull() ? -1 : query.value(14).toLongLong();
        entries.append(entry);
    }
    m_errorString.clear();
    return entries;
}

QList<JournalRecipient> Journal::recentRecipients(int limit)
{
    QList<JournalRecipient> recipients;
    if (!open(Use::Read))
        return recipients;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // A number is offered again when at least one of its runs was neither refused
    // before the site nor rejected by it: sent once and rejected later, it stays,
    // rejected once and sent later, it comes back; only rejected or refused, it is
    // left out. Its last use, and its spelling, are those of its latest such run.
    // SQLite takes the bare column of the row holding MAX(): the latest spelling.
    query.prepare(QStringLiteral(
        "SELECT recipient_typed, MAX(started_at) AS last_used FROM runs "
        "WHERE recipient_sent <> '' AND outcome NOT IN ('refused', 'rejected') "
        "GROUP BY recipient_sent ORDER BY last_used DESC LIMIT ?"));
    query.addBindValue(limit);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return recipients;
    }
    while (query.next())
        recipients.append({query.value(0).toString(), timeFrom(query.value(1))});
    m_errorString.clear();
    return recipients;
}
