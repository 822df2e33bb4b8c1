/*
 * Runs the simulator as a child process, with a temporary folder for its record file and the
 * documents it keeps, and learns its port from what it prints. The constructor blocks until it
 * reads a "port N" line, or until the process stops or stays silent, so isRunning() is false when
 * no port came. The destructor stops the process. records() and receivedDocument() read back what
 * the simulator wrote, and verifyOneNewFax() checks the newest record.
 */
#include "SimServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

SimServer::SimServer(const QStringList &options)
    : m_scheme(options.contains(QStringLiteral("--tls")) ? QStringLiteral("https") : QStringLiteral("http"))
{
    m_recordPath = m_dir.filePath(QStringLiteral("records.jsonl"));
    m_process.setProgram(QStringLiteral(NUBO_SIM_PATH));
    // The kept folder must exist before the simulator is told to keep documents there.
    QDir(m_dir.path()).mkdir(QStringLiteral("kept"));
    // Port 0 leaves the choice of port to the simulator, which reports it on standard output.
    m_process.setArguments(QStringList{"--port", "0", "--record", m_recordPath, "--keep",
                                       m_dir.filePath(QStringLiteral("kept"))}
                           + options);
    // Only standard error is forwarded, so standard output stays readable for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // Gone with the test even when it crashes: it shares the test's standard
    // error, and ctest would wait for it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return;
    // Lines are read until one starts with "port ": "port 41234" gives 41234. Ten seconds without
    // output ends the wait with m_port still 0.
    while (m_port == 0 && m_process.state() == QProcess::Running) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000))
            break;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("port "))
            m_port = line.mid(5).toInt();
    }
}

SimServer::~SimServer()
{
    // Terminate first, kill when five seconds are not enough, then wait again so the process is
    // reaped.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

QStringList SimServer::accountOptions(const QString &login, const QString &password)
{
    return {QStringLiteral("--login"), login, QStringLiteral("--password"), password};
}

QString SimServer::address() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_port);
}

QByteArray SimServer::receivedDocument(const QJsonObject &record)
{
    QFile file(record.value(QStringLiteral("kept")).toString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QJsonObject> SimServer::records() const
{
    QList<QJsonObject> result;
    QFile file(m_recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Each line holds one JSON object. Blank lines are skipped, and a line that does not parse
    // gives an empty object.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

int SimServer::closedPort()
{
    QTcpServer server;
    // Listening on port 0 gets a free local port; once the server closes, nothing listens there.
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

void verifyOneNewFax(const SimServer &site, qsizetype before, const ExpectedFax &expected)
{
    const QList<QJsonObject> records = site.records();
    // Only the last record is compared, after the count shows exactly one more than before. Each
    // QCOMPARE returns from this function at the first mismatch.
    QCOMPARE(records.size(), before + 1);
    const QJsonObject record = records.last();
    // A null QString skips its field, while an empty but non-null one is still compared.
    if (!expected.login.isNull())
        QCOMPARE(record[QStringLiteral("login")].toString(), expected.login);
    if (!expected.recipient.isNull())
        QCOMPARE(record[QStringLiteral("recipient")].toString(), expected.recipient);
    if (expected.hideSender)
        QCOMPARE(record[QStringLiteral("masque")].toBool(), *expected.hideSender);
    // The e-mail report is always required, whatever expected holds.
    QCOMPARE(record[QStringLiteral("email_ack")].toBool(), true);
    if (!expected.fileName.isNull())
        QCOMPARE(record[QStringLiteral("file_name")].toString(), expected.fileName);
    if (expected.size >= 0)
        QCOMPARE(record[QStringLiteral("size")].toInteger(), expected.size);
    if (!expected.sha256.isEmpty())
        QCOMPARE(record[QStringLiteral("sha256")].toString().toLatin1(), expected.sha256);
}
