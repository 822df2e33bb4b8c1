#pragma once
// The history's runs as text for other programs: tab-separated for the clipboard (a
// spreadsheet pastes it into cells), CSV for a file.
#include "journal/Journal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The header line and one line per run: date, recipient, number, document (the name
// the site got), its path (one line each of several), result, the words the run
// ended on, duration in seconds, origin, pages (empty when unknown). The pages came
// last: a program reading the earlier columns by their place still finds them.
QList<QStringList> historyTable(const QList<HistoryRow> &rows);

// In both, a cell that a spreadsheet would run as a formula (= + - @ first) begins
// with an apostrophe.
// Cells separated by tabs, lines by "\n"; a tab or a line break in a cell becomes a space.
QString tabSeparatedText(const QList<QStringList> &table);

// The file's bytes: a UTF-8 byte order mark, cells separated by ';', lines ended by
// CRLF, a cell holding ';', '"', CR or LF between double quotes, its quotes doubled.
QByteArray csvBytes(const QList<QStringList> &table);
