#pragma once
// The actions of a tool window (history, address book) and the foot they make: a
// button for each action, each following its action's enabled state and named after it
// ("resendAction" gives "resendButton"), then « Fermer » alone at the right, made
// last so that Tab reaches it last. Esc closes the window as « Fermer » does.
#include <QAction>
#include <QKeySequence>
#include <QList>

class QHBoxLayout;
class QWidget;

// An action named name (for the tests and its button) whose keys work anywhere in
// the window and which is in the table's context menu; triggering it calls slot.
QAction *makeWindowAction(QWidget *window, QWidget *table, const QString &text, const QList<QKeySequence> &keys,
                          const char *name);

template <typename Window>
QAction *makeWindowAction(Window *window, QWidget *table, const QString &text, const QList<QKeySequence> &keys,
                          const char *name, void (Window::*slot)())
{
    QAction *action = makeWindowAction(static_cast<QWidget *>(window), table, text, keys, name);
    QObject::connect(action, &QAction::triggered, window, slot);
    return action;
}

QHBoxLayout *makeActionButtons(QWidget *window, const QList<QAction *> &actions);
