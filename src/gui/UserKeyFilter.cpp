#include "gui/UserKeyFilter.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QEvent>
#include <QWidget>

UserKeyFilter::UserKeyFilter(QWidget *view) : QObject(view), m_view(view)
{
    watch(view);
}

void UserKeyFilter::setPassesUserKeys(bool passes)
{
    m_passesUserKeys = passes;
    // In the debug view the user may Tab into the page (and out of it again).
    for (QWidget *child : m_view->findChildren<QWidget *>())
        keepOutOfTheTabChain(child);
}

void UserKeyFilter::setDropTaker(DropTaker taker)
{
    m_dropTaker = std::move(taker);
}

void UserKeyFilter::keepOutOfTheTabChain(QWidget *widget) const
{
    // A programmatic setFocus() still works: the file chooser's key needs it.
    widget->setFocusPolicy(m_passesUserKeys ? Qt::StrongFocus : Qt::NoFocus);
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
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Nor the user's drops, which go where the window takes them.
        if (m_passesUserKeys)
            break;
        if (!m_dropTaker || !m_dropTaker(static_cast<QDropEvent *>(event)))
            event->ignore();
        return true;
    case QEvent::DragLeave:
        if (!m_passesUserKeys)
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
    if (widget != m_view)
        keepOutOfTheTabChain(widget);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->installEventFilter(this);
        keepOutOfTheTabChain(child);
    }
}
