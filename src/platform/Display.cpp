#include "platform/Display.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

namespace {

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
bool isSet(const char *name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

// A plugin's name as QT_QPA_PLATFORM gives it, options after a colon.
bool platformFindsDisplay(const QByteArray &spelled)
{
    const QByteArray name = spelled.split(':').constFirst().trimmed();
    if (name.startsWith("xcb"))
        return isSet("DISPLAY");
    if (name.startsWith("wayland"))
        return isSet("WAYLAND_DISPLAY");
    // offscreen, minimal, eglfs, linuxfb, vnc...: a display of their own.
    return !name.isEmpty();
}
#endif

} // namespace

bool hasDisplay()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QByteArray named = qgetenv("QT_QPA_PLATFORM");
    if (named.trimmed().isEmpty())
        return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    // Qt tries each plugin of the list in turn.
    const QByteArrayList platforms = named.split(';');
    for (const QByteArray &platform : platforms) {
        if (platformFindsDisplay(platform))
            return true;
    }
    return false;
#endif
}
