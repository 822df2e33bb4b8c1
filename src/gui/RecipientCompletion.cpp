#include "gui/RecipientCompletion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace {

QString lastUsedText(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    const qint64 daysAgo = local.date().daysTo(QDate::currentDate());
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (daysAgo == 0)
        return QStringLiteral("aujourd'hui %1").arg(time);
    if (daysAgo == 1)
        return QStringLiteral("hier %1").arg(time);
    return local.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Down opens the list of recipients, all of them when the field is empty.
class RecipientListOpener : public QObject {
public:
    RecipientListOpener(QLineEdit *field, QCompleter *completer)
        : QObject(completer), m_field(field), m_completer(completer)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::KeyPress && m_completer->model()->rowCount() > 0
            && !m_completer->popup()->isVisible()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
                m_completer->setCompletionPrefix(m_field->text());
                m_completer->complete();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_field;
    QCompleter *m_completer;
};

} // namespace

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
    case Qt::DisplayRole:
        // Short enough for the field's width, which the list takes.
        return QStringLiteral("%1   %2").arg(recipient.number, lastUsedText(recipient.lastUsed));
    case Qt::ToolTipRole:
        return QStringLiteral("Dernier envoi le %1")
            .arg(recipient.lastUsed.toLocalTime().toString(QStringLiteral("dd/MM/yyyy à HH:mm")));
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
    // The list speaks the field's font, not the application's larger default.
    completer->popup()->setFont(field->font());
    new RecipientListOpener(field, completer);
    return completer;
}
