#pragma once
// Starts tools/nubo-sim on a free port of 127.0.0.1 for one test, and reads
// back what the site recorded. With "--tls" among the options the site is https.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class SimServer {
public:
    explicit SimServer(const QStringList &options = {});
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // The options that make the site accept this login and password instead of
    // its own account (TestAccount.h).
    static QStringList accountOptions(const QString &login, const QString &password);

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString address() const;

    QList<QJsonObject> records() const;
    // The document the site kept of one of its records; empty when it kept none.
    static QByteArray receivedDocument(const QJsonObject &record);

    // A port where nothing listens: the site is down.
    static int closedPort();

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
void verifyOneNewFax(const SimServer &site, qsizetype before, const ExpectedFax &expected);
