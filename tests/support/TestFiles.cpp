/*
 * Helpers that read, write and fingerprint files for tests. On Unix they also offer two ways to
 * test refused writes: a file size limit held for an object's life, and a rerun of the current
 * test case as an unprivileged user. Failures inside a test function go through QTest macros,
 * which return from the helper and fail the case. writeRandomDocument() stops the whole binary
 * instead.
 */
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

QByteArray withCrLf(QByteArray text)
{
    // Every "\n" becomes "\r\n"; text is taken by value, so the caller's copy is untouched.
    return text.replace("\n", "\r\n");
}

QByteArray fileSha256(const QString &path)
{
    // An unreadable file hashes as empty bytes.
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
}

QStringList folderSnapshot(const QString &folder)
{
    QStringList entries;
    // Hidden and system entries are included and the list is sorted by name, so two snapshots of
    // an unchanged folder compare equal.
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        QString entry = info.fileName();
        // Links are tested first, so they are never followed. Folders recurse, with their entries
        // joined by ','; a folder "sub" holding one file gives "sub/ a.txt <hash>".
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entry += QStringLiteral("/ ") + folderSnapshot(info.filePath()).join(QLatin1Char(','));
        else if (info.isFile())
            entry += QLatin1Char(' ') + QString::fromLatin1(fileSha256(info.filePath()));
        else
            entry += QStringLiteral(" (special)");
        entries.append(entry);
    }
    return entries;
}

QByteArray writeRandomDocument(const QString &path, int size)
{
    // Every byte is filled below, so the uninitialized buffer never reaches the file.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test document %s", qPrintable(path));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

#ifdef Q_OS_UNIX
mode_t fileMode(const QString &path)
{
    struct stat info {};
    // The mask 07777 keeps the permission bits plus set-user-id, set-group-id and sticky, and
    // drops the file type.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // The current limits are saved for the destructor to restore.
    m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
    // With SIGXFSZ ignored, a write past the limit fails instead of killing the process. The old
    // handler is kept for the destructor.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = m_saved;
    // Only the soft limit changes; a value above the hard limit makes setrlimit fail, and isSet()
    // returns false.
    limit.rlim_cur = bytes;
    m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
}

void runAsNobody(const QProcessEnvironment &extra)
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // QTest accepts "function:tag" on its command line to run that one row.
    const QString test = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The temporary home is handed to user and group 65534, the ids the child runs as, so the
    // child can write there.
    QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // root's, which nobody cannot use
    environment.insert(extra);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(), test});
    if (!child.waitForStarted())
        QSKIP("setpriv is missing: no way to drop root's privileges for this case");
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // Exit codes 126 and 127 are taken to mean the binary could not be run as that user, so the
    // case is skipped rather than failed.
    if (child.exitCode() == 126 || child.exitCode() == 127)
        QSKIP(qPrintable(QStringLiteral("the test binary cannot be run as nobody: ") + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // QTest reports a row as "PASS   : Class::function(tag)". Matching "::function(tag)" finds
    // this case's line, or "::function()" when there is no tag.
    const QString ran = QStringLiteral("::%1(%2)").arg(function, tag);
    bool passed = false;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        // A skip inside the child becomes a skip here. Otherwise a PASS line for this case must be
        // found.
        if (line.startsWith(QLatin1String("SKIP")) && line.contains(ran))
            QSKIP(qPrintable(QStringLiteral("as nobody: ") + line));
        passed = passed || (line.startsWith(QLatin1String("PASS")) && line.contains(ran));
    }
    QVERIFY2(passed, qPrintable(output));
}
#endif
