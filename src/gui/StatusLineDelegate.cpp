#include "gui/StatusLineDelegate.h"

#include <QPainter>

QColor statusColor(StatusKind kind)
{
    switch (kind) {
    case StatusKind::Failure:
        return QColor(204, 0, 0);
    case StatusKind::Command:
        return QColor(0, 119, 0);
    case StatusKind::Info:
        break;
    }
    return QColor(0, 0, 0);
}

void StatusLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(row, selected ? QColor(240, 240, 240) : QColor(255, 255, 255));
    painter->setBrush(Qt::NoBrush);
    if (selected) {
        painter->setPen(QPen(QColor(204, 204, 204), 1, Qt::SolidLine));
        painter->drawRect(row.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::NoPen);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QVariant kind = index.data(StatusKindRole);
        painter->setPen(statusColor(kind.isValid() ? kind.value<StatusKind>() : StatusKind::Info));
        painter->setFont(option.font);
        const QRect textArea(row.left() + 2, row.top(), row.width() - 2, row.height());
        const QString shown = QFontMetrics(option.font).elidedText(text, Qt::ElideRight, textArea.width());
        painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    }
    painter->restore();
}

QSize StatusLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), StatusRowHeight);
}
