#pragma once
// Draws the rows of the status log: each row's text in the colour of its kind,
// which the row carries in StatusKindRole (a row without one counts as a result).
// A row is one line high (StatusRowHeight); a longer text wraps onto more lines,
// so that no word of it is cut. The row the keyboard is on, while the log has the
// focus, is framed.
#include "core/StatusLine.h"

#include <QColor>
#include <QStyledItemDelegate>

QColor statusColor(StatusKind kind);
// The frame of the row, or of the empty log, that has the keyboard.
void drawFocusFrame(QPainter *painter, const QRect &rect);

constexpr int StatusRowHeight = 16;
constexpr int StatusKindRole = Qt::UserRole;  // a StatusKind

class StatusLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
