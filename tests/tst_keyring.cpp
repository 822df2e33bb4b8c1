// The password in the desktop's keyring: a real Secret Service (gnome-keyring-daemon
// on the suite's own D-Bus session, which dbus-run-session starts around the suite,
// see tests/CMakeLists.txt), read back with secret-tool as another program would.
// Where none answers, the settings file keeps the password as it always has.
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "core/Settings.h"
#include "keyring/PasswordKeeper.h"
#include "keyring/PasswordStore.h"
#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
const QString Login = SecondAccount::Login;
const QString Password = SecondAccount::Password;

// The keyring's entry for login as secret-tool finds it by QtKeychain's attributes:
// the bytes it holds, nothing when there is none.
std::optional<QByteArray> lookUp(const QString &login)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Zirired"), QStringLiteral("user"),
                login});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// The name the keyring's own manager shows for the entry of login (secret-tool's
// "label = …" line), empty when there is none.
QString labelOf(const QString &login)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("server"),
                                               QStringLiteral("Zirired"), QStringLiteral("user"), login});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return QString();
    // The attributes and the label come on standard output, or standard error in some
    // versions of the tool.
    const QString text = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("label = ")))
            return line.mid(8);
    }
    return QString();
}

// Stores bytes as the entry of login, as QtKeychain would have (its schema's
// attributes), but with whatever bytes another program may put there.
bool storeRaw(const QString &login, const QByteArray &bytes)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=autre programme"), QStringLiteral("xdg:schema"),
                QStringLiteral("org.qt.keychain"), QStringLiteral("server"), QStringLiteral("Zirired"),
                QStringLiteral("user"), login, QStringLiteral("type"), QStringLiteral("plaintext")});
    tool.write(bytes);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// What a file of [Connection] holds of the password: its line, if any.
bool hasPasswordLine(const QString &settingsFile)
{
    return readAll(settingsFile).contains("Password");
}

} // namespace

class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // In this process, whose keyring calls keep talking to the one keyring daemon
    // of the suite: those that need it first, those without it last.
    void storeHoldsThePasswordAlone();
    void entryThatIsNoPassword_data();
    void entryThatIsNoPassword();
    void newFileGetsNoPasswordLine();
    void windowMovesTheFilePassword();
    void emptiedFieldForgetsTheEntry();

    // The program, a process of its own each time.
    void sendUsesTheKeyring();
    void sendMovesTheFilePassword();
    void sendWithoutKeyring();
    void sendWithKeyringThatNeverAnswers();
    void standardInputComesFirst();
    void forgetPassword();
    void printQueueSend_data();
    void printQueueSend();
    void userSessionBus_data();
    void userSessionBus();

    void windowWithoutKeyring();
    void windowsFileWithoutKeyring();

private:
    void startKeyring();
    void stopKeyring();
    // A copy of the program whose settings file points at site.
    std::unique_ptr<Installation> installationFor(const SimServer &site, const QStringList &connection);

    QTemporaryDir m_keyringHome;
    std::unique_ptr<QProcess> m_keyring;
    QString m_busAddress;
};

void TestKeyring::initTestCase()
{
    m_busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QVERIFY2(!m_busAddress.isEmpty() && QDBusConnection::sessionBus().isConnected(),
             "run under dbus-run-session (ctest does)");
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SecretsName));
    startKeyring();
}

void TestKeyring::cleanup()
{
    // The next case finds the keyring running and without the login's entry.
    if (!m_keyring)
        startKeyring();
    QProcess::execute(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("server"),
                                                     QStringLiteral("Zirired"), QStringLiteral("user"), Login});
    QCOMPARE(lookUp(Login), std::nullopt);
}

void TestKeyring::cleanupTestCase()
{
    stopKeyring();
}

void TestKeyring::startKeyring()
{
    // A keyring of this case's own, its login keyring made and unlocked with the
    // password on standard input.
    QVERIFY(m_keyringHome.isValid());
    const QString home = m_keyringHome.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/runtime")));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_keyring = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    m_keyring->setProcessEnvironment(environment);
    m_keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring->waitForStarted());
    m_keyring->write("mot de passe du trousseau\n");
    m_keyring->closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(SecretsName), 20000);
}

void TestKeyring::stopKeyring()
{
    if (!m_keyring)
        return;
    m_keyring->terminate();
    if (!m_keyring->waitForFinished(10000))
        m_keyring->kill();
    m_keyring->waitForFinished();
    m_keyring.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SecretsName), 10000);
}

std::unique_ptr<Installation> TestKeyring::installationFor(const SimServer &site, const QStringList &connection)
{
    return std::make_unique<Installation>(settingsText(site.address(), 20, connection));
}

void TestKeyring::storeHoldsThePasswordAlone()
{
    const PasswordStore store;
    QCOMPARE(int(store.read(Login).answer), int(PasswordStore::Answer::NoEntry));
    QCOMPARE(int(store.write(Login, QStringLiteral("pässwörd &=#")).answer), int(PasswordStore::Answer::Done));
    // Another program reads the password, and nothing else, in the entry.
    QCOMPARE(lookUp(Login), std::optional<QByteArray>(QStringLiteral("pässwörd &=#").toUtf8()));
    // Named so that its owner knows it in the keyring's own manager.
    QCOMPARE(labelOf(Login), QStringLiteral("Zirired — Nubo %1").arg(Login));
    const PasswordStore::Result read = store.read(Login);
    QCOMPARE(int(read.answer), int(PasswordStore::Answer::Done));
    QCOMPARE(read.password, QStringLiteral("pässwörd &=#"));
    QCOMPARE(int(store.remove(Login).answer), int(PasswordStore::Answer::Done));
    QCOMPARE(lookUp(Login), std::nullopt);
    QCOMPARE(int(store.read(Login).answer), int(PasswordStore::Answer::NoEntry));
}

void TestKeyring::entryThatIsNoPassword_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9\xff");
    QTest::newRow("empty") << QByteArray();
}

void TestKeyring::entryThatIsNoPassword()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(storeRaw(Login, bytes));
    QCOMPARE(lookUp(Login), std::optional<QByteArray>(bytes));
    QCOMPARE(int(PasswordStore().read(Login).answer), int(PasswordStore::Answer::NoEntry));

    // The window asks for it, as for an empty field, and sends nothing.
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    writeAll(window.settingsPath(), settingsText(site.address(), 20, {QStringLiteral("Login=") + Login}));
    window.reopen();
    QCOMPARE(window.edit("passwordEdit")->text(), QString());
    window.edit("faxEdit")->setText(TestAccount::Recipient);
    window.edit("documentEdit")->setText(window.folder() + QStringLiteral("/doc.pdf"));
    writeRandomDocument(window.folder() + QStringLiteral("/doc.pdf"), 1000);
    window.form->send();
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages.first().startsWith(Expected::FieldsMissing), qPrintable(window.messages.first()));
    QVERIFY(site.records().isEmpty());
}

void TestKeyring::newFileGetsNoPasswordLine()
{
    WindowFixture window;
    QVERIFY(!QFileInfo::exists(window.settingsPath()));
    window.edit("loginEdit")->setText(Login);
    window.edit("passwordEdit")->setText(Password);
    window.form->saveSettings();
    QVERIFY(QFileInfo::exists(window.settingsPath()));
    QVERIFY2(!hasPasswordLine(window.settingsPath()), readAll(window.settingsPath()).constData());
    QCOMPARE(lookUp(Login), std::optional<QByteArray>(Password.toUtf8()));
    // A save with the same password writes nothing more to the keyring, and none of it reaches the log.
    window.form->saveSettings();
    for (const QString &line : window.logLines())
        QVERIFY2(!line.contains(Password), qPrintable(line));

    // The next start takes it from the keyring.
    window.reopen();
    QCOMPARE(window.edit("passwordEdit")->text(), Password);
    QCOMPARE(window.edit("loginEdit")->text(), Login);
}

void TestKeyring::windowMovesTheFilePassword()
{
    WindowFixture window;
    writeAll(window.settingsPath(), accountSettingsText(QStringLiteral("http://127.0.0.1:9"), 20, Login, Password));
    QVERIFY(hasPasswordLine(window.settingsPath()));
    window.reopen();
    QCOMPARE(window.edit("passwordEdit")->text(), Password);
    // Moved at the start, without waiting for a save, with one line saying so.
    QVERIFY2(!hasPasswordLine(window.settingsPath()), readAll(window.settingsPath()).constData());
    QVERIFY(readAll(window.settingsPath()).contains("Login=" + Login.toUtf8()));
    QCOMPARE(lookUp(Login), std::optional<QByteArray>(Password.toUtf8()));
    QCOMPARE(window.logLines(), QStringList{QStringLiteral("inf") + PasswordPlaceText::MovedToKeyring});
    window.reopen();
    QCOMPARE(window.edit("passwordEdit")->text(), Password);
    QCOMPARE(window.logLines(), QStringList());
}

void TestKeyring::windowWithoutKeyring()
{
    stopKeyring();
    WindowFixture window;
    const QByteArray text = accountSettingsText(QStringLiteral("http://127.0.0.1:9"), 20, Login, Password);
    writeAll(window.settingsPath(), text);
    QVERIFY(QFile::setPermissions(window.settingsPath(), QFile::ReadOwner | QFile::WriteOwner));
    QElapsedTimer clock;
    clock.start();
    window.reopen();
    QVERIFY2(clock.elapsed() < PasswordStore::DefaultWaitMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(window.edit("passwordEdit")->text(), Password);
    QCOMPARE(readAll(window.settingsPath()), text);
    // Said once, at the start; the saves after it keep the password in the file as always.
    QCOMPARE(window.logLines(), QStringList{QStringLiteral("inf") + PasswordPlaceText::StaysInFile});
    window.edit("passwordEdit")->setText(QStringLiteral("nouveau"));
    window.form->saveSettings();
    window.form->saveSettings();
    QVERIFY(readAll(window.settingsPath()).contains("Password=" + scramblePassword(QStringLiteral("nouveau")).toUtf8()));
    QCOMPARE(window.logLines(), QStringList{QStringLiteral("inf") + PasswordPlaceText::StaysInFile});
}

void TestKeyring::windowsFileWithoutKeyring()
{
    // Written by the Windows version: Windows-1252, CRLF, the password scrambled.
    stopKeyring();
    WindowFixture window;
    const QByteArray text = "[Connection]\r\nLogin=" + Login.toLatin1() + "\r\nFax=01 47 20 00 01\r\nPassword="
        + scramblePassword(QStringLiteral("pässwörd")).toLatin1() + "\r\nHideSender=1\r\n";
    writeAll(window.settingsPath(), text);
    window.reopen();
    QCOMPARE(window.edit("passwordEdit")->text(), QStringLiteral("pässwörd"));
    QCOMPARE(readAll(window.settingsPath()), text);
}

void TestKeyring::emptiedFieldForgetsTheEntry()
{
    QVERIFY(PasswordStore().write(Login, Password).answer == PasswordStore::Answer::Done);
    WindowFixture window;
    writeAll(window.settingsPath(), settingsText(QStringLiteral("http://127.0.0.1:9"), 20, {QStringLiteral("Login=") + Login}));
    window.reopen();
    QCOMPARE(window.edit("passwordEdit")->text(), Password);
    window.edit("passwordEdit")->clear();
    window.form->saveSettings();
    QCOMPARE(lookUp(Login), std::nullopt);
    QVERIFY(!hasPasswordLine(window.settingsPath()));
}

void TestKeyring::sendUsesTheKeyring()
{
    // The site takes only the keyring's password: the file holds none.
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    QVERIFY(storeRaw(Login, Password.toUtf8()));
    const auto installation = installationFor(site, {QStringLiteral("Login=") + Login});
    const QByteArray settings = installation->settings();
    const QString document = installation->newDocument(20000);
    const Run run = installation->run({"--send", "--to", TestAccount::Recipient, document});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    verifyOneNewFax(site, 0, {Login, TestAccount::Recipient, std::nullopt, QStringLiteral("doc.pdf"), 20000, {}});
    QCOMPARE(installation->settings(), settings);
    QVERIFY(!run.err.contains(Password));
}

void TestKeyring::sendMovesTheFilePassword()
{
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    const auto installation = installationFor(site, {QStringLiteral("Login=") + Login, storedPassword(Password)});
    const QString document = installation->newDocument(1000);
    const Run run = installation->run({"--send", "--to", TestAccount::Recipient, document});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(site.records().size(), 1);
    QCOMPARE(run.errLines().first(), Expected::printed(QStringLiteral("inf") + PasswordPlaceText::MovedToKeyring));
    QVERIFY2(!installation->settings().contains("Password"), installation->settings().constData());
    QCOMPARE(lookUp(Login), std::optional<QByteArray>(Password.toUtf8()));

    // The next send takes it from the keyring, and says nothing of it.
    const Run again = installation->run({"--send", "--to", TestAccount::Recipient, document});
    QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.describe()));
    QStringList printed;
    for (const QString &line : Expected::SuccessLines)
        printed.append(Expected::printed(line));
    QCOMPARE(again.errLines(), printed);
}

void TestKeyring::sendWithoutKeyring()
{
    // No keyring on the bus: the file's password, the file untouched, standard error as always.
    stopKeyring();
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    const auto installation = installationFor(site, {QStringLiteral("Login=") + Login, storedPassword(Password)});
    const QByteArray settings = installation->settings();
    const QString document = installation->newDocument(1000);
    for (const QString &address : {m_busAddress, QStringLiteral("unix:path=/nonexistent/bus")}) {
        installation->extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        const Run run = installation->run({"--send", "--to", TestAccount::Recipient, document});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY2(run.ms < 30000, qPrintable(QString::number(run.ms)));
        QStringList printed;
        for (const QString &line : Expected::SuccessLines)
            printed.append(Expected::printed(line));
        QCOMPARE(run.errLines(), printed);
        QCOMPARE(installation->settings(), settings);
    }
    QCOMPARE(site.records().size(), 2);
}

void TestKeyring::sendWithKeyringThatNeverAnswers()
{
    // A bus address where something listens and never says a word: the send goes on
    // with the file's password once the bound has passed.
    QTemporaryDir folder;
    QLocalServer silent;
    QVERIFY(silent.listen(folder.filePath(QStringLiteral("bus"))));
    QList<QLocalSocket *> held;
    connect(&silent, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    const auto installation = installationFor(site, {QStringLiteral("Login=") + Login, storedPassword(Password)});
    const QByteArray settings = installation->settings();
    installation->extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                          QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus")));
    const QString document = installation->newDocument(1000);
    auto running = installation->start({"--send", "--to", TestAccount::Recipient, document});
    // The test's loop serves the silent socket meanwhile.
    const QString said = PasswordPlaceText::keyringSilent(PasswordStore::DefaultWaitMs / 1000);
    QVERIFY(running->waitForError(said, 20000));
    const Run run = running->finish();
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(!held.isEmpty());
    QCOMPARE(run.errLines().first(), Expected::printed(QStringLiteral("inf") + said));
    QVERIFY2(run.ms >= PasswordStore::DefaultWaitMs, qPrintable(QString::number(run.ms)));
    QCOMPARE(site.records().size(), 1);
    QCOMPARE(installation->settings(), settings);
    qDeleteAll(held);
}

void TestKeyring::standardInputComesFirst()
{
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    QVERIFY(storeRaw(Login, "wrong"));
    const auto installation = installationFor(site, {QStringLiteral("Login=") + Login, storedPassword(QStringLiteral("wrong too"))});
    const QString document = installation->newDocument(1000);
    const Run run = installation->run({"--send", "--to", TestAccount::Recipient, "--password-stdin", document},
                                      (Password + QStringLiteral("\n")).toUtf8());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(site.records().size(), 1);
    // Neither moved nor changed.
    QCOMPARE(lookUp(Login), std::optional<QByteArray>("wrong"));
    QVERIFY(installation->settings().contains(storedPassword(QStringLiteral("wrong too")).toUtf8()));
}

void TestKeyring::forgetPassword()
{
    QVERIFY(storeRaw(Login, Password.toUtf8()));
    Installation installation(settingsText(QStringLiteral("http://127.0.0.1:9"), 20,
                                           {QStringLiteral("Login=") + Login, storedPassword(Password)}));
    const Run run = installation.run({"--forget-password"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(lookUp(Login), std::nullopt);
    QVERIFY(!installation.settings().contains("Password"));
    QVERIFY(installation.settings().contains("Login=" + Login.toUtf8()));
    const QString shown = QDir::toNativeSeparators(installation.settingsPath());
    QCOMPARE(run.outLines(),
             (QStringList{QStringLiteral("Le trousseau du bureau ne garde plus de mot de passe pour %1.").arg(Login),
                          QStringLiteral("Mot de passe retiré du fichier de réglages %1.").arg(shown)}));

    // Again, and without a keyring: nothing to remove, said so.
    stopKeyring();
    const Run again = installation.run({"--forget-password", "--login", Login});
    QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.describe()));
    QCOMPARE(again.outLines(),
             (QStringList{QStringLiteral("Aucun trousseau du bureau ne répond : rien à y retirer."),
                          QStringLiteral("Le fichier de réglages %1 ne contient pas de mot de passe.").arg(shown)}));
}

void TestKeyring::printQueueSend_data()
{
    QTest::addColumn<bool>("userBus");
    QTest::newRow("the user's bus: the keyring's password") << true;
    QTest::newRow("no bus of the user's: the file's password") << false;
}

void TestKeyring::printQueueSend()
{
    // As the print queue's backend starts the send: its arguments, the document on
    // standard input, an environment of its own without the session's bus.
    QFETCH(bool, userBus);
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    // Each place holds a password; only the one the send should take is right.
    QVERIFY(storeRaw(Login, userBus ? Password.toUtf8() : QByteArray("wrong")));
    const auto installation = installationFor(
        site, {QStringLiteral("Login=") + Login, storedPassword(userBus ? QStringLiteral("wrong") : Password)});
    QTemporaryDir noBus;
    // The bus of this suite is at <runtime>/bus, as a session's is at /run/user/UID/bus.
    const QString runtime = userBus ? QFileInfo(m_busAddress.section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0)).absolutePath()
                                    : noBus.path();
    QProcess send;
    QProcessEnvironment environment;
    for (const char *name : {"HOME", "PATH"})
        environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    // The sanitized build's own settings, which no backend gives but its run needs.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    send.setProcessEnvironment(environment);
    send.setWorkingDirectory(installation->folder());
    send.start(installation->folder() + QStringLiteral("/zirired"),
               {"--send", "--from-print-queue", "--to=" + TestAccount::Recipient, "--name=lettre.pdf", "--", "-"});
    QVERIFY(send.waitForStarted());
    QByteArray document(5000, 'x');
    document.prepend("%PDF-1.4\n");
    send.write(document);
    send.closeWriteChannel();
    QVERIFY(send.waitForFinished(120000));
    const QString err = QString::fromUtf8(send.readAllStandardError());
    QVERIFY2(send.exitCode() == 0, qPrintable(err));
    QCOMPARE(site.records().size(), 1);
    QVERIFY(!err.contains(Password));
}

void TestKeyring::userSessionBus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("found");
    QTest::newRow("a socket of the user's") << QStringLiteral("socket") << true;
    QTest::newRow("nothing") << QStringLiteral("none") << false;
    QTest::newRow("a plain file") << QStringLiteral("file") << false;
    QTest::newRow("a link to a socket") << QStringLiteral("link") << false;
    QTest::newRow("in a folder others may write") << QStringLiteral("open folder") << false;
    QTest::newRow("another user's socket") << QStringLiteral("other owner") << false;
}

void TestKeyring::userSessionBus()
{
    QFETCH(QString, kind);
    QFETCH(bool, found);
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    const QString bus = runtime.filePath(QStringLiteral("bus"));
    QLocalServer server;
    if (kind == QLatin1String("socket") || kind == QLatin1String("open folder") || kind == QLatin1String("other owner"))
        QVERIFY(server.listen(bus));
    else if (kind == QLatin1String("file"))
        writeAll(bus, "");
    else if (kind == QLatin1String("link")) {
        QVERIFY(server.listen(elsewhere.filePath(QStringLiteral("bus"))));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("bus")), bus));
    }
    if (kind == QLatin1String("open folder"))
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::WriteOther | QFile::ExeOther | QFile::ReadOther));
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("other owner")) {
        if (::geteuid() != 0)
            QSKIP("only root gives a file away");
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QCOMPARE(::lchown(bus.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
#endif
    const QString address = userSessionBusAddress(runtime.path());
    QCOMPARE(address, found ? QStringLiteral("unix:path=") + bus : QString());
}

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
