#include "cli/JournalListing.h"

#include "cli/StatusPrinter.h"
#include "core/ExitStatusAndFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace {

const QString Unknown = QStringLiteral("—");

QString originText(JournalEntry::Origin origin)
{
    return origin == JournalEntry::Origin::Window ? QStringLiteral("fenêtre") : QStringLiteral("ligne de commande");
}

QString sizeText(qint64 bytes)
{
    if (bytes < 0)
        return Unknown;
    const QLocale french(QLocale::French, QLocale::France);
    if (bytes < 1024)
        return QStringLiteral("%1 o").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 Ko").arg(french.toString(bytes / 1024.0, 'f', 1));
    return QStringLiteral("%1 Mo").arg(french.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

QString durationText(qint64 ms)
{
    if (ms < 0)
        return Unknown;
    if (ms < 60000)
        return QStringLiteral("%1 s").arg(QLocale(QLocale::French, QLocale::France).toString(ms / 1000.0, 'f', 1));
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? Unknown : text;
}

// A single JSON value as text: QJsonDocument writes arrays and objects only.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QJsonValue timeValue(const QDateTime &moment)
{
    return moment.isValid() ? QJsonValue(moment.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

QJsonValue knownOrNull(qint64 value)
{
    return value >= 0 ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

} // namespace

QStringList journalTable(const QList<JournalEntry> &entries)
{
    if (entries.isEmpty())
        return {QStringLiteral("Aucun envoi enregistré.")};
    const QStringList header{QStringLiteral("Date"),     QStringLiteral("Origine"),  QStringLiteral("Destinataire"),
                             QStringLiteral("Document"), QStringLiteral("Taille"),   QStringLiteral("Résultat"),
                             QStringLiteral("Durée")};
    // Sizes and durations are numbers: aligned on their right.
    const QList<bool> alignRight{false, false, false, false, true, false, true};
    QList<QStringList> rows{header};
    for (const JournalEntry &entry : entries) {
        const QString recipient = !entry.recipientSent.isEmpty() ? entry.recipientSent : entry.recipientTyped;
        rows.append({entry.startedAt.isValid() ? entry.startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                               : Unknown,
                     originText(entry.origin), orUnknown(recipient), orUnknown(entry.documentName),
                     sizeText(entry.documentSize), faxResultText(entry.outcome), durationText(entry.durationMs)});
    }
    // Widths in characters, not bytes: "é" and "—" take one column each.
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList &row : std::as_const(rows)) {
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row.at(column).size());
    }
    QStringList lines;
    for (const QStringList &row : std::as_const(rows)) {
        QStringList cells;
        for (qsizetype column = 0; column < row.size(); ++column) {
            const int width = int(widths.at(column));
            cells.append(alignRight.at(column) ? row.at(column).rightJustified(width)
                                               : row.at(column).leftJustified(width));
        }
        QString line = cells.join(QStringLiteral("  "));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

QByteArray journalJsonLines(const QList<JournalEntry> &entries)
{
    QByteArray text;
    for (const JournalEntry &entry : entries) {
        const QList<std::pair<const char *, QJsonValue>> fields{
            {"id", entry.id},
            {"started_at", timeValue(entry.startedAt)},
            {"ended_at", timeValue(entry.endedAt)},
            {"origin", JournalEntry::originName(entry.origin)},
            {"login", entry.login},
            {"recipient_typed", entry.recipientTyped},
            {"recipient_sent", entry.recipientSent},
            {"hide_sender", entry.hideSender},
            {"document_path", entry.documentPath},
            {"document_name", entry.documentName},
            {"document_size", knownOrNull(entry.documentSize)},
            {"document_sha256",
             entry.documentSha256.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(entry.documentSha256)},
            {"outcome", faxResultName(entry.outcome)},
            {"last_status", entry.lastStatus},
            {"duration_ms", knownOrNull(entry.durationMs)},
        };
        QByteArrayList members;
        for (const auto &[key, value] : fields)
            members.append(jsonText(QString::fromLatin1(key)) + ':' + jsonText(value));
        text += '{' + members.join(',') + "}\n";
    }
    return text;
}

int printJournal(const QString &path, int limit, bool json)
{
    const auto fail = [](const QString &problem) {
        writeLine(stderr, QStringLiteral("error: Impossible de lire le journal des envois : %1").arg(problem));
        return int(zirired::ExitFailed);
    };
    QList<JournalEntry> entries;
    if (QFileInfo::exists(path)) {
        Journal journal(path);
        entries = journal.latest(limit);
        if (!journal.movedAsidePath().isEmpty()) {
            return fail(QStringLiteral("le fichier était endommagé ; il a été mis de côté sous le nom %1")
                            .arg(QDir::toNativeSeparators(journal.movedAsidePath())));
        }
        if (!journal.errorString().isEmpty())
            return fail(journal.errorString());
    }
    if (json) {
        const QByteArray text = journalJsonLines(entries);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        for (const QString &line : journalTable(entries))
            writeLine(stdout, line);
    }
    return zirired::ExitSent;
}
