// The window remembers its fields, registers with the desktop and takes the
// document argument at start-up.
#include "SimServer.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFileInfo>


namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Leaves a text field the way a user does: the focus moves to another control.
void leave(WindowFixture &window, const char *field)
{
    // Focus moves only inside the active window.
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    window.edit(field)->setFocus(Qt::TabFocusReason);
    window.edit("EditPDF")->setFocus(Qt::TabFocusReason);
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldsComeBackAndSend();
    void handWrittenFileLoadedAndKept();
    void hideSenderLoaded_data();
    void hideSenderLoaded();
    void documentPathIsNotSaved();
    void failedSaveIsReportedAndKeepsTheFile();
    void documentArgument_data();
    void documentArgument();
    void desktopEntryWrittenAtStart();
    void unwritableApplicationsFolderLeavesStartUpGoing();

private:
    QTemporaryDir m_home;
};

void TestSettingsWindow::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestSettingsWindow::fieldsComeBackAndSend()
{
    SimServer site({"--password", "mot de passe é&="});
    QVERIFY(site.isRunning());
    const QString document = m_home.filePath("saved.pdf");
    writeAll(document, "%PDF-1.4 saved fields\n");
    QString settings;
    {
        WindowFixture first(site.address());
        first.form->show();
        settings = first.settingsPath();
        first.edit("EditLogin")->setText("0123456789");
        leave(first, "EditLogin");
        first.edit("EditPassword")->setText("mot de passe é&=");
        leave(first, "EditPassword");
        first.edit("EditFax")->setText("+33 1 23 45 67 89");
        leave(first, "EditFax");
        QTest::mouseClick(first.hideSender(), Qt::LeftButton);
        QVERIFY(!first.hideSender()->isChecked());
        QVERIFY2(first.messages.isEmpty(), qPrintable(first.messages.join(" / ")));

        const QByteArray stored = readAll(settings);
        QVERIFY(stored.contains("Login=0123456789"));
        QVERIFY(stored.contains("Fax=+33 1 23 45 67 89"));
        QVERIFY(stored.contains("HideSender=0"));
        QVERIFY2(!stored.contains("mot de passe"), stored.constData());
        QVERIFY(stored.contains("Password=" + ScramblePassword("mot de passe é&=").toUtf8()));
        QVERIFY(stored.contains("Address=" + site.address().toUtf8()));  // the site key is kept
        // Keep the file when the first window's folder goes away.
        QFile::copy(settings, m_home.filePath("carried.ini"));
    }
    const QString carried = m_home.filePath("carried.ini");
    WindowFixture second;
    second.form.reset();
    QFile::copy(carried, second.settingsPath());
    second.form = std::make_unique<TFormMain>(
        TFormMain::Options{second.folder() + "/zirired", second.settingsPath(), {"zirired"}});
    QCOMPARE(second.edit("EditLogin")->text(), QStringLiteral("0123456789"));
    QCOMPARE(second.edit("EditPassword")->text(), QStringLiteral("mot de passe é&="));
    QCOMPARE(second.edit("EditFax")->text(), QStringLiteral("+33 1 23 45 67 89"));
    QVERIFY(!second.hideSender()->isChecked());
    QCOMPARE(second.edit("EditPDF")->text(), QString());

    second.edit("EditPDF")->setText(document);
    second.form->show();
    second.sendButton()->click();

    QCOMPARE(second.logLines().last(), QStringLiteral("infVous allez recevoir le rapport par e-mail."));
    const QList<QJsonObject> records = site.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first()["recipient"].toString(), QStringLiteral("0123456789"));
    QCOMPARE(records.first()["masque"].toBool(), false);
}

void TestSettingsWindow::handWrittenFileLoadedAndKept()
{
    WindowFixture window;
    window.form.reset();
    const QByteArray handWritten =
        "; written by hand\r\n"
        "[Other]\r\nLogin=not this one\r\n\r\n"
        "[ connection ]\r\n"
        "  login =  0987654321  \r\n"
        "FAX= \"01 02 03 04 05\" \r\n"
        "a line without equals\r\n"
        "password=" + ScramblePassword("secret").toUtf8() + "\r\n"
        "hidesender = 1\r\n"
        "Extra=kept\r\n"
        "[Site]\r\nAddress=http://127.0.0.1:9\r\n";
    writeAll(window.settingsPath(), handWritten);
    window.form = std::make_unique<TFormMain>(
        TFormMain::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
    QCOMPARE(window.edit("EditLogin")->text(), QStringLiteral("0987654321"));
    QCOMPARE(window.edit("EditFax")->text(), QStringLiteral("01 02 03 04 05"));
    QCOMPARE(window.edit("EditPassword")->text(), QStringLiteral("secret"));
    QVERIFY(window.hideSender()->isChecked());
    // Same state as the design: loading wrote nothing.
    QCOMPARE(readAll(window.settingsPath()), handWritten);

    window.form->show();
    leave(window, "EditLogin");
    // Saved values replace their own values in place; every other byte stays.
    QByteArray expected = handWritten;
    expected.replace("login =  0987654321  ", "login =  0987654321");
    expected.replace("FAX= \"01 02 03 04 05\" ", "FAX= 01 02 03 04 05");
    QCOMPARE(readAll(window.settingsPath()), expected);
    window.edit("EditFax")->setText("0600");
    leave(window, "EditFax");
    expected.replace("FAX= 01 02 03 04 05", "FAX= 0600");
    QCOMPARE(readAll(window.settingsPath()), expected);
}

void TestSettingsWindow::hideSenderLoaded_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("writtenBack");
    QTest::newRow("0 unchecks, and the change is saved") << QByteArray("[Connection]\nHideSender=0\n") << false << true;
    QTest::newRow("2 checks") << QByteArray("[Connection]\nHideSender=2\n") << true << false;
    QTest::newRow("0x10 checks") << QByteArray("[Connection]\nHideSender=0x10\n") << true << false;
    QTest::newRow("abc gives the default") << QByteArray("[Connection]\nHideSender=abc\n") << true << false;
    QTest::newRow("absent key gives the default") << QByteArray("[Connection]\nLogin=x\n") << true << false;
    QTest::newRow("no file gives the default") << QByteArray() << true << false;
}

void TestSettingsWindow::hideSenderLoaded()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, checked);
    QFETCH(bool, writtenBack);
    WindowFixture window;
    window.form.reset();
    if (!file.isNull())
        writeAll(window.settingsPath(), file);
    window.form = std::make_unique<TFormMain>(
        TFormMain::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
    QCOMPARE(window.hideSender()->isChecked(), checked);
    const QByteArray after = readAll(window.settingsPath());
    if (writtenBack) {
        QVERIFY(after.contains("Login=\n") || after.contains("Login=\r\n"));
        QVERIFY(after.contains("HideSender=0"));
    } else {
        QCOMPARE(after, file.isNull() ? QByteArray() : file);
    }
}

void TestSettingsWindow::documentPathIsNotSaved()
{
    WindowFixture window;
    window.form->show();
    window.edit("EditPDF")->setText("/tmp/secret-report.pdf");
    window.edit("EditPDF")->setFocus(Qt::TabFocusReason);
    window.edit("EditLogin")->setFocus(Qt::TabFocusReason);
    QVERIFY(!QFile::exists(window.settingsPath()));
    leave(window, "EditLogin");
    QVERIFY(QFile::exists(window.settingsPath()));
    QVERIFY(!readAll(window.settingsPath()).contains("secret-report"));
#ifdef Q_OS_UNIX
    // It holds a credential: owner only.
    QCOMPARE(QFileInfo(window.settingsPath()).permissions() & 0x0077, QFileDevice::Permissions());
#endif
}

void TestSettingsWindow::failedSaveIsReportedAndKeepsTheFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit");
#else
    WindowFixture window;
    window.form->show();
    const QByteArray before = "[Connection]\nLogin=old\n";
    writeAll(window.settingsPath(), before);
    // A value larger than the allowed file size stands for a full disk.
    window.edit("EditLogin")->setText(QString(100000, QLatin1Char('7')));
    {
        FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.isSet());
        leave(window, "EditLogin");
    }

    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages.first().contains(QDir::toNativeSeparators(window.settingsPath())),
             qPrintable(window.messages.first()));
    QCOMPARE(readAll(window.settingsPath()), before);
#endif
}

void TestSettingsWindow::documentArgument_data()
{
    QTest::addColumn<QStringList>("files");      // created before start
    QTest::addColumn<QStringList>("arguments");  // after the program's own path
    QTest::addColumn<int>("expected");           // index into arguments, -1: field stays empty
    QTest::newRow("upper-case extension accepted") << QStringList{"Report.PDF"} << QStringList{"Report.PDF"} << 0;
    QTest::newRow("doc ignored") << QStringList{"letter.doc"} << QStringList{"letter.doc"} << -1;
    QTest::newRow("missing file ignored") << QStringList() << QStringList{"absent.pdf"} << -1;
    QTest::newRow("two files take the first") << QStringList{"a.pdf", "b.pdf"} << QStringList{"a.pdf", "b.pdf"} << 0;
    QTest::newRow("first not a pdf, second not looked at") << QStringList{"a.txt", "b.pdf"} << QStringList{"a.txt", "b.pdf"} << -1;
}

void TestSettingsWindow::documentArgument()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, arguments);
    QFETCH(int, expected);
    QTemporaryDir documents;
    for (const QString &name : files)
        writeAll(documents.filePath(name), "%PDF-1.4\n");
    QStringList commandLine{"zirired"};
    for (const QString &name : arguments)
        commandLine.append(documents.filePath(name));
    WindowFixture window(QString(), 20, commandLine);
    // Settings are loaded after the argument: they hold no document path to overwrite it.
    QCOMPARE(window.edit("EditPDF")->text(), expected < 0 ? QString() : commandLine.at(expected + 1));
}

void TestSettingsWindow::desktopEntryWrittenAtStart()
{
    WindowFixture window;
    const QString entry = m_home.filePath("data/applications/Zirired.desktop");
    QFile::remove(entry);
    window.form.reset();
    window.form = std::make_unique<TFormMain>(
        TFormMain::Options{window.folder() + "/zirired", window.settingsPath(), {"zirired"}});
    const QByteArray text = readAll(entry);
    QVERIFY2(text.contains("Exec=" + window.folder().toUtf8() + "/zirired %f"), text.constData());
    QVERIFY(text.contains("MimeType=application/pdf;"));
}

void TestSettingsWindow::unwritableApplicationsFolderLeavesStartUpGoing()
{
    QTemporaryDir home;
    writeAll(home.filePath("data"), "a file where the folder should be");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    {
        WindowFixture window;
        QVERIFY(window.form);
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(window.form->OuterHeight(), 320);
    }
    qunsetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qunsetenv("HOME");
    {
        WindowFixture window;
        QVERIFY(window.form);
        QVERIFY(window.messages.isEmpty());
    }
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", saved);
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
