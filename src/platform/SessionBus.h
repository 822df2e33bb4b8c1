#pragma once
// The user's D-Bus session bus, for a program started without the session's
// environment (the print queue's send, which CUPS starts with its own): where the
// desktop's keyring answers. Linux only; elsewhere there is none to find.
#include <QString>

// The address of the bus at runtimeFolder/bus ($XDG_RUNTIME_DIR, by default
// /run/user/UID): "unix:path=…" when it is a socket (not a link) owned by this
// process's user, in a folder of theirs that no one else may write; else empty.
QString userSessionBusAddress(const QString &runtimeFolder = QString());

// Sets DBUS_SESSION_BUS_ADDRESS to userSessionBusAddress() when it is unset and a bus
// is found: true then. A session's own address always wins.
bool useUserSessionBus();
