#include "cli/RecipientLookup.h"

#include "core/TextRules.h"
#include "journal/Journal.h"

#include <QFileInfo>

#include <memory>

namespace {

QString contactLabel(const Contact &contact)
{
    return QStringLiteral("%1 (%2)").arg(contact.name, faxNumberForDisplay(contact.number));
}

// Which --to, by its place and not its value: a password typed in the wrong place
// is never shown, as no value is in a usage error.
QString givenName(int index, int count)
{
    if (count == 1)
        return QStringLiteral("le nom donné à --to");
    return QStringLiteral("le nom donné au %1 --to")
        .arg(index == 0 ? QStringLiteral("1er") : QStringLiteral("%1e").arg(index + 1));
}

} // namespace

QString ResolvedRecipient::label() const
{
    return contactName.isEmpty() ? typed : contactLabel(Contact{0, contactName, number, QString()});
}

RecipientResolution resolveRecipients(const QStringList &typed, const ContactSearch &search)
{
    RecipientResolution resolution;
    for (int index = 0; index < typed.size(); ++index) {
        const QString &given = typed.at(index);
        // Anything without a letter is left to the field checks, as the window does.
        if (isFaxNumberText(given)) {
            resolution.recipients.append({given, given, QString()});
            continue;
        }
        const QString name = given.trimmed();
        const ContactMatches matches = search(name);
        if (!matches.errorString.isEmpty())
            return {{}, QString(), matches.errorString};
        if (matches.contacts.isEmpty())
            return {{}, QStringLiteral("aucun contact du carnet ne porte %1").arg(givenName(index, typed.size())),
                    QString()};
        if (matches.contacts.size() > 1) {
            QStringList candidates;
            for (const Contact &contact : matches.contacts)
                candidates.append(contactLabel(contact));
            return {{},
                    QStringLiteral("%1 désigne plusieurs contacts : %2 ; précisez le nom")
                        .arg(givenName(index, typed.size()), candidates.join(QStringLiteral(", "))),
                    QString()};
        }
        const Contact &contact = matches.contacts.first();
        resolution.recipients.append({given, contact.number, contact.name});
    }
    return resolution;
}

ContactSearch addressBookSearch(const QString &journalPath)
{
    // Opened at the first name, once for all of them.
    auto journal = std::make_shared<std::unique_ptr<Journal>>();
    return [journalPath, journal](const QString &name) -> ContactMatches {
        if (!QFileInfo::exists(journalPath))
            return {};
        if (!*journal)
            *journal = std::make_unique<Journal>(journalPath);
        const QList<Contact> contacts = (*journal)->contactsNamed(name);
        return {contacts, (*journal)->errorString()};
    };
}
