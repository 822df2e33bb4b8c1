#pragma once
// The recipients of a send as the command line was given them: a number goes as it
// is, a name is looked up in the address book and goes to its contact's number. Every
// name is resolved before anything is sent: one that designates no contact, or
// several, stops the whole send.
#include "journal/Contact.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What the address book holds for a name (Journal::contactsNamed), or why it could
// not be read.
struct ContactMatches {
    QList<Contact> contacts;
    QString errorString;  // empty when the book was read
};
using ContactSearch = std::function<ContactMatches(const QString &name)>;

struct ResolvedRecipient {
    QString typed;   // as given with --to
    QString number;  // what the site gets: typed for a number, the contact's for a name
    QString contactName;  // empty for a number

    // How the lines of the send name it: "Étude Dupont (01 23 45 67 89)", or the
    // number as typed.
    QString label() const;
};

struct RecipientResolution {
    QList<ResolvedRecipient> recipients;  // in the order given; empty on an error
    QString usageError;           // in French, lower case
    QString errorString;          // the address book could not be read
};

// search is asked about names only, each once, in the order given.
RecipientResolution resolveRecipients(const QStringList &typed, const ContactSearch &search);

// The search in the address book of the journal at path; a journal not yet written
// holds no contact, and is not created.
ContactSearch addressBookSearch(const QString &journalPath);
