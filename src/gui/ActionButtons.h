#pragma once
// The foot of a tool window (history, address book): a button for each of its
// actions, each following its action's enabled state and named after it
// ("resendAction" gives "resendButton"), then « Fermer » alone at the right, made
// last so that Tab reaches it last. Esc closes the window as « Fermer » does.
#include <QList>

class QAction;
class QHBoxLayout;
class QWidget;

QHBoxLayout *makeActionButtons(QWidget *window, const QList<QAction *> &actions);
