/*
 * Turns the address book kept in a journal into what --contacts prints. contactsTable builds rows
 * for alignedColumns, and contactsJson builds one object per contact with jsonObjectText and joins
 * them into an array. printContacts opens the journal only when its file exists, reads its
 * contacts, then writes one form or the other to standard output.
 */
#include "cli/ContactListing.h"

#include "cli/StatusPrinter.h"
#include "cli/ListingText.h"
#include "core/ExitStatusAndFolders.h"
#include "core/TextRules.h"
#include "journal/Journal.h"

#include <QFileInfo>

#include <cstdio>

QStringList contactsTable(const QList<Contact> &contacts)
{
    // The header is the first row, so its cells count toward each column's width like any
    // contact's.
    QList<QStringList> rows{{QStringLiteral("Nom"), QStringLiteral("Numéro"), QStringLiteral("Note")}};
    for (const Contact &contact : contacts)
        rows.append({contact.name, faxNumberForDisplay(contact.number), contact.note.simplified()});
    return alignedColumns(rows, {false, false, false});
}

QByteArray contactsJson(const QList<Contact> &contacts)
{
    QByteArrayList objects;
    for (const Contact &contact : contacts)
        objects.append(jsonObjectText({{"name", contact.name}, {"number", contact.number}, {"note", contact.note}}));
    // Two contacts give [{…},{…}] and a line feed; an empty list gives "[]" and a line feed.
    return '[' + objects.join(',') + "]\n";
}

int printContacts(const QString &path, bool json)
{
    QList<Contact> contacts;
    if (QFileInfo::exists(path)) {
        Journal journal(path);
        contacts = journal.contacts();
        // Checked after contacts(), so a book that failed to read exits with 1 and prints no
        // listing at all.
        if (!journal.errorString().isEmpty()) {
            writeLine(stderr, QStringLiteral("error: Impossible de lire le carnet d'adresses : %1")
                                  .arg(journal.errorString()));
            return zirired::ExitFailed;
        }
    }
    if (json) {
        const QByteArray text = contactsJson(contacts);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        for (const QString &line : contactsTable(contacts))
            writeLine(stdout, line);
    }
    return zirired::ExitSent;
}
