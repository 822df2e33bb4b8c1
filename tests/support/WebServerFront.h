#pragma once
// Debian's nginx on a free port of 127.0.0.1 in front of a SimServer, as a provider's
// own front server stands before its application: TLS with a certificate of a test
// authority made at start, HTTP/2, gzip, uploads passed on as they come in. Everything
// it writes (keys, configuration, logs, temporary files) stays in its temporary folder;
// it stops with the object.
//
// The engine trusts the test authority through the NSS database of a home of this
// fixture's own ($HOME/.pki/nssdb, as Chromium reads it on Linux): a program run with
// environment() takes the site's certificate as a browser takes a real one.
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class SimServer;

class WebServerFront {
public:
    explicit WebServerFront(const SimServer &site);
    ~WebServerFront();
    WebServerFront(const WebServerFront &) = delete;
    WebServerFront &operator=(const WebServerFront &) = delete;

    // False when a tool is missing or a step failed: errorString() says which.
    bool isRunning() const { return m_port > 0; }
    QString errorString() const { return m_errorString; }

    int port() const { return m_port; }
    QString address() const;
    // A home whose NSS database trusts the test authority.
    QString homePath() const { return m_dir.filePath(QStringLiteral("home")); }
    // HOME for the program run as a process (Installation::extraEnvironment).
    QProcessEnvironment environment() const;

    // One request nginx answered, from its access log.
    struct Request {
        QString method;
        QString target;
        QString protocol;   // as the client spoke it: "HTTP/2.0"
        int status = 0;
        bool gzipped = false;
        qint64 requestLength = 0;  // bytes received, headers and body
    };
    QList<Request> requests() const;
    // The error log, for a test's failure message.
    QString errorLog() const;

private:
    bool makeCertificates();
    bool makeTrustStore();
    bool writeConfiguration(int sitePort);
    bool start();
    bool runTool(const QString &program, const QStringList &arguments);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;         // once nginx listens on it
    int m_pendingPort = 0;  // the one its configuration names
    QString m_errorString;
};
