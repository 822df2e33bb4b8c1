/*
 * Builds the foot of a tool window from its actions. makeWindowAction makes each action, owned by
 * the window, with its keys live anywhere in the window and the action listed in the table's menu.
 * makeActionButtons then gives each action a button that triggers it and follows its enabled and
 * visible state, and ends the row with « Fermer » and an Esc action that close the window. Actions
 * should exist before makeActionButtons, which copies their text, name and state as they stand
 * then.
 */
#include "gui/ActionButtons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

QAction *makeWindowAction(QWidget *window, QWidget *table, const QString &text, const QList<QKeySequence> &keys,
                          const char *name)
{
    auto *action = new QAction(text, window);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    // On the window, its keys work wherever the focus is inside it; on the table, a table with
    // Qt::ActionsContextMenu lists it in its menu.
    window->addAction(action);
    table->addAction(action);
    return action;
}

namespace {

QPushButton *makeButton(const QString &text, QWidget *window)
{
    auto *button = new QPushButton(text, window);
    // Enter presses the focused button, as Space does: push buttons do so of
    // themselves in a dialog only, and these windows are none.
    button->setAutoDefault(true);
    return button;
}

} // namespace

QHBoxLayout *makeActionButtons(QWidget *window, const QList<QAction *> &actions)
{
    auto *buttons = new QHBoxLayout;
    for (QAction *action : actions) {
        auto *button = makeButton(action->text(), window);
        // objectName() returns a copy, so replace() leaves the action's own name untouched.
        button->setObjectName(action->objectName().replace(QLatin1String("Action"), QLatin1String("Button")));
        // The state as it is now; the connections below carry every later change.
        button->setEnabled(action->isEnabled());
        if (!action->isVisible())
            button->hide();
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
        // visibleChanged carries no value, so the lambda reads the action's visibility itself.
        QObject::connect(action, &QAction::visibleChanged, button,
                         [button, action] { button->setVisible(action->isVisible()); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto *closeButton = makeButton(QStringLiteral("&Fermer"), window);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(closeButton, &QPushButton::clicked, window, &QWidget::close);
    buttons->addWidget(closeButton);
    // Only the window gets this action: it has no button and no place in the table's menu.
    auto *closeAction = new QAction(QStringLiteral("Fermer"), window);
    closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    QObject::connect(closeAction, &QAction::triggered, window, &QWidget::close);
    window->addAction(closeAction);
    return buttons;
}
