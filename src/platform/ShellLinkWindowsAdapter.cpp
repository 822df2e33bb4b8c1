// The shell link layer on Windows: Qt strings in, the Windows shell link out.
#include "platform/SendTo.h"
#include "platform/ShellLinkWindows.h"

#include <QDir>

namespace {
constexpr int SendToFolderId = 9;  // CSIDL_SENDTO
} // namespace

QString sendToFolder()
{
    return QString::fromStdWString(ShellSpecialFolderPath(SendToFolderId));
}

bool writeSendToEntry(const QString &folder, const QString &name, const QString &targetPath,
                      const QString &workingDir, QString *errorString)
{
    // Joined by hand: QDir::filePath takes a name starting with ':' for a resource path.
    const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + name + QStringLiteral(".lnk"));
    QDir().mkpath(folder);
    if (SaveShellLink(path.toStdWString(), QDir::toNativeSeparators(targetPath).toStdWString(),
                      QDir::toNativeSeparators(workingDir).toStdWString()))
        return true;
    if (errorString)
        *errorString = QStringLiteral("Impossible d'écrire le raccourci %1").arg(path);
    return false;
}

bool registerWithDesktop(const QString &name, const QString &programPath, bool, QString *errorString)
{
    // Windows keeps its Send To link, installed or not: no package gives it one.
    return installSendToEntry(name, programPath, errorString);
}
