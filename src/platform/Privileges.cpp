/*
 * Compares the effective user id with zero; always false on Windows.
 */
#include "platform/Privileges.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

bool runsAsSuperUser()
{
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() == 0;
#endif
}
