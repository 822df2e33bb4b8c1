/*
 * Text builders shared by the listings. alignedColumns measures each column over every row before
 * padding any of them. jsonObjectText writes members in the order given, with each key and value
 * serialized by jsonText.
 */
#include "cli/ListingText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// A single JSON value as text: QJsonDocument writes arrays and objects only.
QByteArray jsonText(const QJsonValue &value)
{
    // The value is wrapped in a one-element array and written compactly, then the brackets are
    // dropped: "abc" becomes ["abc"], which becomes "abc" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QStringList alignedColumns(const QList<QStringList> &rows, const QList<bool> &alignRight)
{
    // One width per entry of alignRight, each starting at zero and raised to its column's widest
    // cell.
    QList<qsizetype> widths(alignRight.size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row.at(column).size());
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (qsizetype column = 0; column < row.size(); ++column) {
            const int width = int(widths.at(column));
            cells.append(alignRight.at(column) ? row.at(column).rightJustified(width)
                                               : row.at(column).leftJustified(width));
        }
        QString line = cells.join(QStringLiteral("  "));
        // Trailing spaces are removed, so padding in the last column leaves no trailing blanks.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

QByteArray jsonObjectText(const QList<std::pair<const char *, QJsonValue>> &members)
{
    QByteArrayList texts;
    for (const auto &[key, value] : members)
        texts.append(jsonText(QString::fromLatin1(key)) + ':' + jsonText(value));
    // For example, {{"a", 1}, {"b", null}} gives {"a":1,"b":null}.
    return '{' + texts.join(',') + '}';
}
