/*
 * Posts synthetic key press and release pairs to a control of a given window. FocusedControl
 * chooses that control, and PressKey and TypeText both send through it, doing nothing for a null
 * window. Posting queues the events, so they arrive in the order they were posted.
 */
#include "platform/Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

void postKey(QWidget *target, int key, const QString &text)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

int keyOfCharacter(char32_t c)
{
    // Qt's letter keys carry upper-case codes: 'c' gives Qt::Key_A + 2, the same key as 'C'.
    if (c >= U'a' && c <= U'z')
        return Qt::Key_A + int(c - U'a');
    if (c < 0x80 && c >= 0x20)
        return int(c);  // Qt's key codes follow ASCII for printable characters
    return Qt::Key_unknown;
}

} // namespace

QWidget *Keyboard::FocusedControl(QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *top = window->window();
    QWidget *modal = QApplication::activeModalWidget();
    // A modal widget counts only if the window's top level is among its ancestors; another
    // window's modal leaves top unchanged.
    for (QWidget *w = modal; w; w = w->parentWidget()) {
        if (w == top) {
            top = modal;  // our own dialog, opened over the window
            break;
        }
    }
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == top)
        return focused;
    // This is the top level's last focused child when application focus lies elsewhere, else the
    // top level itself.
    focused = top->focusWidget();
    return focused ? focused : top;
}

void Keyboard::PressKey(QWidget *window, int virtualKey)
{
    QWidget *target = FocusedControl(window);
    if (!target)
        return;
    switch (virtualKey) {
    case VirtualKeySpace:
        postKey(target, Qt::Key_Space, QStringLiteral(" "));
        break;
    case VirtualKeyEnter:
        postKey(target, Qt::Key_Return, QStringLiteral("\r"));
        break;
    default:
        postKey(target, virtualKey, QString());
        break;
    }
}

void Keyboard::TypeText(QWidget *window, const QString &text)
{
    QWidget *target = FocusedControl(window);
    if (!target)
        return;
    for (char32_t c : text.toUcs4())
        postKey(target, keyOfCharacter(c), QString::fromUcs4(&c, 1));
}
