#pragma once
// Files for tests: reading and writing them whole, a folder's snapshot, documents
// of random bytes, and a full disk stood in for.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's content; the calling test fails when it cannot.
inline void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

// Bytes of a literal, NUL bytes included.
template <qsizetype N>
QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

inline QByteArray withCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The SHA-256 of the file, in lower-case hex, as the site records it.
inline QByteArray fileSha256(const QString &path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
}

// Names, kinds, link targets and contents of a folder's entries: a comparison shows
// a changed byte, a replaced link or a stray temporary file.
inline QStringList folderSnapshot(const QString &folder)
{
    QStringList entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        QString entry = info.fileName();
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

// Writes size random bytes at path and returns their SHA-256, in lower-case hex.
inline QByteArray writeRandomDocument(const QString &path, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test document %s", qPrintable(path));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

#ifdef Q_OS_UNIX
// The permission bits of the file, 0 when it cannot be examined.
inline mode_t fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// While it lives, no file of this process may grow past the limit: a write fails
// half way, as on a full disk, whoever the user is (root included).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_ok; }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

// Permission bits stop nothing for root: the running test function and row are run
// again by this very binary as the user nobody, and their result is this one's.
inline void runAsNobody(const QProcessEnvironment &extra = QProcessEnvironment())
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString test = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    QTemporaryDir home;
    QVERIFY(home.isValid());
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
    if (child.exitCode() == 126 || child.exitCode() == 127)
        QSKIP(qPrintable(QStringLiteral("the test binary cannot be run as nobody: ") + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    const QString ran = QStringLiteral("::%1(%2)").arg(function, tag);
    bool passed = false;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("SKIP")) && line.contains(ran))
            QSKIP(qPrintable(QStringLiteral("as nobody: ") + line));
        passed = passed || (line.startsWith(QLatin1String("PASS")) && line.contains(ran));
    }
    QVERIFY2(passed, qPrintable(output));
}
#endif
