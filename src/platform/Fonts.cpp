/*
 * Lists Wine's regular and bold Tahoma files at fixed Debian paths, keeping those that are regular
 * files; always empty on Windows.
 */
#include "platform/Fonts.h"

#include <QFileInfo>

QStringList tahomaFallbackFiles()
{
    QStringList files;
#ifndef Q_OS_WIN
    for (const char *path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString file = QString::fromLatin1(path);
        if (QFileInfo(file).isFile())
            files.append(file);
    }
#endif
    return files;
}
