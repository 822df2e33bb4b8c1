/*
 * Paints the button as usual, then, while it has focus, adds a rounded frame 1.5 pixels wide in
 * the highlight color, inset by one pixel.
 */
#include "gui/FieldButton.h"

#include <QPainter>

void FieldButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 2, 2);
}
