#include "gui/StatusLog.h"

#include "gui/StatusLineDelegate.h"
#include "gui/WindowAccessibility.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QScrollBar>

#include <algorithm>

StatusLog::StatusLog(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new StatusLineDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A bar across the bottom would hide the newest line: a long line wraps instead
    // (the delegate), whole in its row, its tooltip and the copy.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    auto *copy = new QAction(QStringLiteral("Copier"), this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &StatusLog::copyLines);
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void StatusLog::addLine(const StatusLine &line)
{
    auto *item = new QListWidgetItem(line.text);
    item->setData(StatusKindRole, QVariant::fromValue(line.kind));
    item->setToolTip(line.text);
    item->setData(Qt::AccessibleTextRole, line.text);
    item->setData(Qt::AccessibleDescriptionRole, statusKindDescription(line.kind));
    addItem(item);
    executeDelayedItemsLayout();  // the scroll range must count the new row's height
    // The newest line the last visible one: the first row from which every row to the
    // newest fits the log's height, as the design counts its rows (a per-item scroll
    // counts rows).
    int top = count() - 1;
    for (int rows = sizeHintForRow(top); top > 0 && rows + sizeHintForRow(top - 1) <= height(); --top)
        rows += sizeHintForRow(top - 1);
    verticalScrollBar()->setValue(top);
    viewport()->repaint();
    if (line.kind == StatusKind::Failure) {
        // Sounded on Windows; what a screen reader says is announceEnding().
        QAccessibleEvent alert(this, QAccessible::Alert);
        alert.setChild(count() - 1);
        QAccessible::updateAccessibility(&alert);
    }
}

void StatusLog::announceEnding(int firstRow)
{
    const auto isStage = [this](int row) {
        const QVariant kind = item(row)->data(StatusKindRole);
        return kind.isValid() && kind.value<StatusKind>() == StatusKind::Command;
    };
    int row = count();
    while (row > std::max(firstRow, 0) && !isStage(row - 1))
        --row;
    QStringList words;
    for (; row < count(); ++row)
        words.append(item(row)->text().trimmed());  // the site's words come indented
    if (words.isEmpty())
        return;
    if (!m_notice)
        m_notice = new AccessibleNotice(window());
    m_notice->say(words.join(QLatin1Char(' ')));
}

QString statusKindDescription(StatusKind kind)
{
    switch (kind) {
    case StatusKind::Command:
        return QStringLiteral("étape");
    case StatusKind::Failure:
        return QStringLiteral("échec");
    case StatusKind::Info:
        break;
    }
    return QStringLiteral("information");
}

void StatusLog::copyLines() const
{
    QList<QListWidgetItem *> items = selectedItems();
    if (items.isEmpty()) {
        for (int row = 0; row < count(); ++row)
            items.append(item(row));
    }
    std::sort(items.begin(), items.end(),
              [this](QListWidgetItem *a, QListWidgetItem *b) { return row(a) < row(b); });
    QStringList texts;
    for (const QListWidgetItem *line : std::as_const(items))
        texts.append(line->text());
    QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
}

void StatusLog::focusInEvent(QFocusEvent *event)
{
    // A click chooses its own row; otherwise the newest line, not the oldest, which
    // is where the view would start. Nothing is selected: Copy still gives the whole log.
    if (event->reason() != Qt::MouseFocusReason && count() > 0) {
        // Five rows of 16 px take 80 of the 79 px the frame leaves: the newest line,
        // shown last, lacks a pixel, and the view's scrolling it into full view would
        // push the oldest out for an empty row. The lines stay as they were shown; only
        // a line out of sight is brought back.
        const bool inSight = visualItemRect(item(count() - 1)).intersects(viewport()->rect());
        const int top = verticalScrollBar()->value();
        selectionModel()->setCurrentIndex(model()->index(count() - 1, 0), QItemSelectionModel::NoUpdate);
        if (inSight)
            verticalScrollBar()->setValue(top);
        else
            scrollToItem(item(count() - 1));
    }
    QListWidget::focusInEvent(event);
}

void StatusLog::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter painter(viewport());
        drawFocusFrame(&painter, viewport()->rect());
    }
}
