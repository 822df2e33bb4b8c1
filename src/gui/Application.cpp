#include "gui/Application.h"

#include "gui/FailureBox.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

void reportError(const QString &message)
{
    FailureBox::show(QApplication::activeWindow(), message);
}

void installQtTranslations(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(translator);
    else
        delete translator;  // Qt's English texts, then: not worth stopping for
}

ZiriredApplication::ZiriredApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zirired"));
    setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
    // A Wayland desktop ties the windows to the launcher by this name.
    setDesktopFileName(QStringLiteral("org.zirired.Zirired"));
    // Every window's, message boxes included, even one shown before the main window.
    Q_INIT_RESOURCE(icons);
    setWindowIcon(QIcon(QStringLiteral(":/icons/zirired.svg")));
    installQtTranslations(*this);
    setQuitOnLastWindowClosed(false);
}

bool ZiriredApplication::notify(QObject *receiver, QEvent *event)
{
    // Known before the dispatch, which the receiver may not outlive. A spontaneous
    // hide is the window minimized: still open.
    const bool windowHidden = event->type() == QEvent::Hide && !event->spontaneous() && receiver
        && receiver->isWidgetType() && static_cast<QWidget *>(receiver)->isWindow();
    const bool mainWindowClosing = event->type() == QEvent::Close && m_mainWindow && receiver == m_mainWindow.data();
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    if (mainWindowClosing && event->isAccepted())
        QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
    else if (windowHidden)
        queueEnd();
    return handled;
}

void ZiriredApplication::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

void ZiriredApplication::queueEnd()
{
    // Once the events of the moment are through: a window hidden to be shown again
    // (its flags changed, say) is open again by then.
    if (m_endQueued)
        return;
    m_endQueued = true;
    QMetaObject::invokeMethod(this, &ZiriredApplication::endUnlessAWindowIsOpen, Qt::QueuedConnection);
}

void ZiriredApplication::endUnlessAWindowIsOpen()
{
    m_endQueued = false;
    const QWidgetList windows = topLevelWidgets();
    const bool open = std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        // A pop-up (a completion's list) or a tool tip is part of another window.
        const Qt::WindowType type = window->windowType();
        return window->isVisible() && window->testAttribute(Qt::WA_QuitOnClose) && type != Qt::Popup
            && type != Qt::ToolTip;
    });
    if (!open)
        quit();
}
