#include "platform/SendTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

bool failWith(QString *errorString, const QString &message)
{
    if (errorString)
        *errorString = message;
    return false;
}

// A string value of a desktop entry holds no control character but the tab, which
// has an escape; a line break inside an argument has none.
bool unrepresentable(const QString &text)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString absoluteFolder(const QString &variable)
{
    const QString value = qEnvironmentVariable(variable.toLatin1().constData());
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return QString();
    return QDir::cleanPath(value);
}

// Lets desktop environments see the new MIME association without a new session.
// Detached and never waited for: the window does not wait on it to appear.
void refreshDesktopDatabase(const QString &folder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    process.setProgram(tool);
    process.setArguments({folder});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

QString entryPath(const QString &folder, const QString &name)
{
    // Joined by hand: QDir::filePath takes a name starting with ':' for a Qt resource,
    // an absolute path, and the entry would land in the current folder.
    return QDir(folder).path() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

// The Exec line of the entry written for the program.
QString execLine(const QString &targetPath)
{
    return desktopEscapeStringValue(desktopExecQuote(targetPath)) + QStringLiteral(" %f");
}

} // namespace

QString sendToFolder()
{
    // No fallback to the root folder as QDir::homePath would do.
    QString data = absoluteFolder(QStringLiteral("XDG_DATA_HOME"));
    if (data.isEmpty()) {
        const QString home = absoluteFolder(QStringLiteral("HOME"));
        if (home.isEmpty())
            return QString();
        data = home + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/applications");
}

// Blanks at either end would be dropped by readers.
QString desktopEscapeStringValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && (i == 0 || i == value.size() - 1))
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString desktopExecQuote(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escaped = QStringLiteral("\"`$\\");
    bool quote = arg.isEmpty();
    for (const QChar c : arg) {
        if (reserved.contains(c))
            quote = true;
    }
    QString out;
    for (const QChar c : arg) {
        // "%%" inside quotes is left undefined by the format, but every launcher
        // expands field codes before unquoting, which is what this relies on.
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (quote && escaped.contains(c))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

bool writeSendToEntry(const QString &folder, const QString &name, const QString &targetPath,
                      const QString &workingDir, QString *errorString)
{
    const QString path = entryPath(folder, name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || unrepresentable(name)
        || unrepresentable(targetPath) || unrepresentable(workingDir)) {
        return failWith(errorString,
                        QStringLiteral("Le raccourci %1 ne peut pas être créé : un nom de fichier "
                                       "contient un caractère qu'il ne peut pas représenter")
                            .arg(QDir::toNativeSeparators(path)));
    }
    const QString failure =
        QStringLiteral("Impossible d'écrire le raccourci %1").arg(QDir::toNativeSeparators(path));

    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + desktopEscapeStringValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Comment=Envoyer un document par fax Nubo\n");
    text += QStringLiteral("Exec=") + execLine(targetPath) + QLatin1Char('\n');
    if (!workingDir.isEmpty())
        text += QStringLiteral("Path=") + desktopEscapeStringValue(workingDir) + QLatin1Char('\n');
    // Hidden from the menus, offered in "Open With" for PDF documents.
    text += QStringLiteral("MimeType=application/pdf;\n"
                           "Terminal=false\n"
                           "NoDisplay=true\n"
                           "Categories=Office;\n");

    if (!QDir().mkpath(folder))
        return failWith(errorString, failure);
    QSaveFile out(path);
    const QByteArray data = text.toUtf8();
    // Flushed first: commit() misses a failure of its own flush (QTBUG-75077) and would
    // put a cut entry in place of the old one on a full disk.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.flush()
        || !out.commit()) {
        out.cancelWriting();
        return failWith(errorString, failure);
    }
    refreshDesktopDatabase(folder);
    return true;
}

bool registerWithDesktop(const QString &name, const QString &programPath, bool installed,
                         QString *errorString)
{
    if (!installed)
        return installSendToEntry(name, programPath, errorString);
    // The package's own launcher offers the program: an entry this program wrote in
    // the user's folder before it was installed would only show it twice.
    const QString folder = sendToFolder();
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return true;
    const QString path = entryPath(folder, name);
    QFile file(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray ours = (QStringLiteral("Exec=") + execLine(programPath)).toUtf8();
    bool written = false;
    for (const QByteArray &line : file.readAll().split('\n'))
        written = written || line == ours;
    file.close();
    if (written)
        QFile::remove(path);
    return true;
}
