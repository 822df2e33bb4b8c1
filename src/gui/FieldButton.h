#pragma once
// A small flat button inside a text field, at its end. Flat, the style would draw no
// focus: it frames itself while it has the keyboard, as the window's buttons are.
#include <QToolButton>

class FieldButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
