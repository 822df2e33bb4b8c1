/*
 * Keeps the main window's outer height, frame included, at the height set, and switches it to and
 * from a large debug view. The event filter on the window runs apply again once the window
 * manager's frame is known: queued after each Show, and on a move, activation or state change
 * whenever the frame height differs from the last one applied. showDebugView stores the small
 * position and the view's geometry, and leaveDebugView restores them.
 */
#include "gui/OuterGeometry.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int WindowWidth = 424;
constexpr int DebugViewWidth = 1600;
constexpr int DebugViewHeight = 1000;

} // namespace

OuterGeometry::OuterGeometry(QWidget *window, QWidget *log, QWidget *view)
    : QObject(window), m_window(window), m_log(log), m_view(view)
{
    window->installEventFilter(this);
}

void OuterGeometry::setOuterHeight(int height)
{
    m_outerHeight = height;
    apply();
}

void OuterGeometry::showDebugView()
{
    if (m_debugView)
        return;
    m_smallPosition = m_window->pos();
    m_smallView = m_view->geometry();
    m_debugView = true;
    const QScreen *screen = m_window->screen();
    // Without a screen the rectangle is invalid, and debugViewFrame then returns the designed
    // frame unchanged.
    m_debugFrame = debugViewFrame(screen ? screen->availableGeometry() : QRect());
    apply();
    m_window->move(m_debugFrame.topLeft());
}

void OuterGeometry::leaveDebugView()
{
    if (!m_debugView)
        return;
    m_debugView = false;
    m_view->setGeometry(m_smallView);
    apply();
    m_window->move(m_smallPosition);
}

QRect OuterGeometry::debugViewFrame(const QRect &available)
{
    const QRect designed(10, 10, DebugViewWidth, DebugViewHeight);
    if (!available.isValid() || available.contains(designed))
        return designed;
    QRect fitted(designed.topLeft(), designed.size().boundedTo(available.size()));
    // Example: available 1280 x 800 at (0,0) bounds the size to 1280 x 800, and left is clamped
    // between 0 and 1279 - 1280 + 1 = 0, so the frame fills the area from (0,0).
    fitted.moveLeft(qBound(available.left(), fitted.left(), available.right() - fitted.width() + 1));
    fitted.moveTop(qBound(available.top(), fitted.top(), available.bottom() - fitted.height() + 1));
    return fitted;
}

void OuterGeometry::apply()
{
    // The frame is known only once the window manager has framed the window; the
    // size is applied again when it comes (a move).
    QWidget *window = m_window;
    // Before the window is shown the frame counts as zero, so the client area takes the whole
    // outer height until the frame is known.
    const int frameWidth = window->isVisible() ? window->frameGeometry().width() - window->geometry().width() : 0;
    const int frameHeight = window->isVisible() ? window->frameGeometry().height() - window->geometry().height() : 0;
    m_frameHeight = frameHeight;
    if (!m_debugView) {
        window->setFixedSize(WindowWidth, m_outerHeight - frameHeight);
        return;
    }
    window->setFixedSize(m_debugFrame.width() - frameWidth, m_debugFrame.height() - frameHeight);
    const QRect log = m_log->geometry();
    const int left = log.x() + log.width() + 10;
    // The view fills the space right of the log, with a 10-pixel margin on every side.
    m_view->setGeometry(left, 10, window->width() - left - 10, window->height() - 20);
}

void OuterGeometry::applyIfFramed()
{
    // Only a changed frame height reapplies; apply stores the new height, so the moves its own
    // resizing causes do not repeat it.
    if (m_window->isVisible() && m_window->frameGeometry().height() - m_window->geometry().height() != m_frameHeight)
        apply();
}

bool OuterGeometry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        if (!m_centred) {
            m_centred = true;
            if (const QScreen *screen = m_window->screen()) {
                QRect frame = m_window->frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                m_window->move(frame.topLeft());
            }
        }
        // Now that the frame is known, make the outer height exact.
        QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
        break;
    case QEvent::Move:
    // The window manager frames the window after showing it, and activates it then.
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange:
        applyIfFramed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
