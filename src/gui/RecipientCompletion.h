#pragma once
// The recipients of earlier sends, offered as the user types a fax number: the
// number as it was typed, and in the list when it was last used.
#include <QAbstractListModel>

#include "journal/Journal.h"

class QCompleter;
class QLineEdit;

class RecipientListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecipients(const QList<JournalRecipient> &recipients);

    int rowCount(const QModelIndex &parent = {}) const override;
    // EditRole: the number, which is matched and inserted; DisplayRole: the number
    // and when it was last used.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<JournalRecipient> m_recipients;
};

// A completer on field listing the journal's recipients, most recently used first,
// matched anywhere in the number; Down in the field opens the list.
QCompleter *makeRecipientCompleter(QLineEdit *field, RecipientListModel *model);
