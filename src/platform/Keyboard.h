#pragma once
// Key events for this program's own controls only: they go to the focused control
// of the given window (or of its modal dialog), never to another program.
// Events are posted, and handled in the order given at the next event processing.
#include <QString>

class QWidget;

namespace Keyboard {

constexpr int VirtualKeySpace = 32;
constexpr int VirtualKeyEnter = 13;

QWidget *FocusedControl(QWidget *window);

// One press and release of a key given by its Windows virtual-key code.
void PressKey(QWidget *window, int virtualKey);

// Types the text literally, character by character.
void TypeText(QWidget *window, const QString &text);

} // namespace Keyboard
