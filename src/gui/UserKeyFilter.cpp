#include "gui/UserKeyFilter.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

UserKeyFilter::UserKeyFilter(QWidget *view) : QObject(view)
{
    watch(view);
}

bool UserKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watch(child);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        // Spontaneous: from the window system, so the user's; ours are posted.
        if (event->spontaneous() && !m_passesUserKeys)
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void UserKeyFilter::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}
