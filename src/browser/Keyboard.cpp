/*
 * Delivers synthetic key presses to this program's own widgets. focusedControl picks the target,
 * and pressKey posts a press and then a release to it.
 */
#include "browser/Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

QWidget *Keyboard::focusedControl(QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *top = window->window();
    QWidget *modal = QApplication::activeModalWidget();
    // Walks up from the active modal widget. If the window is among its ancestors, the dialog
    // becomes the top; a modal widget that belongs to another window is ignored.
    for (QWidget *w = modal; w; w = w->parentWidget()) {
        if (w == top) {
            top = modal;  // our own dialog, opened over the window
            break;
        }
    }
    // The application's focus widget is used only if it lies inside that top. Otherwise the top's
    // own focus child is used, or the top itself.
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == top)
        return focused;
    focused = top->focusWidget();
    return focused ? focused : top;
}

void Keyboard::pressKey(QWidget *window, Qt::Key key, const QString &text)
{
    QWidget *target = focusedControl(window);
    if (!target)
        return;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}
