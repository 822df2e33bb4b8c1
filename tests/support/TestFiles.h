#pragma once
// Files for tests: documents of random bytes, and a full disk stood in for.
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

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
