/*
 * Feeds the fax-number field's completer. RecipientListModel merges journal recipients and
 * address-book contacts into one list of rows. makeRecipientCompleter ties a QCompleter to that
 * model: it filters on MatchRole anywhere in the text, inserts the EditRole number, gives the
 * popup rows room for accented capitals, and lets Down open the list. Calling setRecipients again
 * resets the model, and the completer follows the new rows.
 */
#include "gui/RecipientCompletion.h"

#include "core/TextRules.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QCompleter>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>

namespace {

QString lastUsedText(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    // Days are counted between calendar dates, not 24-hour spans: a send at 23:50 yesterday reads
    // « hier 23:50 » at 00:10 today.
    const qint64 daysAgo = local.date().daysTo(QDate::currentDate());
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (daysAgo == 0)
        return QStringLiteral("aujourd'hui %1").arg(time);
    if (daysAgo == 1)
        return QStringLiteral("hier %1").arg(time);
    // Older sends, and a moment in the future (negative days), get the full date.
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
        // Down is taken only when there are rows and the list is closed; with the popup open, Down
        // moves through it as usual.
        if (watched == m_field && event->type() == QEvent::KeyPress && m_completer->model()->rowCount() > 0
            && !m_completer->popup()->isVisible()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
                // The field's text, even when empty, becomes the prefix, and an empty prefix under
                // MatchContains matches every row.
                m_completer->setCompletionPrefix(m_field->text());
                m_completer->complete();
                // Consumed, so the line edit does not also handle Down.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_field;
    QCompleter *m_completer;
};

// The completer's own rows, as tall as the font's accented capitals need: a font's
// height leaves the accent of « É » out in some (Tahoma's among them), and the text is
// centred in its row, so the row grows by twice what reaches beyond it.
class AccentRoomDelegate : public QAbstractItemDelegate {
public:
    AccentRoomDelegate(QAbstractItemDelegate *rows, QObject *parent) : QAbstractItemDelegate(parent), m_rows(rows) {}

    static int rowHeight(const QFont &font)
    {
        const QFontMetrics metrics(font);
        int above = 0;
        int below = 0;
        for (const QChar c : QStringLiteral("ÉÈÊËÀÂÄÇÎÏÔÖÙÛÜŸgjpqy")) {
            const QRect ink = metrics.boundingRect(c);
            // above is how far a glyph's ink rises over the ascent, below how far it sinks under
            // the descent: an ink top at -14 with an ascent of 12 gives 2, and a font height of 16
            // then gives 16 + 2·2 + 2 = 22.
            above = std::max(above, -ink.top() - metrics.ascent());
            below = std::max(below, ink.bottom() + 1 - metrics.descent());
        }
        return metrics.height() + 2 * std::max(above, below) + 2;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_rows->paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The wrapped delegate still sets the width and does the painting; only the height is
        // raised.
        QSize size = m_rows->sizeHint(option, index);
        size.setHeight(std::max(size.height(), rowHeight(option.font)));
        return size;
    }

private:
    QAbstractItemDelegate *m_rows;
};

// Matches on the name and the number, and inserts the number alone.
class RecipientCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    // The number as stored goes into the field, not the text that matched.
    QString pathFromIndex(const QModelIndex &index) const override { return index.data(Qt::EditRole).toString(); }
};

} // namespace

void RecipientListModel::setRecipients(const QList<JournalRecipient> &recipients, const QList<Contact> &contacts)
{
    beginResetModel();
    m_entries.clear();
    QHash<QString, QString> names;  // by number, as the book stores it
    // With two contacts on one number, the later one's name is kept.
    for (const Contact &contact : contacts)
        names.insert(contact.number, contact.name);
    for (const JournalRecipient &recipient : recipients) {
        const QString number = normalizeFaxNumber(recipient.number);
        // Journal order is kept; a recipient with no contact gets an empty name.
        m_entries.append({recipient.number, names.value(number), recipient.lastUsed});
        // After removal, names holds only contacts nobody was sent to, and a later journal entry
        // with the same normalised number finds no name.
        names.remove(number);  // offered already
    }
    // Contacts never sent to follow in the contacts' own order; two contacts sharing such a number
    // are both listed.
    for (const Contact &contact : contacts) {
        if (names.contains(contact.number))
            m_entries.append({contact.number, contact.name, {}});
    }
    endResetModel();
}

int RecipientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RecipientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    const QString spaced = faxNumberForDisplay(normalizeFaxNumber(entry.number));
    switch (role) {
    case Qt::EditRole:
        return entry.number;
    case MatchRole:
        // The number appears as stored, normalised and spaced, so any of those forms, or part of
        // the name, finds the row.
        return QStringList{entry.name, entry.number, normalizeFaxNumber(entry.number), spaced}.join(QLatin1Char(' '));
    case Qt::DisplayRole: {
        // Short enough for the field's width, which the list takes.
        const QString who = entry.name.isEmpty() ? entry.number : QStringLiteral("%1 — %2").arg(entry.name, spaced);
        // Only journal rows carry a date; contact-only rows have an invalid lastUsed.
        return entry.lastUsed.isValid() ? QStringLiteral("%1   %2").arg(who, lastUsedText(entry.lastUsed)) : who;
    }
    case Qt::ToolTipRole:
        if (!entry.lastUsed.isValid())
            return QStringLiteral("Carnet d'adresses, jamais envoyé");
        return QStringLiteral("Dernier envoi le %1")
            .arg(entry.lastUsed.toLocalTime().toString(QStringLiteral("dd/MM/yyyy à HH:mm")));
    default:
        return {};
    }
}

QCompleter *makeRecipientCompleter(QLineEdit *field, RecipientListModel *model)
{
    auto *completer = new RecipientCompleter(model, field);
    // Filtering reads MatchRole while pathFromIndex returns EditRole, so a match on a name still
    // inserts the number.
    completer->setCompletionRole(RecipientListModel::MatchRole);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setModelSorting(QCompleter::UnsortedModel);  // the journal's order: latest first
    completer->setMaxVisibleItems(8);
    field->setCompleter(completer);
    // The list speaks the field's font, not the application's larger default.
    QAbstractItemView *popup = completer->popup();
    popup->setFont(field->font());
    // The popup's current delegate is wrapped, not replaced, so its painting stays as it was.
    popup->setItemDelegate(new AccentRoomDelegate(popup->itemDelegate(), popup));
    // Parented to the completer, so the filter lives as long as the completer does.
    new RecipientListOpener(field, completer);
    return completer;
}
