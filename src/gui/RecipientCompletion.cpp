#include "gui/RecipientCompletion.h"

#include <QCompleter>
#include <QLineEdit>
#include <QLocale>

void RecipientListModel::setRecipients(const QList<JournalRecipient> &recipients)
{
    beginResetModel();
    m_recipients = recipients;
    endResetModel();
}

int RecipientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_recipients.size());
}

QVariant RecipientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_recipients.size())
        return {};
    const JournalRecipient &recipient = m_recipients.at(index.row());
    switch (role) {
    case Qt::EditRole:
        return recipient.number;
    case Qt::DisplayRole: {
        const QDateTime local = recipient.lastUsed.toLocalTime();
        return QStringLiteral("%1    (dernier envoi le %2 à %3)")
            .arg(recipient.number, local.toString(QStringLiteral("dd/MM/yyyy")),
                 local.toString(QStringLiteral("HH:mm")));
    }
    default:
        return {};
    }
}

QCompleter *makeRecipientCompleter(QLineEdit *field, RecipientListModel *model)
{
    auto *completer = new QCompleter(model, field);
    completer->setCompletionRole(Qt::EditRole);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setModelSorting(QCompleter::UnsortedModel);  // the journal's order: latest first
    completer->setMaxVisibleItems(8);
    field->setCompleter(completer);
    return completer;
}
