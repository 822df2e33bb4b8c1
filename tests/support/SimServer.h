#pragma once
// Starts tools/nubo-sim on a free port of 127.0.0.1 for one test, and reads
// back what the site recorded. With "--tls" among the options the site is https.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

class SimServer {
public:
    explicit SimServer(const QStringList &options = {})
        : m_scheme(options.contains(QStringLiteral("--tls")) ? QStringLiteral("https") : QStringLiteral("http"))
    {
        m_recordPath = m_dir.filePath(QStringLiteral("records.jsonl"));
        m_process.setProgram(QStringLiteral(NUBO_SIM_PATH));
        m_process.setArguments(QStringList{"--port", "0", "--record", m_recordPath} + options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
        // Gone with the test even when it crashes: it shares the test's standard
        // error, and ctest would wait for it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        while (m_port == 0 && m_process.state() == QProcess::Running) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000))
                break;
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("port "))
                m_port = line.mid(5).toInt();
        }
    }

    ~SimServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_port); }

    QList<QJsonObject> records() const
    {
        QList<QJsonObject> result;
        QFile file(m_recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        }
        return result;
    }

    // A port where nothing listens: the site is down.
    static int closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        const int port = server.serverPort();
        server.close();
        return port;
    }

private:
    QString m_scheme;
    QTemporaryDir m_dir;
    QString m_recordPath;
    QProcess m_process;
    int m_port = 0;
};

// What the site must have recorded of a fax; what is left empty is not checked.
struct ExpectedFax {
    QString login;
    QString recipient;           // as the site received it
    std::optional<bool> hideSender;
    QString fileName;
    qint64 size = -1;
    QByteArray sha256;           // lower-case hex
};

// The site recorded exactly one fax more than the before it had, the expected one,
// with the e-mail report asked for. The calling test fails otherwise.
inline void verifyOneNewFax(const SimServer &site, qsizetype before, const ExpectedFax &expected)
{
    const QList<QJsonObject> records = site.records();
    QCOMPARE(records.size(), before + 1);
    const QJsonObject record = records.last();
    if (!expected.login.isNull())
        QCOMPARE(record[QStringLiteral("login")].toString(), expected.login);
    if (!expected.recipient.isNull())
        QCOMPARE(record[QStringLiteral("recipient")].toString(), expected.recipient);
    if (expected.hideSender)
        QCOMPARE(record[QStringLiteral("masque")].toBool(), *expected.hideSender);
    QCOMPARE(record[QStringLiteral("email_ack")].toBool(), true);
    if (!expected.fileName.isNull())
        QCOMPARE(record[QStringLiteral("file_name")].toString(), expected.fileName);
    if (expected.size >= 0)
        QCOMPARE(record[QStringLiteral("size")].toInteger(), expected.size);
    if (!expected.sha256.isEmpty())
        QCOMPARE(record[QStringLiteral("sha256")].toString().toLatin1(), expected.sha256);
}
