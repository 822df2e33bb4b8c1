#include "core/Outbox.h"

#include "core/ExitStatusAndFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

QString outboxFolderLocation()
{
    // The program is named zirired::DataFolder ("Zirired", no organisation), so its
    // AppLocalDataLocation is the data home's DataFolder, where the print backend
    // writes; a test program, named otherwise, gets a folder of its own.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1Char('/')
        + QLatin1String(zirired::OutboxFolder);
}

QStringList waitingDocuments(const QString &outboxFolder)
{
    const QFileInfo folder(outboxFolder);
    if (!folder.isDir() || folder.isSymLink())
        return {};
    // A name starting with "." is a document still being written, renamed once whole.
    QFileInfoList files = QDir(outboxFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&folder](const QFileInfo &file) {
                                   return file.isSymLink() || !file.isFile() || file.size() == 0
                                       || file.ownerId() != folder.ownerId();
                               }),
                files.end());
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime left = a.lastModified(), right = b.lastModified();
        return left != right ? left < right : a.fileName() < b.fileName();
    });
    QStringList paths;
    for (const QFileInfo &file : std::as_const(files))
        paths.append(file.absoluteFilePath());
    return paths;
}
