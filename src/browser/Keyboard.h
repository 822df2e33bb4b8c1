#pragma once
// Key events for this program's own controls only: they go to the focused control
// of the given window (or of its modal dialog), never to another program.
// Events are posted, and handled in the order given at the next event processing.
#include <QString>
#include <Qt>

class QWidget;

namespace Keyboard {

// The control of the window that has the keyboard focus, or the window itself;
// nullptr without a window.
QWidget *focusedControl(QWidget *window);

// One press and release of the key, typing text (" " for the space bar).
void pressKey(QWidget *window, Qt::Key key, const QString &text = QString());

} // namespace Keyboard
