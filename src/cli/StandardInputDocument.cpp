/*
 * Copies standard input into a new file, readable by its owner only, inside a temporary folder
 * that the object holds. The folder is therefore removed along with the object.
 */
#include "cli/StandardInputDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

StandardInputDocument::StandardInputDocument() = default;
StandardInputDocument::~StandardInputDocument() = default;

StandardInputCopy StandardInputDocument::receive(const QString &name, const CopyInput &copyInput)
{
    const auto fail = [this](const QString &errorString) {
        m_errorString = errorString;
        return StandardInputCopy::Failed;
    };
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zirired-XXXXXX"));
    if (!m_folder->isValid())
        return fail(QStringLiteral("Impossible de créer un dossier temporaire pour le document : %1")
                        .arg(m_folder->errorString()));
    // The folder is limited to its owner before the file is created inside it.
    QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile copy(m_folder->filePath(name));
    // NewOnly refuses a file that already exists instead of opening it.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("Impossible de créer la copie du document : %1").arg(copy.errorString()));
    copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QString errorString;
    const StandardInputCopy copied = copyInput(copy, &errorString);
    // Only a failed copy counts as an error. An interrupted copy is still flushed and returned,
    // but filePath stays empty.
    if (copied == StandardInputCopy::Failed)
        return fail(errorString);
    if (!copy.flush())
        return fail(QStringLiteral("Impossible d'écrire la copie du document : %1").arg(copy.errorString()));
    if (copied == StandardInputCopy::Whole)
        m_filePath = copy.fileName();
    return copied;
}
