#include "gui/StatusLineDelegate.h"

#include "gui/BoxText.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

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

namespace {

// The row's text area: 2 pixels in from the left.
QRect textArea(const QRect &row)
{
    return QRect(row.left() + 2, row.top(), row.width() - 2, row.height());
}

// The text laid out in lines no wider than width, broken between words (inside a word
// only when the word alone is wider): a long line of the site's words is read whole.
// Laid out as a box sets it (boxText): guillemets stay with their words.
int layOut(QTextLayout &layout, int width)
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lineHeight = std::max(StatusRowHeight, QFontMetrics(layout.font()).height());
    int y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
    return std::max(y, StatusRowHeight);
}

int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

void drawFocusFrame(QPainter *painter, const QRect &rect)
{
    // Dotted, as a list box marks the row the keyboard is on.
    painter->save();
    painter->setClipping(false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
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
        const QRect area = textArea(row);
        QTextLayout layout(boxText(text), option.font, painter->device());
        layOut(layout, area.width());
        painter->setClipRect(area);
        layout.draw(painter, area.topLeft());
    }
    if (option.state & QStyle::State_HasFocus)
        drawFocusFrame(painter, row);
    painter->restore();
}

QSize StatusLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = viewWidth(option);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return QSize(width, StatusRowHeight);
    QTextLayout layout(boxText(text), option.font);
    return QSize(width, layOut(layout, textArea(QRect(0, 0, width, 0)).width()));
}
