#pragma once
// What the journal's files share of SQLite: its result codes, and the way a text and
// a moment are stored. Internal to the journal.
#include <QDateTime>
#include <QSqlError>
#include <QString>
#include <QVariant>

namespace JournalSql {

// 1: the runs table. 2: outcomes an older Zirired does not know ("rejected",
// "uncertain"), which is why the version moves: that one leaves the file alone
// rather than misread them. 3: the address book, and an index for the history.
// 4: the runs' page count, and runs of several documents, whose paths an older
// Zirired would take for one file's.
constexpr int SchemaVersion = 4;
// The first version with the contacts table.
constexpr int ContactsVersion = 3;
// The first version whose runs have the column pages.
constexpr int PagesVersion = 4;

// SQLite's primary result codes, as the driver gives them in nativeErrorCode().
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoError = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;

inline int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

inline bool isDamage(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

// Qt binds a null QString as NULL: the text columns hold "" instead.
inline QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

inline QString timeText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toUTC().toString(Qt::ISODateWithMs) : QString();
}

inline QDateTime timeFrom(const QVariant &value)
{
    if (value.isNull())
        return {};
    QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    moment.setTimeSpec(Qt::UTC);
    return moment;
}

} // namespace JournalSql
