#pragma once
// Status lines: the first three characters name the kind and are never shown.
#include <QColor>
#include <QStyledItemDelegate>

enum class StatusKind { Command, Failure, Other };

StatusKind StatusKindOf(const QString &line);
QColor StatusColor(StatusKind kind);

constexpr int StatusRowHeight = 16;

// Draws the rows of the status log (MemoStatus).
class StatusLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
