#pragma once
// What `zirired --contacts` prints of the address book: a table for people, or one
// JSON array for scripts.
#include "journal/Contact.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// A header (Nom, Numéro, Note) and one line per contact, numbers for reading,
// columns aligned on their widest cell; the header alone for an empty book.
QStringList contactsTable(const QList<Contact> &contacts);

// One compact JSON array of {"name", "number", "note"}, the numbers as the site gets
// them, ended by a line feed: "[]" for an empty book.
QByteArray contactsJson(const QList<Contact> &contacts);

// Lists the address book of the journal at path on standard output and returns the
// exit status: 1, with the reason on standard error, when it cannot be read. A
// journal not yet written is an empty book: listing it creates nothing.
int printContacts(const QString &path, bool json);
