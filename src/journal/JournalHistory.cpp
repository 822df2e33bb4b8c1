// The journal's reads of the runs: the latest ones, the recipients offered again,
// and the history as its window pages through it.
#include "journal/Journal.h"

#include "core/TextRules.h"
#include "journal/JournalSql.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

namespace {

using namespace JournalSql;

const char Columns[] =
    "r.id, r.started_at, r.ended_at, r.origin, r.login, r.recipient_typed, r.recipient_sent, r.hide_sender, "
    "r.document_path, r.document_name, r.document_size, r.document_sha256, r.outcome, r.last_status, "
    "r.duration_ms";
// After Columns: a file of an earlier version, read as it is, has no page count.
QString pagesColumn(bool withPages)
{
    return withPages ? QStringLiteral("r.pages") : QStringLiteral("NULL");
}

JournalEntry entryAt(const QSqlQuery &query)
{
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
    entry.message = query.value(13).toString();
    entry.durationMs = query.value(14).isNull() ? -1 : query.value(14).toLongLong();
    entry.pages = query.value(15).isNull() ? -1 : query.value(15).toInt();
    return entry;
}

// How a text is found anywhere in a column, ignoring case. SQLite's LIKE folds
// ASCII letters only, and "étude" must find « Étude Dupont »: a text with another
// letter goes to GLOB, each letter the set of its cases. LIKE, some three times
// faster over every run, takes the rest.
struct Contains {
    QString test;  // "GLOB ?" or "LIKE ? ESCAPE ..."
    QString pattern;
};

Contains containsTest(const QString &text)
{
    const QList<uint> characters = text.toUcs4();
    const bool asciiCases = std::all_of(characters.begin(), characters.end(), [](uint c) {
        return c < 0x80 || (QChar::toLower(c) == c && QChar::toUpper(c) == c);
    });
    if (asciiCases) {
        QString pattern = text;
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        return {QStringLiteral("LIKE ? ESCAPE '\\'"), QLatin1Char('%') + pattern + QLatin1Char('%')};
    }
    QString pattern = QStringLiteral("*");
    for (const uint code : characters) {
        const char32_t c = code;
        const char32_t lower = QChar::toLower(code);
        const char32_t upper = QChar::toUpper(code);
        if (c == U'*' || c == U'?' || c == U'[') {
            pattern += QLatin1Char('[') + QString::fromUcs4(&c, 1) + QLatin1Char(']');
        } else if (lower != c || upper != c) {
            pattern += QLatin1Char('[') + QString::fromUcs4(&c, 1);
            if (lower != c)
                pattern += QString::fromUcs4(&lower, 1);
            if (upper != c && upper != lower)
                pattern += QString::fromUcs4(&upper, 1);
            pattern += QLatin1Char(']');
        } else {
            pattern += QString::fromUcs4(&c, 1);
        }
    }
    return {QStringLiteral("GLOB ?"), pattern + QLatin1Char('*')};
}

// The file names of a run's documents, one row each, for "WHERE name" to test: its
// paths split on the line feeds, then each cut after its last '/' (rtrim() takes the
// name's own characters off the end, leaving the folder, which replace() removes).
const char DocumentNames[] =
    "WITH RECURSIVE line(rest, path) AS (SELECT r.document_path || char(10), NULL UNION ALL "
    "SELECT substr(rest, instr(rest, char(10)) + 1), substr(rest, 1, instr(rest, char(10)) - 1) FROM line "
    "WHERE rest <> '') "
    "SELECT 1 FROM (SELECT replace(path, rtrim(path, replace(path, '/', '')), '') AS name FROM line "
    "WHERE path IS NOT NULL) WHERE name";

// The FROM and WHERE clauses of the history for a filter, and their values.
struct HistoryQuery {
    QString from;
    QString where;
    QVariantList values;
};

HistoryQuery historyQuery(const HistoryFilter &filter, bool withContacts)
{
    HistoryQuery query;
    query.from = withContacts ? QStringLiteral("runs r LEFT JOIN contacts c ON c.number = r.recipient_sent")
                              : QStringLiteral("runs r");
    QStringList conditions;
    if (filter.outcome) {
        conditions.append(QStringLiteral("r.outcome = ?"));
        query.values.append(faxResultName(*filter.outcome));
    }
    const QString text = filter.text.trimmed();
    if (!text.isEmpty()) {
        const Contains match = containsTest(text);
        QStringList columns{QStringLiteral("r.recipient_typed"), QStringLiteral("r.recipient_sent"),
                            QStringLiteral("r.document_name")};
        if (withContacts)
            columns.append(QStringLiteral("c.name"));
        QStringList any;
        for (const QString &column : columns) {
            any.append(column + QLatin1Char(' ') + match.test);
            query.values.append(match.pattern);
        }
        // A run of several documents: each one's file name, the folders left out.
        // One document's is the name the site got, looked for above.
        any.append(QStringLiteral("(instr(r.document_path, char(10)) > 0 AND r.document_path %1 AND EXISTS (%2 %1))")
                       .arg(match.test, QLatin1String(DocumentNames)));
        query.values.append(match.pattern);
        query.values.append(match.pattern);
        // "01 23" or "+33 1 23" finds the runs to 0123456789, as the site got it.
        const QString number = normalizeFaxNumber(text);
        if (isFaxNumberText(text) && !number.isEmpty() && number != text) {
            const Contains digits = containsTest(number);
            any.append(QStringLiteral("r.recipient_sent ") + digits.test);
            query.values.append(digits.pattern);
        }
        conditions.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!conditions.isEmpty())
        query.where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return query;
}

} // namespace

bool Journal::hasPages()
{
    if (m_current)
        return true;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const bool found = query.exec(QStringLiteral("PRAGMA user_version")) && query.next()
        && query.value(0).toInt() >= PagesVersion;
    query.finish();
    return found;
}

bool Journal::hasContacts()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const bool found = query.exec(QStringLiteral("PRAGMA user_version")) && query.next()
        && query.value(0).toInt() >= ContactsVersion;
    query.finish();
    return found;
}

QList<JournalEntry> Journal::latest(int limit)
{
    QList<JournalEntry> entries;
    if (!open(Use::Read))
        return entries;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2 FROM runs r ORDER BY r.started_at DESC, r.id DESC LIMIT ?")
                      .arg(QLatin1String(Columns), pagesColumn(hasPages())));
    query.addBindValue(limit);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return entries;
    }
    while (query.next())
        entries.append(entryAt(query));
    m_errorString.clear();
    return entries;
}

QList<JournalRecipient> Journal::recentRecipients(int limit)
{
    QList<JournalRecipient> recipients;
    if (!open(Use::Read))
        return recipients;
    QSqlQuery query(database());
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

QList<HistoryRow> Journal::history(const HistoryFilter &filter, int offset, int limit)
{
    QList<HistoryRow> rows;
    if (!open(Use::Read))
        return rows;
    const bool withContacts = hasContacts();
    const HistoryQuery parts = historyQuery(filter, withContacts);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4%5 ORDER BY r.started_at DESC, r.id DESC LIMIT ? OFFSET ?")
                      .arg(QLatin1String(Columns), pagesColumn(hasPages()),
                           withContacts ? QStringLiteral("c.name") : QStringLiteral("NULL"), parts.from, parts.where));
    for (const QVariant &value : parts.values)
        query.addBindValue(value);
    query.addBindValue(limit);
    query.addBindValue(qMax(0, offset));
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return rows;
    }
    while (query.next())
        rows.append({entryAt(query), query.value(16).toString()});
    m_errorString.clear();
    return rows;
}

int Journal::historyCount(const HistoryFilter &filter)
{
    if (!open(Use::Read))
        return 0;
    // The contacts are joined only for their names to be searched: a count of every
    // run, or of one outcome, reads nothing but an index.
    const HistoryQuery parts = historyQuery(filter, !filter.text.trimmed().isEmpty() && hasContacts());
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(parts.from, parts.where));
    for (const QVariant &value : parts.values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        m_errorString = describe(query.lastError());
        return 0;
    }
    const int count = query.value(0).toInt();
    query.finish();
    m_errorString.clear();
    return count;
}
