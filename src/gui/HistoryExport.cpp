#include "gui/HistoryExport.h"

#include "gui/HistoryModel.h"

#include <QRegularExpression>

namespace {

// The French Excel reads a CSV file with the system's list separator, ';' where the
// decimal mark is ',': a file separated by ',' opens there as one column, and the
// durations' commas would split.
constexpr char Separator = ';';

// A spreadsheet runs a cell that begins with = + - or @ as a formula, and the
// words a run ended on are the site's: such a cell begins with an apostrophe, which
// shows and runs nothing.
QString inert(const QString &cell)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !cell.isEmpty() && formulaStarts.contains(cell.front()) ? QLatin1Char('\'') + cell : cell;
}

QString csvCell(const QString &raw)
{
    const QString cell = inert(raw);
    if (!cell.contains(QLatin1Char(Separator)) && !cell.contains(QLatin1Char('"'))
        && !cell.contains(QLatin1Char('\r')) && !cell.contains(QLatin1Char('\n')))
        return cell;
    return QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

QList<QStringList> historyTable(const QList<HistoryRow> &rows)
{
    QList<QStringList> table;
    table.append({QStringLiteral("Date"), QStringLiteral("Destinataire"), QStringLiteral("Numéro"),
                  QStringLiteral("Document"), QStringLiteral("Chemin du document"), QStringLiteral("Résultat"),
                  QStringLiteral("Message"), QStringLiteral("Durée (s)"), QStringLiteral("Origine"),
                  QStringLiteral("Pages")});
    for (const HistoryRow &row : rows) {
        const JournalEntry &entry = row.entry;
        QString seconds = historyDurationText(entry);
        seconds.chop(seconds.isEmpty() ? 0 : 2);  // the number alone: " s" off
        table.append({historyDateText(entry), row.contactName.isEmpty() ? QString() : row.contactName,
                      entry.recipientNumber(), entry.documentName, historyDocumentPathText(entry),
                      faxResultText(entry.outcome), entry.message, seconds,
                      JournalEntry::originText(entry.origin), historyPagesText(entry)});
    }
    return table;
}

QString tabSeparatedText(const QList<QStringList> &table)
{
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]+"));
    QStringList lines;
    for (const QStringList &cells : table) {
        QStringList flat;
        for (const QString &cell : cells)
            flat.append(inert(QString(cell).replace(breaks, QStringLiteral(" "))));
        lines.append(flat.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray csvBytes(const QList<QStringList> &table)
{
    // With the mark Excel reads UTF-8, not the ANSI code page: the accents stay.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList &cells : table) {
        QStringList quoted;
        for (const QString &cell : cells)
            quoted.append(csvCell(cell));
        bytes += quoted.join(QLatin1Char(Separator)).toUtf8() + "\r\n";
    }
    return bytes;
}
