/*
 * Builds an HTTPS front for a running SimServer. The constructor checks for the tools, makes a
 * test certificate authority and a server certificate with openssl, and registers the authority in
 * an NSS database under the fixture's home with certutil. It then writes an nginx configuration
 * that proxies to the site, and starts nginx. A failing step sets m_errorString and stops the
 * chain. m_port becomes nonzero only once start() finds nginx's own pid in its pid file, and
 * isRunning() reads that. Tools run with m_dir as their working directory, so relative names such
 * as ca.pem resolve there, and requests() and errorLog() read nginx's logs back from the same
 * folder.
 */
#include "WebServerFront.h"

#include "SimServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// nginx and certutil live in sbin and bin on Debian; a test's PATH may lack sbin.
QString findTool(const QString &name)
{
    // The test's own PATH is tried first. The fixed system folders are searched only when that
    // fails, so an empty result means the tool is in neither.
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/local/sbin", "/usr/bin"});
    return found;
}

// The Debian package that brings each tool, for the message that it is missing.
QString packageOf(const QString &tool)
{
    // Only certutil comes in a package with another name; for nginx and openssl the package is
    // named after the tool.
    if (tool == QLatin1String("certutil"))
        return QStringLiteral("libnss3-tools");
    return tool;
}

// An absent or unreadable file gives an empty string, not an error. For example, start() then
// finds no pid and keeps waiting.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

WebServerFront::WebServerFront(const SimServer &site)
{
    // Each early return leaves m_port at zero, so isRunning() stays false while m_errorString
    // names the cause.
    if (!m_dir.isValid()) {
        m_errorString = QStringLiteral("no temporary folder for the web server");
        return;
    }
    if (!site.isRunning()) {
        m_errorString = QStringLiteral("the simulated site behind the web server is not running");
        return;
    }
    for (const QString &tool : {QStringLiteral("nginx"), QStringLiteral("certutil"), QStringLiteral("openssl")}) {
        if (findTool(tool).isEmpty()) {
            m_errorString = QStringLiteral("%1 is missing: install the Debian package %2 (scripts/install-deps test)")
                                .arg(tool, packageOf(tool));
            return;
        }
    }
    // The certificates and the trust store are made once. Only the configuration and the start are
    // repeated below, because they depend on the port.
    if (!makeCertificates() || !makeTrustStore())
        return;
    // The port is free when picked, and may be taken before nginx binds it: another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Cleared on each attempt, so a message left by an earlier clash does not survive an
        // attempt that succeeds.
        m_errorString.clear();
        if (!writeConfiguration(site.port()))
            return;
        if (start())
            return;
        // Only a port clash is worth another attempt on a new port. Any other start failure keeps
        // its message and ends the constructor.
        if (!errorLog().contains(QLatin1String("Address already in use")))
            return;
    }
}

WebServerFront::~WebServerFront()
{
    // There is nothing to stop when nginx never started or has already exited.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();  // nginx's fast shutdown: the master stops its worker first
    // A master still running after five seconds is killed outright, then waited for up to two
    // more.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

QString WebServerFront::address() const
{
    // Before nginx listens, m_port is zero and the address ends in :0.
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QProcessEnvironment WebServerFront::environment() const
{
    // A fresh environment that holds only HOME, the variable that points NSS at the fixture's
    // trust store.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), homePath());
    return environment;
}

bool WebServerFront::runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Merged channels, so the failure message below carries both the stdout and the stderr of the
    // tool.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_dir.path());
    process.start(findTool(program), arguments);
    // A tool still running after a minute counts as failed and is killed.
    const bool ended = process.waitForFinished(60000);
    if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (!ended)
        process.kill();
    // On a timeout the reason is QProcess's error text instead of an exit code. The tool's output
    // follows on the next lines.
    m_errorString = QStringLiteral("%1 %2 failed (%3):\n%4")
                        .arg(program, arguments.join(QLatin1Char(' ')),
                             ended ? QStringLiteral("exit %1").arg(process.exitCode()) : process.errorString(),
                             QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool WebServerFront::makeCertificates()
{
    // An authority, and a certificate it signs for 127.0.0.1: what a browser checks of a
    // real site (a name in subjectAltName, a short validity, a server's key usage).
    const QStringList curve{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // A self-signed authority, valid for two days, marked as a CA that may sign certificates.
    if (!runTool("openssl", QStringList{"req", "-x509"} + curve
                     + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                   "/O=Zirired tests/CN=Zirired test CA", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"}))
        return false;
    // A key and a signing request for the server. Its extensions are added from server.ext at
    // signing time, not taken from this request.
    if (!runTool("openssl", QStringList{"req"} + curve
                     + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                   "/O=Zirired tests/CN=127.0.0.1"}))
        return false;
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("basicConstraints=critical,CA:FALSE\n"
                            "keyUsage=critical,digitalSignature\n"
                            "extendedKeyUsage=serverAuth\n"
                            "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
            < 0) {
        m_errorString = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return false;
    }
    extensions.close();
    // A random serial in [1, 2^30), so each run's server certificate gets a fresh one.
    const QString serial = QString::number(QRandomGenerator::global()->bounded(1, 1 << 30));
    // Signs the request with the authority and the extensions written above, producing server.pem,
    // which the nginx configuration names.
    return runTool("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                               "-set_serial", serial, "-days", "2", "-sha256", "-extfile", "server.ext",
                               "-out", "server.pem"});
}

bool WebServerFront::makeTrustStore()
{
    // Under the fixture's own home, so the NSS database of the user running the tests is not the
    // one written.
    const QString nssdb = homePath() + QStringLiteral("/.pki/nssdb");
    if (!QDir().mkpath(nssdb)) {
        m_errorString = QStringLiteral("cannot make %1").arg(nssdb);
        return false;
    }
    const QString database = QStringLiteral("sql:") + nssdb;
    // -N creates the database with an empty password. -A then adds the authority with trust flags
    // "C,,", which trust it to issue server certificates.
    return runTool("certutil", {"-N", "--empty-password", "-d", database})
        && runTool("certutil", {"-A", "-t", "C,,", "-n", "zirired-test-ca", "-i", path("ca.pem"), "-d", database});
}

bool WebServerFront::writeConfiguration(int sitePort)
{
    // Reset first: this configuration names a port that is not bound yet, so isRunning() must stay
    // false until start() confirms.
    m_port = 0;
    // A port that was free a moment ago. nginx may still lose it, and the constructor's retry loop
    // handles that.
    const int port = SimServer::closedPort();
    QString user;
#ifdef Q_OS_LINUX
    // Run by root, nginx would hand its worker to nobody, who cannot read this folder.
    if (::geteuid() == 0) {
        const passwd *account = ::getpwuid(::geteuid());
        const group *team = ::getgrgid(::getegid());
        // When either lookup fails, the user line is left empty and nginx keeps its default.
        if (account && team)
            user = QStringLiteral("user %1 %2;\n").arg(QString::fromLocal8Bit(account->pw_name),
                                                       QString::fromLocal8Bit(team->gr_name));
    }
#endif
    const QString temp = path("temp");
    QDir().mkpath(temp);
    // The arguments are: %1 the optional user line, %2 the fixture folder, %3 its temp subfolder,
    // %4 the site's port, %5 the listening port. The log_format writes six space-separated fields,
    // which requests() splits back in that order. The empty Connection header together with
    // keepalive lets upstream connections be reused.
    const QString text = QStringLiteral(
        "%1"
        "daemon off;\n"
        "master_process on;\n"
        "worker_processes 1;\n"
        "pid %2/nginx.pid;\n"
        "error_log %2/error.log info;\n"
        "events { worker_connections 512; }\n"
        "http {\n"
        "  default_type application/octet-stream;\n"
        "  log_format front '$request_method $request_uri $server_protocol $status $gzip_ratio $request_length';\n"
        "  access_log %2/access.log front;\n"
        "  client_body_temp_path %3/body;\n"
        "  proxy_temp_path %3/proxy;\n"
        "  fastcgi_temp_path %3/fastcgi;\n"
        "  uwsgi_temp_path %3/uwsgi;\n"
        "  scgi_temp_path %3/scgi;\n"
        "  gzip on;\n"
        "  gzip_min_length 20;\n"
        "  gzip_types text/css application/javascript text/javascript;\n"
        // A document goes on to the site as it comes in, whatever its size.
        "  client_max_body_size 0;\n"
        "  proxy_request_buffering off;\n"
        "  upstream site { server 127.0.0.1:%4; keepalive 16; }\n"
        "  server {\n"
        "    listen 127.0.0.1:%5 ssl http2;\n"
        "    server_name 127.0.0.1 localhost;\n"
        "    ssl_certificate %2/server.pem;\n"
        "    ssl_certificate_key %2/server.key;\n"
        "    ssl_protocols TLSv1.2 TLSv1.3;\n"
        "    location / {\n"
        "      proxy_pass http://site;\n"
        "      proxy_http_version 1.1;\n"
        "      proxy_set_header Connection \"\";\n"
        "      proxy_set_header Host $http_host;\n"
        // The site would compress by itself: nginx's gzip is the one to go through.
        "      proxy_set_header Accept-Encoding \"\";\n"
        "      proxy_read_timeout 600s;\n"
        "      proxy_send_timeout 600s;\n"
        "    }\n"
        "  }\n"
        "}\n")
                             .arg(user, m_dir.path(), temp)
                             .arg(sitePort)
                             .arg(port);
    QFile file(path("nginx.conf"));
    // Truncate, so a configuration from an earlier attempt is replaced whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        m_errorString = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    // Only pending: m_port takes this value once start() sees nginx up.
    m_pendingPort = port;
    return true;
}

bool WebServerFront::start()
{
    // The old pid file and log are removed, so a file left by a failed attempt cannot be taken for
    // this start's.
    QFile::remove(path("nginx.pid"));
    QFile::remove(path("error.log"));
    m_process.setProgram(findTool("nginx"));
    // -e: the log of the start itself, before the configuration names its own.
    m_process.setArguments({"-p", m_dir.path() + QLatin1Char('/'), "-e", path("error.log"), "-c", path("nginx.conf")});
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // Gone with the test even when it crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_errorString = QStringLiteral("nginx did not start: %1").arg(m_process.errorString());
        return false;
    }
    // The master writes its pid once it holds its port.
    QElapsedTimer clock;
    clock.start();
    while (m_process.state() == QProcess::Running && clock.elapsed() < 20000) {
        // The pid must match this process, not merely exist, so a stale or foreign pid never
        // counts. An unreadable file gives 0 and never matches.
        if (readText(path("nginx.pid")).trimmed().toLongLong() == m_process.processId()) {
            m_port = m_pendingPort;
            return true;
        }
        // Waits up to 50 ms, or less if nginx exits; the state check then ends the loop.
        m_process.waitForFinished(50);
    }
    // nginx's own output is joined with the error log below to explain a start that failed.
    const QString output = QString::fromLocal8Bit(m_process.readAll());
    // Still running after 20 seconds without a matching pid: killed, so the next attempt starts
    // with no nginx of this object left.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    m_errorString = QStringLiteral("nginx did not come up:\n%1%2").arg(output, errorLog());
    return false;
}

QList<WebServerFront::Request> WebServerFront::requests() const
{
    QList<Request> requests;
    // Each nonempty line of the access log is one answered request. Lines that do not split into
    // exactly six fields are skipped.
    for (const QString &line : readText(path("access.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() != 6)
            continue;
        Request request;
        request.method = fields.at(0);
        request.target = fields.at(1);
        request.protocol = fields.at(2);
        request.status = fields.at(3).toInt();
        // nginx logs '-' as the gzip ratio when it did not compress the answer.
        request.gzipped = fields.at(4) != QLatin1String("-");
        request.requestLength = fields.at(5).toLongLong();
        requests.append(request);
    }
    return requests;
}

QString WebServerFront::errorLog() const
{
    // Empty until nginx writes the log, and again just after start() removes it.
    return readText(path("error.log"));
}
