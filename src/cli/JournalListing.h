#pragma once
// What `zirired --journal` prints of the journal's rows: a table for people, or one
// JSON object a line for scripts.
#include "journal/Journal.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

// contactNames: the address book's names, by number as the site gets it; a run to
// one of them is shown by its name too.

// A header and one line per row, columns aligned on their widest cell; a single
// line saying so when there are no rows.
QStringList journalTable(const QList<JournalEntry> &entries, const QHash<QString, QString> &contactNames = {});

// One compact JSON object per row, its keys in a fixed order, each line ended by a
// line feed; nothing when there are no rows. recipient_name is empty for a number
// of no contact; pages is null when unknown. document_path is as the journal keeps
// it: several documents' paths joined by "\n".
QByteArray journalJsonLines(const QList<JournalEntry> &entries, const QHash<QString, QString> &contactNames = {});

// Lists the latest runs (limit of them, newest first) of the journal at path on
// standard output, as JSON lines or a table, and returns the exit status: 1, with
// the reason on standard error, when the journal cannot be read. A journal not yet
// written is an empty one: listing it creates nothing.
int printJournal(const QString &path, int limit, bool json);
