#pragma once
// Draws the rows of the status log: each line in its kind's colour, without the
// three characters that name the kind.
#include "core/StatusLine.h"

#include <QColor>
#include <QStyledItemDelegate>

QColor statusColor(StatusKind kind);

constexpr int StatusRowHeight = 16;

class StatusLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
