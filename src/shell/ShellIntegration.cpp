/*
 * Picks a PDF document from the program's arguments and writes a shortcut to the program into a
 * special folder.
 */
#include "shell/ShellIntegration.h"

#include "platform/ShellLink.h"

#include <QFileInfo>

namespace {

QString Extension(const QString &path)
{
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    slash = qMax(slash, path.lastIndexOf(QLatin1Char('\\')));
#endif
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator is not an extension: "a.b/c" gives none, while "x/Doc.PDF"
    // gives ".PDF".
    return dot > slash ? path.mid(dot) : QString();
}

} // namespace

void CreateSendToShortcut(int csidl, const QString &name, const QString &programPath)
{
    const QString folder = SpecialFolderPath(csidl);
    if (folder.isEmpty())
        return;
    WriteShellLink(folder, name, programPath, QFileInfo(programPath).absolutePath());
}

QString DocumentArgument(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return QString();
    const QString &path = arguments.at(1);
    // The extension is compared in lower case, so ".PDF" passes, and the path must also be an
    // existing file.
    if (Extension(path).toLower() != QLatin1String(".pdf") || !QFileInfo(path).isFile())
        return QString();
    return path;
}
