#include "gui/StatusLog.h"

#include "gui/StatusLineDelegate.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>

StatusLog::StatusLog(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new StatusLineDelegate(this));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    item->setToolTip(line.text);  // a long line is cut in the row, never here
    addItem(item);
    const int visibleRows = height() / StatusRowHeight;
    if (count() > visibleRows)
        verticalScrollBar()->setValue(count() - visibleRows);
    viewport()->repaint();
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
