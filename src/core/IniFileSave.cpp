#include "core/IniFileSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ini {

namespace {

Error readFailure(const QString &file)
{
    return Error(QStringLiteral("Impossible de lire le fichier de paramètres %1").arg(shownPath(file)));
}

const QString ForeignLink = QStringLiteral(" : c'est un lien d'un autre utilisateur");
const QString ForeignFile = QStringLiteral(" : c'est un lien vers un fichier d'un autre utilisateur");

// The system gives up after 40 links in a path; so do we, on a loop of links too.
constexpr int MaxLinks = 40;

// The file at the end of the settings file's chain of links, saved where it is (a copy
// in place of the link would quietly part the two). A link or file of someone else is
// refused: through a planted link the password would land in a file of their choosing.
// A link to nothing is refused too: the user sees the error and decides.
QString linkedFile(const QString &file)
{
    QByteArray path = QFile::encodeName(file);
    for (int links = 0; links <= MaxLinks; ++links) {
        const PathEntry entry = pathEntry(path.toStdString());
        if (entry.kind == PathKind::Missing)
            throw writeFailure(file, QStringLiteral(" : c'est un lien vers un fichier qui n'existe pas"));
        if (entry.kind == PathKind::Inaccessible)
            throw writeFailure(file);
        const bool isLink = entry.kind == PathKind::Link;
        if (!entry.ours)
            throw writeFailure(file, isLink ? ForeignLink : ForeignFile);
        if (!isLink) {
            // A name that is no text in the system's encoding would not name this file again.
            const QString found = QFile::decodeName(path);
            if (QFile::encodeName(found) != path)
                throw writeFailure(file);
            return found;
        }
        const std::optional<std::string> target = linkTarget(path.toStdString());
        if (!target)
            throw writeFailure(file);
        const QByteArray next = QByteArray::fromStdString(*target);
        // A relative target starts from the link's folder, as the system resolves it. The
        // path is not tidied: after a linked folder, ".." is not the folder it was linked in.
        const qsizetype slash = path.lastIndexOf('/');
        path = next.startsWith('/') || slash < 0 ? next : path.left(slash + 1) + next;
    }
    throw writeFailure(file, QStringLiteral(" : ses liens ne mènent à aucun fichier"));
}

// The new file takes the old one's place, so it takes its mode and, where this user
// may, its owner and group: root saving a user's file leaves it theirs. Where the
// group cannot be kept, group and others lose their rights rather than pass them to
// another group. A new file is private to its owner: it holds a password.
bool keepAccess(QSaveFile &out, const ExistingFile &existing)
{
    return existing.exists ? takeAccess(out.handle(), existing.access) : makePrivate(out.handle());
}

} // namespace

QString shownPath(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

Error writeFailure(const QString &file, const QString &reason)
{
    return Error(QStringLiteral("Impossible d'écrire le fichier de paramètres %1%2")
                     .arg(shownPath(file), reason));
}

ExistingFile inspect(const QString &file)
{
    ExistingFile existing;
    existing.path = file;
    const bool linked = QFileInfo(file).isSymLink();
    if (linked) {
        // Without owners to compare, there is no telling whose file a link leads to:
        // the save stops with the error, and the user decides.
        if (!filesHaveOwners())
            throw writeFailure(file, QStringLiteral(" : c'est un lien vers un autre fichier"));
        existing.path = linkedFile(file);
    }
    const QFileInfo info(existing.path);
    if (!info.exists()) {
        // Gone since its links were followed: no new file where it was.
        if (linked)
            throw writeFailure(file, QStringLiteral(" : c'est un lien vers un fichier qui n'existe pas"));
        return existing;
    }
    existing.exists = true;
    // Rewriting what we could not read whole would lose its content.
    QFile in(existing.path);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly))
        throw readFailure(file);
    existing.data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw readFailure(file);
    const std::optional<FileAccess> access = fileAccess(in.handle());
    if (!access)
        throw readFailure(file);
    // The file read must be the one checked, not another put in its place since.
    if (linked && !access->ours)
        throw writeFailure(file, ForeignFile);
    existing.access = *access;
    return existing;
}

// Through a link, the file it leads to is replaced, in its own folder; the link stays.
void saveFile(const QString &file, const QByteArray &data, const ExistingFile &existing)
{
    const QString reason = existing.path == file
        ? QString()
        : QStringLiteral(" (lien vers %1)").arg(shownPath(existing.path));
    QSaveFile out(existing.path);
    if (!out.open(QIODevice::WriteOnly))
        throw writeFailure(file, reason);
    // commit() flushes the write buffer but ignores a failure there (a full disk when
    // the whole file fits in the buffer) and would put a cut file in place: flush first.
    if (!keepAccess(out, existing) || out.write(data) != data.size() || !out.flush()
        || !out.commit()) {
        out.cancelWriting();
        throw writeFailure(file, reason);
    }
}

} // namespace ini
