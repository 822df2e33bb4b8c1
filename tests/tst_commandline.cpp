// The command line, run as a process of its own: a copy of the program in a
// temporary folder, beside its settings file, against the simulated site.
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/TestFiles.h"
#include "cli/CommandLine.h"
#include "core/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

using SecondAccount::Login;
using SecondAccount::Password;
// Recipient given to --to in every run that is meant to get past the field checks, so those checks
// cannot be what stops it.
const QString Recipient = QStringLiteral("+33 1 23 45 67 89");
// Expected as the second and last of exactly two standard-error lines whenever the arguments are
// refused.
const QString TryHelp = QStringLiteral("Essayez « zirired --help ».");
// Printed forms of four status texts. The first shows that a procedure started, and the last shows
// that it ended in success; failedSendEndsWithItsStatus checks both.
const QStringList SuccessLines{Expected::printed(Expected::Connecting), Expected::printed(Expected::Connected),
                               Expected::printed(Expected::Sent), Expected::printed(Expected::ReportByEmail)};

QString siteAt(int port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Fixed pages served from the test process, for answers nubo-sim never gives:
// the login leads to console.pl, which shows consoleBody.
class FixedSite {
public:
    // Each connection collects bytes in its own buffer until the blank line that ends the headers.
    // It then answers from the request line's path and closes, so no request body is ever read.
    explicit FixedSite(const QByteArray &consoleBody)
    {
        // Port 0 lets the system pick a free port, which port() reads back afterwards.
        m_server.listen(QHostAddress::LocalHost, 0);
        // consoleBody is captured by value, so every connection and its readyRead handler holds
        // its own copy.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, consoleBody] {
            // One newConnection signal may stand for several queued connections, so all of them
            // are taken here.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket deletes itself once either side has closed the connection, whether
                // the client or the disconnectFromHost below.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // Shared so the buffer outlives each readyRead call and keeps growing across reads
                // of the same request.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request, consoleBody] {
                    *request += socket->readAll();
                    // A request can arrive in pieces; until the header terminator is seen, nothing
                    // is answered.
                    if (!request->contains("\r\n\r\n"))
                        return;
                    // The path is the second space-separated word of the request line, e.g. "GET
                    // /console.pl?x HTTP/1.1" gives "/console.pl?x". A line with no space gives an
                    // empty path, which gets the 404.
                    socket->write(answer(request->split(' ').value(1), consoleBody));
                    // Pending written data is sent before the socket closes, and the answer's
                    // Connection: close header tells the client to expect the close.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // Meaningful only after the listen in the constructor; the program's settings point at this
    // port.
    int port() const { return m_server.serverPort(); }

private:
    // Three outcomes, matched by prefix so query strings still match. The login path redirects to
    // /console.pl, the console path gets 200 with consoleBody, and anything else gets a 404.
    static QByteArray answer(const QByteArray &path, const QByteArray &consoleBody)
    {
        if (path.startsWith("/login/login.pl"))
            return "HTTP/1.1 302 Found\r\nLocation: /console.pl\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        const bool console = path.startsWith("/console.pl");
        // Content-Length is computed from the actual body bytes, e.g. 6 for "absent".
        const QByteArray body = console ? consoleBody : QByteArray("absent");
        return QByteArray(console ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
            + "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    }

    // Sockets from nextPendingConnection are children of this server, so they are destroyed
    // together with the FixedSite.
    QTcpServer m_server;
};

#ifdef Q_OS_UNIX
// A pseudo-terminal for a process's standard error.
class Terminal {
public:
    // Any failure in opening, granting or unlocking returns early with m_slave still -1, which
    // isOpen reports.
    Terminal()
    {
        // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        // The slave's path is what a run gets as the target of its standard error.
        m_name = QString::fromLocal8Bit(ptsname(m_master));
        // Held open so that what the program wrote stays readable once it has exited.
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
        // Non-blocking, so written() stops when nothing is left instead of waiting for more
        // output.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    // Only descriptors that were actually opened are closed.
    ~Terminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    // A valid slave implies the master was opened, granted and unlocked too.
    bool isOpen() const { return m_slave >= 0; }
    QString name() const { return m_name; }
    // Drains whatever is buffered now, so a second call returns only bytes written since the
    // first. The loop ends on 0 or on -1 once the non-blocking read finds nothing.
    QByteArray written() const
    {
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        // A terminal's output processing can turn each newline into CR LF; this gives back the
        // program's own newlines for comparison.
        return bytes.replace("\r\n", "\n");
    }

private:
    // -1 means not open, both here and in the destructor's checks.
    int m_master = -1;
    int m_slave = -1;
    // Stays empty when the master could not be set up.
    QString m_name;
};
#endif

} // namespace

// QtTest calls each slot as a test. Each _data slot supplies the rows of the slot with the same
// name. Most tests start a site, build an Installation from settings text and run the program as a
// process. They then check the exit code, standard error, an empty standard output and unchanged
// settings.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void onlyOurFirstOptionsTakeOver_data();
    void onlyOurFirstOptionsTakeOver();
    void sendsTheDocument_data();
    void sendsTheDocument();
    void failedSendEndsWithItsStatus_data();
    void failedSendEndsWithItsStatus();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();
    void usageError_data();
    void usageError();
    void informationOption_data();
    void informationOption();
    void timingLines_data();
    void timingLines();
    // Has no data rows; on systems without pseudo-terminals it is skipped.
    void coloursStatusLinesOnATerminal();
    void toolkitMessagesOnRequest_data();
    void toolkitMessagesOnRequest();
    void rootWithTheSandboxSaysWhy();
};

// Only a recognised option in the first position switches to command-line mode; the same option
// anywhere else, with an attached value, or with one dash leaves the window side in charge.
void TestCommandLine::onlyOurFirstOptionsTakeOver_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("no argument opens the window") << QByteArrayList{} << false;
    QTest::newRow("a document opens the window") << QByteArrayList{"report.pdf"} << false;
    QTest::newRow("--send") << QByteArrayList{"--send", "--to", "1", "a.pdf"} << true;
    QTest::newRow("--help") << QByteArrayList{"--help"} << true;
    QTest::newRow("--version") << QByteArrayList{"--version"} << true;
    QTest::newRow("--journal") << QByteArrayList{"--journal"} << true;
    QTest::newRow("--contacts") << QByteArrayList{"--contacts"} << true;
    QTest::newRow("--contacts --json") << QByteArrayList{"--contacts", "--json"} << true;
    // Windows of their own, opened by the program's window side.
    QTest::newRow("--history opens a window") << QByteArrayList{"--history"} << false;
    QTest::newRow("--address-book opens a window") << QByteArrayList{"--address-book"} << false;
    // --journal is recognised only as the first argument, so here the window opens.
    QTest::newRow("--journal not first opens the window") << QByteArrayList{"--json", "--journal"} << false;
    QTest::newRow("--send not first opens the window") << QByteArrayList{"--to", "1", "--send", "a.pdf"} << false;
    // The "--send=value" form is not the option itself.
    QTest::newRow("--send with a value opens the window") << QByteArrayList{"--send=1"} << false;
    QTest::newRow("single dash opens the window") << QByteArrayList{"-send"} << false;
}

// Builds argv as main receives it: the program name first and a null pointer after the last
// argument, following the C convention that argv[argc] is null.
void TestCommandLine::onlyOurFirstOptionsTakeOver()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, commandLine);
    // The program name is counted in argc, e.g. {"--help"} gives argc 2.
    arguments.prepend("zirired");
    QList<char *> argv;
    // Taken by reference so the pointers refer to the byte arrays in arguments, which outlive the
    // call below.
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    argv.append(nullptr);
    QCOMPARE(isCommandLineInvocation(int(arguments.size()), argv.data()), commandLine);
}

// Options go between --to and the document. storedHideSender is the HideSender value in the
// settings file, with null meaning no such line. masque is the sender flag the site must record.
// The last two flags say whether the document is passed by bare name and whether the run has no
// display.
void TestCommandLine::sendsTheDocument_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("storedHideSender");
    QTest::addColumn<bool>("masque");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("relativePath");
    QTest::addColumn<bool>("withoutDisplay");
    // The option must win over the stored value in both directions; this row and the next cover
    // each.
    QTest::newRow("--hide-sender over a stored 0") << QStringList{"--hide-sender"} << "0" << true << "report.pdf" << false << false;
    QTest::newRow("--show-sender over a stored 1") << QStringList{"--show-sender"} << "1" << false << "report.pdf" << false << false;
    QTest::newRow("caller option from the settings file") << QStringList{} << "0" << false << "report.pdf" << false << false;
    // A null value writes no HideSender line, so the expected hidden caller is the program's
    // default.
    QTest::newRow("caller hidden when nothing says otherwise") << QStringList{} << QString() << true << "report.pdf" << false << false;
    // Passes only the name, so the program must resolve it against its working directory; the
    // characters test that the name is kept as given.
    QTest::newRow("relative path with unusual characters")
        << QStringList{"--show-sender"} << "1" << false << "fax +^%~(){} été.pdf" << true << false;
    // "--" ends the options, so "--fax.pdf" must be taken as the document and not as an unknown
    // option.
    QTest::newRow("document named like an option, after --")
        << QStringList{"--hide-sender", "--"} << "0" << true << "--fax.pdf" << true << false;
    QTest::newRow("no display at all") << QStringList{"--hide-sender"} << "0" << true << "report.pdf" << false << true;
}

void TestCommandLine::sendsTheDocument()
{
    QFETCH(QStringList, options);
    QFETCH(QString, storedHideSender);
    QFETCH(bool, masque);
    QFETCH(QString, fileName);
    QFETCH(bool, relativePath);
    QFETCH(bool, withoutDisplay);
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    // Written by hand: CRLF, a comment, a stored recipient the option overrides.
    QString text = QStringLiteral("; réglages écrits à la main\r\n[Site]\r\nAddress=%1\r\nWaitSeconds=20\r\n\r\n"
                                  "[Connection]\r\nLogin=%2\r\nFax=0999999999\r\n%3\r\n")
                       .arg(site.address(), Login, storedPassword(Password));
    // isNull and not isEmpty: a null value means no line, while an empty one would still write
    // "HideSender=".
    if (!storedHideSender.isNull())
        text += QStringLiteral("HideSender=%1\r\n").arg(storedHideSender);
    // Kept as bytes so the file can be compared byte for byte after the run, CRLF and comment
    // included.
    const QByteArray settings = text.toUtf8();
    Installation installation(settings);
    installation.withoutDisplay = withoutDisplay;
    const QString document = installation.folder() + QLatin1Char('/') + fileName;
    // The returned SHA-256 lets the site's record prove that the uploaded content matches the file
    // byte for byte.
    const QByteArray sha256 = writeRandomDocument(document, 100 * 1024 + 3);

    // --send must come first for command-line mode. The document comes last, after any "--" among
    // the options.
    const Run run = installation.run(QStringList{"--send", "--to", Recipient} + options
                                     + QStringList{relativePath ? fileName : document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 0);
    // Checks that the site recorded exactly the expected new fax with these fields.
    verifyOneNewFax(site, 0, {Login, TestAccount::Recipient, masque, fileName, -1, sha256});
    // verifyOneNewFax reports a failure without returning from this function, so the test stops
    // here itself.
    if (QTest::currentTestFailed())
        return;

    const QStringList lines = run.errLines();
    // Standard error holds the program's lines and nothing else: no toolkit or engine noise.
    QStringList printed;
    // The expected standard error is exactly these lines in this order; any extra line fails the
    // comparison.
    for (const QString &line : Expected::SuccessLines)
        printed.append(Expected::printed(line));
    QCOMPARE(lines, printed);
    // Rejects error lines, timing lines (only --timings prints them), raw status texts still
    // carrying their three-letter tag, and colour escapes, since standard error here is not a
    // terminal.
    for (const QString &line : lines) {
        QVERIFY2(!line.startsWith(QLatin1String("error: ")), qPrintable(line));
        QVERIFY2(!line.startsWith(QLatin1String("zirired-timing:")), qPrintable(line));
        QVERIFY2(!line.startsWith(QLatin1String("cmd")) && !line.startsWith(QLatin1String("inf")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("\x1b[")), qPrintable(line));
    }
    // The password must reach neither stream.
    QVERIFY(!(run.out + run.err).contains(Password));
    QCOMPARE(run.out, QString());

    // The send leaves the installation as it was but for its journal: same settings,
    // no other file added (the journal's companions gone with it), no desktop entry.
    QCOMPARE(installation.settings(), settings);
    QStringList expectedFiles{"home", "zirired", "zirired.ini", "zirired-journal.sqlite", fileName};
    // Hidden entries are listed too, so a leftover dotfile would also fail the comparison.
    QStringList files = QDir(installation.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both lists are sorted so the comparison does not depend on directory order.
    expectedFiles.sort();
    files.sort();
    QCOMPARE(files, expectedFiles);
    // The home folder must have no applications entry.
    QVERIFY(!QFileInfo::exists(installation.homePath() + QStringLiteral("/data/applications")));
}

void TestCommandLine::failedSendEndsWithItsStatus_data()
{
    // "nubo" and "quota" start the simulator, the latter in quota mode. The two console names use
    // a FixedSite, and any other value, such as "down", leaves the settings pointing at the closed
    // port.
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("password");
    QTest::addColumn<double>("waitSeconds");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("document");  // "random", "missing", "empty", or a name of random bytes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expectedLine"); // the start of a line; {dead} is the closed port, {site} the site
    // A bound of 0 leaves that side of the duration unchecked.
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // Quota rows expect exit status 3 and this line.
    const QString quota = Expected::printed(Expected::Quota);
    // The missing-field error shared by every row that fails the field checks with status 2.
    const QString fill = QStringLiteral("error: ") + Expected::FieldsMissing;
    QTest::newRow("quota page") << "quota" << Password << 20.0 << Recipient << "random" << 3 << quota << 0 << 0;
    // The site's refusal page ends the run in about the settle time, not at the limit.
    QTest::newRow("wrong password: ends on the refusal page")
        << "nubo" << "wrong&pass=Zq9" << 30.0 << Recipient << "random" << 1
        << QStringLiteral("error:   ")
               + Expected::SiteSays.arg(Expected::RefusalWords, Expected::RefusalTitle, "{site}/login/login.pl")
        << 0 << 10000;
    // Nothing listens at the settings' address, so the load fails and the run must end well inside
    // 15 seconds.
    QTest::newRow("site down: fails at once")
        << "down" << Password << 30.0 << Recipient << "random" << 1
        << "error:   " + Expected::advised(Expected::SiteUnreachable,
                                           "Impossible de charger la page http://127.0.0.1:{dead}/login/login.pl")
        << 0 << 15000;
    // Login succeeds but the console page has no link, so the procedure cannot find its next
    // element.
    QTest::newRow("element not found after login")
        << "console without links" << Password << 20.0 << Recipient << "random" << 1
        << "error: Erreur lors de l'envoi du fax..." << 0 << 15000;
    // The console's only link leads to the closed port, so a load after login fails.
    QTest::newRow("load failure after login: default report")
        << "console linking to a dead site" << Password << 20.0 << Recipient << "random" << 1
        << "error: " + Expected::advised(Expected::SiteUnreachable, "Impossible de charger la page http://127.0.0.1:{dead}/")
        << 0 << 15000;
    // Status 2 rows: the field checks refuse before any connection, so no duration is checked.
    QTest::newRow("empty recipient") << "nubo" << Password << 20.0 << "" << "random" << 2 << fill << 0 << 0;
    QTest::newRow("recipient of spaces only") << "nubo" << Password << 20.0 << "   " << "random" << 2 << fill << 0 << 0;
    // A null password writes no stored password line, and nothing comes from standard input.
    QTest::newRow("no password anywhere") << "nubo" << QString() << 20.0 << Recipient << "random" << 2 << fill << 0 << 0;
    QTest::newRow("missing document")
        << "nubo" << Password << 20.0 << Recipient << "missing" << 2
        << QStringLiteral("error: ") + Expected::DocumentMissing << 0 << 0;
    QTest::newRow("empty document")
        << "nubo" << Password << 20.0 << Recipient << "empty" << 2
        << QStringLiteral("error: ") + Expected::DocumentEmpty << 0 << 0;
    // A line break in the document's name is refused as a control character.
    QTest::newRow("line break in the document's name")
        << "nubo" << Password << 20.0 << Recipient << "lettre\nsignée.pdf" << 2
        << QStringLiteral("error: ") + Expected::ControlCharacter << 0 << 0;
}

void TestCommandLine::failedSendEndsWithItsStatus()
{
    QFETCH(QString, site);
    QFETCH(QString, password);
    QFETCH(double, waitSeconds);
    QFETCH(QString, to);
    QFETCH(QString, document);
    QFETCH(int, exitCode);
    QFETCH(QString, expectedLine);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    // A port with no listener, used for "down" and as the dead link target.
    const int deadPort = SimServer::closedPort();
    // Optional, so only the chosen kind of site is built, and it lasts until the test ends.
    std::optional<SimServer> sim;
    std::optional<FixedSite> fixed;
    // The default address, kept as is for "down".
    QString address = siteAt(deadPort);
    if (site == QLatin1String("nubo") || site == QLatin1String("quota")) {
        sim.emplace(SecondAccount::siteOptions()
                    + (site == QLatin1String("quota") ? QStringList{"--mode", "quota"} : QStringList{}));
        QVERIFY(sim->isRunning());
        address = sim->address();
    } else if (site == QLatin1String("console without links")) {
        fixed.emplace("<html><body><p>Console</p></body></html>");
        address = siteAt(fixed->port());
    } else if (site == QLatin1String("console linking to a dead site")) {
        fixed.emplace(QStringLiteral("<html><body><a href=\"%1/?sommaire=telephone\">Téléphone</a></body></html>")
                          .arg(siteAt(deadPort)).toUtf8());
        address = siteAt(fixed->port());
    }
    QStringList connection{QStringLiteral("Login=") + Login};
    // isEmpty covers the null password row, which stores no password line.
    if (!password.isEmpty())
        connection.append(storedPassword(password));
    const QByteArray settings = settingsText(address, waitSeconds, connection);
    Installation installation(settings);
    // Any document value other than the three keywords is a file name filled with random bytes.
    const bool named = document != "random" && document != "missing" && document != "empty";
    const QString path = installation.folder() + QLatin1Char('/') + (named ? document : QStringLiteral("doc.pdf"));
    // Opening for writing creates a zero-byte file; the QFile is closed when the temporary is
    // destroyed.
    if (document == "empty")
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    else if (document != "missing")
        writeRandomDocument(path, 2000);

    const Run run = installation.run({"--send", "--to", to, path});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    expectedLine.replace(QStringLiteral("{dead}"), QString::number(deadPort));
    expectedLine.replace(QStringLiteral("{site}"), address);
    const QStringList lines = run.errLines();
    // The expected line may be surrounded by other lines, so any line may match by its prefix.
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(expectedLine); }),
             qPrintable(run.describe()));
    // The report-by-email line marks success, so it must be absent from every failed run.
    QVERIFY2(!lines.contains(SuccessLines.last()), qPrintable(run.describe()));
    if (exitCode == 2)  // the field checks stop the procedure before anything starts
        QVERIFY2(!lines.contains(SuccessLines.first()), qPrintable(run.describe()));
    if (minMs > 0)
        QVERIFY2(run.ms >= minMs, qPrintable(QString::number(run.ms)));
    if (maxMs > 0)
        QVERIFY2(run.ms < maxMs, qPrintable(QString::number(run.ms)));
    qInfo("the run took %lld ms", run.ms);
    // The simulator must have recorded no fax.
    if (sim)
        QVERIFY(sim->records().isEmpty());
    if (!password.isEmpty()) {
        // Also checks the percent-encoded password, the form it would take in a login address.
        QVERIFY2(!(run.out + run.err).contains(password), "the password reached an output");
        QVERIFY2(!(run.out + run.err).contains(QString::fromLatin1(QUrl::toPercentEncoding(password))),
                 "the login address reached an output");
    }
    QCOMPARE(run.out, QString());
    // A failed run must leave the settings file byte for byte as it was.
    QCOMPARE(installation.settings(), settings);
}

// Rows differ only in line ending and trailing lines; in each, only the first line without its LF
// or CRLF must be taken as the password.
void TestCommandLine::passwordFromStandardInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("LF ending") << QByteArray("Zq9 st&din=é\n");
    QTest::newRow("CRLF ending") << QByteArray("Zq9 st&din=é\r\n");
    QTest::newRow("no line ending") << QByteArray("Zq9 st&din=é");
    QTest::newRow("only the first line") << QByteArray("Zq9 st&din=é\nsecond line\n");
}

void TestCommandLine::passwordFromStandardInput()
{
    QFETCH(QByteArray, input);
    const QString password = QStringLiteral("Zq9 st&din=é");
    const QString login = QStringLiteral("9876543210");
    // The site accepts only this login and password, so the send succeeds only if both options
    // were used.
    SimServer site({"--login", login, "--password", password});
    QVERIFY(site.isRunning());
    // The stored login and password are wrong: the options must win.
    const QByteArray settings = settingsText(site.address(), 20, {"Login=" + Login, storedPassword("stored-wrong")});
    Installation installation(settings);
    const QString document = installation.newDocument(3000);

    // The input bytes are given to the program's standard input.
    const Run run = installation.run({"--send", "--login", login, "--password-stdin", "--to", Recipient, document}, input);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QList<QJsonObject> records = site.records();
    // Exactly one record, carrying the option's login and not the stored one.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first()["login"].toString(), login);
    QVERIFY2(!(run.out + run.err).contains(password), "the password reached an output");
    QCOMPARE(installation.settings(), settings);
}

void TestCommandLine::usageError_data()
{
    // Every problem of the arguments is a row of tst_commandlineunits; these few say
    // that the program itself prints it, then the way to help, and stops there.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    const QString pdf = QStringLiteral("doc.pdf");
    // Each row's argument list would send a fax if it were accepted.
    QTest::newRow("--password with a value") << QStringList{"--send", "--to", Recipient, "--password", Password, pdf}
                                             << "zirired: le mot de passe n'est pas accepté en argument";
    // The option's value after "=" is the password; it must not appear in the error.
    QTest::newRow("unknown option, its value not echoed")
        << QStringList{"--send", "--pass=" + Password, "--to", Recipient, pdf} << "zirired: option inconnue : --pass";
    QTest::newRow("--password-stdin with the document from standard input")
        << QStringList{"--send", "--to", Recipient, "--password-stdin", "-"}
        << "zirired: --password-stdin et le document « - » liraient tous deux l'entrée standard";
    QTest::newRow("--send with --journal") << QStringList{"--journal", "--send", "--to", Recipient, pdf}
                                           << "zirired: --send et --journal s'excluent";
    QTest::newRow("--limit 0") << QStringList{"--journal", "--limit", "0"}
                               << "zirired: --limit attend un nombre entier supérieur à zéro";
    QTest::newRow("--contacts with --send") << QStringList{"--contacts", "--send", "--to", Recipient, pdf}
                                            << "zirired: --send et --contacts s'excluent";
    QTest::newRow("--from-print-queue without --send")
        << QStringList{"--journal", "--from-print-queue"}
        << "zirired: l'option --from-print-queue ne s'emploie pas avec --journal";
}

void TestCommandLine::usageError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    // A working installation: an argument wrongly accepted would send the fax.
    SimServer site;
    QVERIFY(site.isRunning());
    // A complete account, so a wrongly accepted argument list would succeed against the site.
    const QByteArray settings = accountSettingsText(site.address(), 20, Login, TestAccount::Password);
    Installation installation(settings);
    // A document exists in the folder, so the run could really proceed if the arguments were
    // accepted.
    installation.newDocument(100);

    const Run run = installation.run(arguments);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = run.errLines();
    // Exactly the problem line and the help hint.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().startsWith(problem), qPrintable(lines.first()));
    QCOMPARE(lines.last(), TryHelp);
    QVERIFY2(!run.err.contains(Password), "an argument value was echoed");
    QCOMPARE(run.out, QString());
    QVERIFY(site.records().isEmpty());
    QCOMPARE(installation.settings(), settings);
    // No journal file means the run never started a send.
    QVERIFY2(!QFileInfo::exists(installation.journalPath()), "a run was started");
}

void TestCommandLine::informationOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expectedTexts");
    // Every option the parser takes is named, and every exit status said.
    const QStringList help{"--send", "--to", "--hide-sender", "--show-sender", "--login",
                           "--password-stdin", "--name", "--timings", "--verbose", "--journal",
                           "--limit", "--json", "--contacts", "--history", "--address-book", "--help", "--version",
                           "--cover", "--no-cover", "--subject", "--message", "--message-file", "--preview",
                           "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  130  ", "\n  143  "};
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("--help after --send") << QStringList{"--send", "--help"} << help;
    // ZIRIRED_VERSION is joined to the literal at compile time.
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{QStringLiteral("zirired " ZIRIRED_VERSION)};
}

void TestCommandLine::informationOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expectedTexts);
    // No site listens at this address; information options must succeed without one.
    Installation installation(settingsText(siteAt(SimServer::closedPort()), 20));

    const Run run = installation.run(arguments);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 0);
    for (const QString &expected : expectedTexts)
        QVERIFY2(run.out.contains(expected), qPrintable(expected + QStringLiteral("\nnot in:\n") + run.out));
    if (arguments.contains("--help")) {  // the files this very program uses
        QVERIFY2(run.out.contains(QStringLiteral("Fichier de réglages de ce programme : ") + installation.settingsPath()),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("Journal des envois : ") + installation.journalPath()),
                 qPrintable(run.out));
    }
    // Information goes to standard output only.
    QCOMPARE(run.err, QString());
}

void TestCommandLine::timingLines_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("sent") << Recipient << 0;
    // An empty recipient stops the run at the field checks with status 2.
    QTest::newRow("field check failed") << QString() << 2;
}

void TestCommandLine::timingLines()
{
    QFETCH(QString, to);
    QFETCH(int, exitCode);
    SimServer site;
    QVERIFY(site.isRunning());
    Installation installation(accountSettingsText(site.address(), 20, Login, TestAccount::Password));
    const QString document = installation.newDocument(1000);

    const Run run = installation.run({"--send", "--timings", "--to", to, document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    // Captures the milliseconds and the event text of each timing line.
    static const QRegularExpression timing(QStringLiteral("^zirired-timing: (\\d+) (.+)$"));
    QStringList events;
    QStringList statusTexts;
    qint64 previousMs = 0;
    for (const QString &line : run.errLines()) {
        const QRegularExpressionMatch match = timing.match(line);
        // A line that does not fit the pattern must not mention timing at all, which catches
        // malformed timing lines.
        if (!match.hasMatch()) {
            QVERIFY2(!line.contains(QLatin1String("zirired-timing")), qPrintable(line));
            continue;
        }
        const qint64 ms = match.captured(1).toLongLong();
        // Times never go backwards from one timing line to the next.
        QVERIFY2(ms >= previousMs, qPrintable(line));
        // Counted from the process start: never beyond what the test saw, give or take a clock tick.
        QVERIFY2(ms <= run.ms + 50, qPrintable(QStringLiteral("%1 after %2 ms").arg(line).arg(run.ms)));
        previousMs = ms;
        const QString event = match.captured(2);
        events.append(event);
        if (event.startsWith(QLatin1String("status ")))
            statusTexts.append(event.mid(7 + 3));
    }
    // At least the three startup events and the final one.
    QVERIFY2(events.size() >= 4, qPrintable(run.describe()));
    QCOMPARE(events.mid(0, 3), (QStringList{"app-ready", "window-created", "window-shown"}));
    // The last event carries the run's exit status.
    QCOMPARE(events.last(), QStringLiteral("finished %1").arg(exitCode));
    if (exitCode == 0) {
        QCOMPARE(events.at(3), QStringLiteral("status cmdConnexion au site Nubo..."));
        // From the end, the events must read: the report status, the journal's cost, then
        // "finished".
        QCOMPARE(events.at(events.size() - 3), QStringLiteral("status ") + Expected::ReportByEmail);
        // Then what the journal took of the send, in microseconds: waited for, and in all.
        static const QRegularExpression journalCost(QStringLiteral("^journal-us \\d+ \\d+$"));
        QVERIFY2(journalCost.match(events.at(events.size() - 2)).hasMatch(), qPrintable(events.at(events.size() - 2)));
        // Every status line printed has its event, in the same order.
        QStringList printed;
        // Keeps only the printed lines that match a status text, to compare their order with the
        // events.
        for (const QString &line : run.errLines()) {
            if (statusTexts.contains(line))
                printed.append(line);
        }
        QCOMPARE(printed, statusTexts);
    } else {
        // Only the three startup events and "finished" occur.
        QCOMPARE(events.size(), 4);  // no status line before the check
    }
}

void TestCommandLine::coloursStatusLinesOnATerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a pseudo-terminal");
#else
    Terminal terminal;
    QVERIFY(terminal.isOpen());
    // The closed port makes the run fail at connection with status 1, so both status and error
    // lines are printed.
    const int port = SimServer::closedPort();
    Installation installation(accountSettingsText(siteAt(port), 30, Login, TestAccount::Password));
    const QString document = installation.newDocument(100);

    // Standard error goes to the pseudo-terminal, so the program sees a terminal.
    const Run run = installation.run({"--send", "--to", Recipient, document}, {}, terminal.name());

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 1);
    // Read after the process has ended; the held-open slave keeps the output available.
    const QString written = QString::fromUtf8(terminal.written());
    // ANSI colour codes: 32 is green for status lines, 31 is red for error lines, and 0 resets.
    QVERIFY2(written.contains(QStringLiteral("\x1b[32mConnexion au site Nubo...\x1b[0m\n")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("\x1b[31mL'erreur suivante s'est produite lors de la connexion :\x1b[0m\n")),
             qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("\x1b[31m  ") + Expected::SiteUnreachable
                              + QStringLiteral(" Impossible de charger la page ")),
             qPrintable(written));
    // On a terminal, error lines are marked by colour and not by the "error: " prefix.
    QVERIFY2(!written.contains(QLatin1String("error: ")), qPrintable(written));
#endif
}

void TestCommandLine::toolkitMessagesOnRequest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("loggingRules");
    // The toolkit's messages come back either with --verbose or when the environment sets logging
    // rules.
    QTest::newRow("--verbose") << QStringList{"--verbose"} << QByteArray();
    QTest::newRow("QT_LOGGING_RULES") << QStringList{} << QByteArray("*.debug=false");
}

void TestCommandLine::toolkitMessagesOnRequest()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, loggingRules);
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    // No stored password; the password arrives on standard input.
    Installation installation(settingsText(site.address(), 20, {QStringLiteral("Login=") + Login}));
    const QString document = installation.newDocument(2000);
    // isNull tells an unset variable from one set to an empty value, so the restore puts back the
    // exact prior state.
    const QByteArray savedRules = qgetenv("QT_LOGGING_RULES");
    // Runs on every exit from the test, including a failed QVERIFY's early return.
    const auto restore = qScopeGuard([&] {
        if (savedRules.isNull())
            qunsetenv("QT_LOGGING_RULES");
        else
            qputenv("QT_LOGGING_RULES", savedRules);
    });
    // A null value leaves the environment as the test found it.
    if (!loggingRules.isNull())
        qputenv("QT_LOGGING_RULES", loggingRules);

    const Run run = installation.run(QStringList{"--send", "--to", Recipient, "--password-stdin"} + options
                                         + QStringList{document},
                                     (Password + "\n").toUtf8());

    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    // The toolkit's and the engine's lines are back (here at least the engine's word
    // on its sandbox, turned off for the tests), among the program's own, in order.
    const QStringList lines = run.errLines();
    // More lines than the program's own prove that other messages were let through.
    QVERIFY2(lines.size() > Expected::SuccessLines.size(), qPrintable(run.describe()));
    // Starting at -1, a missing line (indexOf gives -1) fails the comparison, as does one out of
    // order.
    qsizetype previous = -1;
    for (const QString &expected : Expected::SuccessLines) {
        const qsizetype at = lines.indexOf(Expected::printed(expected));
        QVERIFY2(at > previous, qPrintable(run.describe()));
        previous = at;
    }
}

void TestCommandLine::rootWithTheSandboxSaysWhy()
{
#ifdef Q_OS_UNIX
    // Only the effective root user is concerned; any other user skips the test.
    if (::geteuid() != 0)
        QSKIP("the engine's sandbox runs for any other user");
#else
    QSKIP("the sandbox does not depend on the user on this system");
#endif
    // Left to itself, the engine ends the process with status 1 and no word.
    SimServer site;
    QVERIFY(site.isRunning());
    Installation installation(settingsText(site.address(), 20, {QStringLiteral("Login=") + Login}));
    // The engine's sandbox is left on for this run, unlike in the other tests.
    installation.sandboxOff = false;
    const QString document = installation.newDocument(1000);
    const Run run = installation.run({"--send", "--to", Recipient, "--password-stdin", document},
                                     Password.toUtf8() + "\n");
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));
    // The run must explain itself in exactly one line.
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("error: Le navigateur intégré de Zirired ne fonctionne pas sous le "
                                               "compte root")),
             qPrintable(run.err));
    // Nothing is sent when the engine cannot start.
    QVERIFY(site.records().isEmpty());
}

// Generates main, which runs every slot above in declared order.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
