// The journal's address book: names for the fax numbers, in the same file as the
// runs, so that the history names who each fax went to.
#include "journal/Journal.h"

#include "core/TextRules.h"
#include "journal/JournalSql.h"

#include <QCollator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

namespace {

using namespace JournalSql;

Contact contactAt(const QSqlQuery &query)
{
    return {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString()};
}

} // namespace

// Sorting is done here rather than in SQL so that names follow the French collator; contacts whose
// names compare equal keep id order, the older first.
QList<Contact> Journal::contacts()
{
    QList<Contact> found;
    if (!open(Use::Read) || !hasContacts())
        return found;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A file without the address book was already answered with an empty list by hasContacts(), so
    // this query only runs where the table exists.
    if (!query.exec(QStringLiteral("SELECT id, name, number, note FROM contacts"))) {
        m_errorString = describe(query.lastError());
        return found;
    }
    while (query.next())
        found.append(contactAt(query));
    // As a French reader sorts: « éric » before « Étude » and both before « Zoé ».
    QCollator collator{QLocale(QLocale::French, QLocale::France)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(found.begin(), found.end(), [&](const Contact &a, const Contact &b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    m_errorString.clear();
    return found;
}

QList<Contact> Journal::contactsNamed(const QString &name)
{
    const QString wanted = name.trimmed();
    QList<Contact> all = contacts();
    // A blank name yields nothing, though the contacts have already been read; errorString() still
    // reflects that read.
    if (wanted.isEmpty())
        return {};
    for (const Contact &contact : all) {
        // An exact match, ignoring case, wins alone: with « Dupont » and « Dupontel » in the book,
        // "dupont" gives only « Dupont », while "dup" gives both.
        if (contact.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return {contact};
    }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Contact &contact) { return !contact.name.contains(wanted, Qt::CaseInsensitive); }),
              all.end());
    return all;
}

std::optional<Contact> Journal::contactForNumber(const QString &number)
{
    // Stored numbers were normalized by checkContact(), so the query is normalized the same way
    // and compared for equality, which lets any spelling of one number find its row.
    const QString wanted = normalizeFaxNumber(number.trimmed());
    if (wanted.isEmpty() || !open(Use::Read) || !hasContacts())
        return std::nullopt;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, name, number, note FROM contacts WHERE number = ?"));
    query.addBindValue(wanted);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return std::nullopt;
    }
    m_errorString.clear();
    // No contact for the number is not a failure: errorString() is already cleared.
    if (!query.next())
        return std::nullopt;
    return contactAt(query);
}

bool Journal::refuseContact(ContactField field, const QString &reason)
{
    // Returns false so that callers can return the call directly as their own refusal.
    m_refusedField = field;
    m_errorString = reason;
    return false;
}

bool Journal::checkContact(Contact &contact)
{
    // Cleared first so that a field from an earlier refusal never outlives this check; the contact
    // itself is trimmed and normalized in place, and that form is what gets stored and compared.
    m_refusedField.reset();
    contact.name = contact.name.trimmed();
    if (contact.name.isEmpty())
        return refuseContact(ContactField::Name, QStringLiteral("Veuillez saisir un nom"));
    if (hasControlCharacter(contact.name))
        return refuseContact(ContactField::Name, QStringLiteral("Le nom ne doit pas contenir de caractère de contrôle"));
    if (hasControlCharacter(contact.number)) {
        return refuseContact(ContactField::Number,
                             QStringLiteral("Le numéro de fax ne doit pas contenir de caractère de contrôle"));
    }
    // Letters are looked for in the number as typed, before normalization, and the message quotes
    // it trimmed.
    if (!isFaxNumberText(contact.number)) {
        return refuseContact(ContactField::Number, QStringLiteral("Le numéro de fax ne doit pas contenir de lettre : %1")
                                                       .arg(contact.number.trimmed()));
    }
    contact.number = normalizeFaxNumber(contact.number.trimmed());
    if (contact.number.isEmpty())
        return refuseContact(ContactField::Number, QStringLiteral("Veuillez saisir un numéro de fax"));
    return true;
}

// Adds the contact when id is given, else updates the one of its id; in one
// transaction, so that two processes adding the same name cannot both get in.
bool Journal::writeContact(const Contact &contact, qint64 *id)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    const auto failed = [&](const QSqlError &error) {
        m_errorString = describe(error);
        // The statement is finished before ROLLBACK so that it holds nothing open while the
        // transaction ends.
        query.finish();
        query.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // IMMEDIATE takes the write lock at once, so the duplicate scan below and the write see the
    // same rows; another process waits up to the busy timeout.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_errorString = describe(query.lastError());
        return false;
    }
    // Every contact is read and compared here, in Qt, rather than with a WHERE clause.
    if (!query.exec(QStringLiteral("SELECT id, name, number, note FROM contacts")))
        return failed(query.lastError());
    // An addition has nothing to find; an update must meet its own id in the scan.
    bool exists = id != nullptr;
    QString refusal;
    std::optional<ContactField> refusedField;
    while (query.next()) {
        const Contact other = contactAt(query);
        // On an update the contact's own row is skipped, so an unchanged name or number does not
        // refuse itself.
        if (other.id == contact.id && !id) {
            exists = true;
            continue;
        }
        // Only the first conflict found is kept, and on one row a clash of names is reported
        // before one of numbers.
        if (refusal.isEmpty() && other.name.compare(contact.name, Qt::CaseInsensitive) == 0) {
            refusal = QStringLiteral("Un contact porte déjà ce nom : %1").arg(other.name);
            refusedField = ContactField::Name;
        } else if (refusal.isEmpty() && other.number == contact.number) {
            refusal = QStringLiteral("Ce numéro est déjà dans le carnet, sous le nom %1").arg(other.name);
            refusedField = ContactField::Number;
        }
    }
    query.finish();
    // A contact removed meanwhile overrides any duplicate and names no field, since nothing the
    // user typed is at fault.
    if (!exists) {
        refusal = QStringLiteral("Ce contact n'est plus dans le carnet");
        refusedField.reset();
    }
    if (!refusal.isEmpty()) {
        query.exec(QStringLiteral("ROLLBACK"));
        m_refusedField = refusedField;
        m_errorString = refusal;
        return false;
    }
    if (id) {
        query.prepare(QStringLiteral("INSERT INTO contacts (name, number, note) VALUES (?, ?, ?)"));
    } else {
        query.prepare(QStringLiteral("UPDATE contacts SET name = ?, number = ?, note = ? WHERE id = ?"));
    }
    query.addBindValue(contact.name);
    query.addBindValue(contact.number);
    query.addBindValue(text(contact.note));
    if (!id)
        query.addBindValue(contact.id);
    if (!query.exec())
        return failed(query.lastError());
    // The new id is read before COMMIT, while the INSERT is still the last statement.
    if (id)
        *id = query.lastInsertId().toLongLong();
    if (!query.exec(QStringLiteral("COMMIT")))
        return failed(query.lastError());
    m_errorString.clear();
    return true;
}

std::optional<qint64> Journal::addContact(const Contact &contact)
{
    Contact checked = contact;
    qint64 id = 0;
    // The contact is checked before the file is opened, so a refusal touches no file; opening for
    // writing brings an earlier file up to date.
    if (!checkContact(checked) || !open(Use::Write) || !writeContact(checked, &id))
        return std::nullopt;
    return id;
}

bool Journal::updateContact(const Contact &contact)
{
    Contact checked = contact;
    return checkContact(checked) && open(Use::Write) && writeContact(checked, nullptr);
}

bool Journal::removeContact(qint64 id)
{
    if (!open(Use::Write))
        return false;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM contacts WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_errorString = describe(query.lastError());
        return false;
    }
    // Zero rows deleted means the id is gone, perhaps removed by another process.
    if (query.numRowsAffected() < 1) {
        m_errorString = QStringLiteral("Ce contact n'est plus dans le carnet");
        return false;
    }
    m_errorString.clear();
    return true;
}
