#pragma once
// The settings file's private save: the file read whole, then replaced at once by a
// new file beside it that keeps its mode and owner (a new one is its owner's only: it
// holds a password), through the user's own symbolic links. Every failure is an
// Error whose words name the settings file.
#include "core/Error.h"
#include "platform/FileOwnership.h"

#include <QByteArray>
#include <QString>

namespace ini {

// The file a save replaces, as it was before.
struct ExistingFile {
    QString path; // the file saved: the settings file, or the file its links lead to
    bool exists = false;
    QByteArray data;
    FileAccess access; // its owner, group and mode
};

// What saving file would replace, its links followed. Throws Error when it cannot be
// read whole, is no regular file, or is a link that is refused.
ExistingFile inspect(const QString &file);

// Puts data in place of existing at once. Throws Error, the file left as it was, when
// it cannot be written.
void saveFile(const QString &file, const QByteArray &data, const ExistingFile &existing);

// The settings file's path in the system's own separators, for the user.
QString shownPath(const QString &file);

// "Impossible d'écrire le fichier de paramètres", the path, then reason.
Error writeFailure(const QString &file, const QString &reason = QString());

} // namespace ini
