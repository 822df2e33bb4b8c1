/*
 * Finds the session bus socket in the user's runtime folder, checking its kind and owner with
 * lstat, and gives its escaped address to the environment. useUserSessionBus calls
 * userSessionBusAddress with the default folder, and does so only when the variable is unset or
 * empty.
 */
#include "platform/SessionBus.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

QString userSessionBusAddress(const QString &runtimeFolder)
{
#ifdef Q_OS_LINUX
    QString folder = runtimeFolder;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/run/user/%1").arg(::getuid());
    const QByteArray folderPath = folder.toLocal8Bit();
    const QByteArray busPath = folderPath + "/bus";
    struct stat folderInfo{};
    struct stat busInfo{};
    // Another user's socket would hand them what we ask their keyring to keep.
    if (::lstat(folderPath.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)
        || folderInfo.st_uid != ::getuid() || (folderInfo.st_mode & (S_IWGRP | S_IWOTH)))
        return QString();
    // lstat is used rather than stat, so a symbolic link at bus fails S_ISSOCK even when it points
    // at a socket.
    if (::lstat(busPath.constData(), &busInfo) != 0 || !S_ISSOCK(busInfo.st_mode) || busInfo.st_uid != ::getuid())
        return QString();
    // The D-Bus address syntax escapes every byte but a few with %XX.
    QByteArray escaped;
    for (const char c : busPath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        // The byte goes through uchar so values above 0x7F stay positive: a space gives %20, 0x0A
        // gives %0a after padding, and 0xC3 gives %c3.
        escaped += plain ? QByteArray(1, c) : '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return QStringLiteral("unix:path=") + QString::fromLatin1(escaped);
#else
    Q_UNUSED(runtimeFolder);
    return QString();
#endif
}

bool useUserSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    const QString address = userSessionBusAddress();
    if (address.isEmpty())
        return false;
    // Only session bus connections made after this see the new address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
    return true;
}
