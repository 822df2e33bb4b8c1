#pragma once
// The recipients offered as the user types a fax number: those of earlier sends,
// with when each was last used, and the address book's contacts, by name and number.
// Typing part of either finds it; choosing one puts its number in the field.
#include <QAbstractListModel>

#include "journal/Contact.h"
#include "journal/Journal.h"

class QCompleter;
class QLineEdit;

class RecipientListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // What the typed text is matched against: the name and the number, as stored and spaced.
    static constexpr int MatchRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    // The recipients most recently used first, each with its contact's name, then
    // the contacts never sent to, by name.
    void setRecipients(const QList<JournalRecipient> &recipients, const QList<Contact> &contacts = {});

    int rowCount(const QModelIndex &parent = {}) const override;
    // EditRole: the number, which goes in the field; DisplayRole: the name and the
    // number, and when it was last used.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Entry {
        QString number;
        QString name;
        QDateTime lastUsed;  // invalid: never sent to
    };
    QList<Entry> m_entries;
};

// A completer on field listing the model's recipients, matched anywhere in a name
// or number; Down in the field opens the list.
QCompleter *makeRecipientCompleter(QLineEdit *field, RecipientListModel *model);
