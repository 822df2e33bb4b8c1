// The journal as the window and the command line keep it, with the real engine
// against the simulated site: what a run leaves, a journal that fails, and the
// recipients it offers back.
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "journal/Journal.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

namespace {

using SecondAccount::Login;
using SecondAccount::Password;

using namespace Expected;

// Splits the program's output on newlines, skips blank lines and parses each remaining line as a
// JSON object. A line that is not a JSON object still adds a row, as an empty object, so the row
// count matches the non-blank lines. For example, "{\"a\":1}\n\n{\"b\":2}\n" gives two rows.
QList<QJsonObject> jsonLines(const QByteArray &output)
{
    QList<QJsonObject> rows;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            rows.append(QJsonDocument::fromJson(line).object());
    }
    return rows;
}

} // namespace

class TestJournalWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowThenCommandLineBothListed();
    void journalFaultNeverStopsAFax_data();
    void journalFaultNeverStopsAFax();
    void closingDuringASendIsInterrupted();
    void completerOffersTheJournalsNumbers();

private:
    // initTestCase points XDG_DATA_HOME at this folder's "data" path, so anything kept under the
    // user's data home goes into a folder removed along with the test object.
    QTemporaryDir m_home;
};

void TestJournalWindow::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

// Sends one fax from the window and one from the command line in the same folder, then lists the
// journal as JSON. Each row is checked against what the simulated site recorded.
void TestJournalWindow::windowThenCommandLineBothListed()
{
    SimServer site(SecondAccount::siteOptions());
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    const QString document = window.fillWithNewDocument(Login, Password, "01 23 45 67 89", 30000);
    window.form->show();
    window.sendButton()->click();
    // This is compared right after click(), so the window's send has already run to its end when
    // click returns.
    QCOMPARE(window.logLines().mid(window.logLines().size() - 2), SuccessTail);
    window.form.reset();

    const QString second = window.folder() + QStringLiteral("/second.pdf");
    writeRandomDocument(second, 4321);
    // The password goes in on standard input, ending with a newline, because of --password-stdin.
    // It never appears among the arguments.
    const Run send = runProgramIn(window.folder(),
                                  {"--send", "--to", "0987654321", "--login", Login, "--password-stdin", second},
                                  Password.toUtf8() + "\n");
    QVERIFY2(send.finished, qPrintable(send.describe()));
    QCOMPARE(send.exitCode, 0);

    const Run listing = runProgramIn(window.folder(), {"--journal", "--json"});
    QVERIFY2(listing.finished, qPrintable(listing.describe()));
    QCOMPARE(listing.exitCode, 0);
    const QByteArray output = listing.out.toUtf8();
    const QList<QJsonObject> rows = jsonLines(output);
    const QList<QJsonObject> records = site.records();
    // There is one journal row and one site record per send. The two lists run in opposite orders:
    // row 1 (the window's) matches record 0, and row 0 matches record 1.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(records.size(), 2);
    // Newest first: the command line's, then the window's.
    const QJsonObject commandLine = rows.at(0);
    const QJsonObject fromWindow = rows.at(1);
    QCOMPARE(commandLine["origin"].toString(), QStringLiteral("command-line"));
    QCOMPARE(fromWindow["origin"].toString(), QStringLiteral("window"));
    QCOMPARE(fromWindow["recipient_typed"].toString(), QStringLiteral("01 23 45 67 89"));
    QCOMPARE(fromWindow["recipient_sent"].toString(), records.at(0)["recipient"].toString());
    QCOMPARE(fromWindow["document_path"].toString(), QDir::toNativeSeparators(document));
    QCOMPARE(fromWindow["document_name"].toString(), QStringLiteral("doc.pdf"));
    // 30000 is the size given to fillWithNewDocument above.
    QCOMPARE(fromWindow["document_size"].toInteger(), 30000);
    QCOMPARE(fromWindow["document_sha256"].toString(), records.at(0)["sha256"].toString());
    QCOMPARE(commandLine["document_sha256"].toString(), records.at(1)["sha256"].toString());
    QCOMPARE(commandLine["recipient_sent"].toString(), records.at(1)["recipient"].toString());
    for (const QJsonObject &row : rows) {
        QCOMPARE(row["outcome"].toString(), QStringLiteral("sent"));
        QCOMPARE(row["login"].toString(), Login);
        QCOMPARE(row["last_status"].toString(), QStringLiteral("Vous allez recevoir le rapport par e-mail."));
        QVERIFY(row["duration_ms"].toInteger() > 0);
        QVERIFY(!row["ended_at"].isNull());
    }
    // Not a trace of the password in the file, nor in what it lists.
    const QString journal = window.folder() + QStringLiteral("/zirired-journal.sqlite");
    QVERIFY(QFileInfo::exists(journal));
    // The raw SQLite file, its "-wal" write-ahead log (where recent writes may still sit) and the
    // JSON listing are joined and searched as one.
    QByteArray stored = readAll(journal) + readAll(journal + QStringLiteral("-wal")) + output;
    QVERIFY(!stored.contains(Password.toUtf8()));
    // The percent-encoded form is checked as well as the plain bytes.
    QVERIFY(!stored.contains(QUrl::toPercentEncoding(Password)));
}

// Each row names one way the journal can fail. The test expects the fax to go through in every
// case.
void TestJournalWindow::journalFaultNeverStopsAFax_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("damaged journal") << QStringLiteral("damaged");
    QTest::newRow("journal held by another program") << QStringLiteral("locked");
    QTest::newRow("journal's folder cannot be made") << QStringLiteral("unwritable");
}

// Whatever the fault, the send must end with the success tail, one site record and no message box.
// After that the checks depend on the fault.
void TestJournalWindow::journalFaultNeverStopsAFax()
{
    QFETCH(QString, fault);
    SimServer site;
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    QString journal = window.folder() + QStringLiteral("/zirired-journal.sqlite");
    // 16 bytes repeated 100 times gives 1600 bytes of text that is not a database.
    const QByteArray damage = QByteArray("no journal here\n").repeated(100);
    std::optional<QSqlQuery> lock;
    // On every exit, failed checks included, the query is dropped before its connection is
    // removed. Removing a Qt connection while a query still uses it is not allowed.
    const auto releaseLock = qScopeGuard([&] {
        lock.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    });
    if (fault == QLatin1String("damaged")) {
        writeAll(journal, damage);
    } else if (fault == QLatin1String("locked")) {
        // The journal is created first through Journal, so the holder opens a real journal rather
        // than making an empty one.
        QVERIFY(Journal(journal).latest(1).isEmpty());  // a journal that exists
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(journal);
        QVERIFY(holder.open());
        lock.emplace(holder);
        // An exclusive transaction keeps every other connection from reading or writing the file
        // until the lock is released.
        QVERIFY(lock->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    } else {
        // A plain file where the journal's folder should be: root cannot make it either.
        writeAll(window.folder() + QStringLiteral("/plain"), "x");
        // "plain" is a file, so the folder this path needs can never be created.
        journal = window.folder() + QStringLiteral("/plain/Zirired/journal.sqlite");
        MainWindow::Options options = window.options();
        options.journalPath = journal;
        // Replaces the fixture's window with one whose options point at the path that cannot be
        // made.
        window.form = std::make_unique<MainWindow>(options);
    }
    window.fillForTestAccount(2048);
    window.form->show();
    window.sendButton()->click();

    const QStringList lines = window.logLines();
    QCOMPARE(lines.mid(lines.size() - 2), SuccessTail);
    QCOMPARE(site.records().size(), 1);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    if (fault == QLatin1String("damaged")) {
        // The damaged file must be set aside exactly once, with its bytes unchanged, and the log
        // must name it. A fresh journal at the old path then holds only this send.
        const QStringList aside = QDir(window.folder()).entryList({"zirired-journal.sqlite.damaged-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(window.folder() + "/" + aside.first()), damage);
        QVERIFY2(lines.contains(JournalMovedAside.arg(aside.first())), qPrintable(lines.join('\n')));
        const QList<JournalEntry> rows = Journal(journal).latest(10);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().outcome, FaxResult::Sent);
    } else {
        // One line says why, at the start; the end's write is not tried again.
        const QString prefix = JournalNotWritten.arg(QString());
        QStringList problems;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                problems.append(line);
        }
        QCOMPARE(problems.size(), 1);
        // A locked journal is reported by its own path. An unwritable one is reported by the file
        // that blocks its folder.
        QVERIFY2(problems.first().contains(QDir::toNativeSeparators(fault == QLatin1String("locked")
                                                                         ? journal
                                                                         : window.folder() + "/plain")),
                 qPrintable(problems.first()));
        // Index 1 is the second log line, so the failed write shows up right after the first line.
        QCOMPARE(lines.indexOf(problems.first()), 1);  // once the login request is on its way
    }
}

// The site waits 1500 ms before answering, and the window is closed 300 ms into the send. The
// journal must then hold one Interrupted entry with an end time, and the site must have recorded
// nothing.
void TestJournalWindow::closingDuringASendIsInterrupted()
{
    SimServer site({"--delay", "1500"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 30);
    window.fillForTestAccount(100);
    window.form->show();
    const QString journal = window.form->journalPath();
    // The timer's context is the window, so the close is dropped if the window is gone first. It
    // can only fire because the send lets events run during click().
    QTimer::singleShot(300, window.form.get(), [&] { window.form->close(); });
    window.sendButton()->click();

    const QList<JournalEntry> rows = Journal(journal).latest(10);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().outcome, FaxResult::Interrupted);
    QCOMPARE(rows.first().origin, JournalEntry::Origin::Window);
    QVERIFY(rows.first().endedAt.isValid());
    QVERIFY(site.records().isEmpty());
}

// Writes three finished entries straight into the window's journal, then checks how the fax
// field's completer offers them.
void TestJournalWindow::completerOffersTheJournalsNumbers()
{
    WindowFixture window;
    const QString journal = window.form->journalPath();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime latest;
    {
        Journal writer(journal);
        int minutes = -3;
        for (const QString &number : {QStringLiteral("01 11 11 11 11"), QStringLiteral("0222222222"),
                                      QStringLiteral("03 33 33 33 33")}) {
            JournalEntry entry;
            // The post-increment gives start times 3, 2 and 1 minutes ago. "03 33 33 33 33" is
            // started last, so latest ends at now minus 60 s.
            entry.startedAt = now.addSecs(60 * minutes++);
            latest = entry.startedAt;
            entry.recipientTyped = number;
            // The number as sent is the typed number with its spaces removed, for example "01 11
            // 11 11 11" becomes "0111111111".
            entry.recipientSent = QString(number).remove(' ');
            const auto id = writer.begin(entry);
            QVERIFY(id);
            QVERIFY(writer.finish(*id, FaxResult::Sent, QString(), entry.startedAt, 10));
        }
    }
    // Reopening makes the window read the journal just written.
    window.reopen();
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    QLineEdit *fax = window.edit("faxEdit");
    fax->clear();
    fax->setFocus();
    QCompleter *completer = window.form->recipientCompleter();
    QVERIFY(completer);
    // QTRY keeps retrying, since the completer's model may fill after the window shows.
    QTRY_COMPARE(completer->model()->rowCount(), 3);

    // Down on the empty field: every number, the latest first, each with its last use.
    QTest::keyClick(fax, Qt::Key_Down);
    QTRY_VERIFY(completer->popup()->isVisible());
    QAbstractItemModel *shown = completer->completionModel();
    QCOMPARE(shown->rowCount(), 3);
    // EditRole gives the number as typed, newest first. DisplayRole adds three spaces and the time
    // of last use.
    QCOMPARE(shown->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("03 33 33 33 33"));
    QCOMPARE(shown->index(2, 0).data(Qt::EditRole).toString(), QStringLiteral("01 11 11 11 11"));
    // The latest use, in local time.
    const QString shownText = shown->index(0, 0).data(Qt::DisplayRole).toString();
    QVERIFY2(shownText.startsWith(QStringLiteral("03 33 33 33 33   ")), qPrintable(shownText));
    QVERIFY2(shownText.endsWith(latest.toLocalTime().toString(QStringLiteral("HH:mm"))), qPrintable(shownText));
    QTest::keyClick(completer->popup(), Qt::Key_Escape);

    // Typing narrows it; choosing one puts the number in the field, and sends nothing.
    QTest::keyClicks(fax, "22");
    QTRY_VERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->completionModel()->rowCount(), 1);
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(fax->text(), QStringLiteral("0222222222"));
    // Waits 100 ms so that any send the choice might start would have time to log or show a
    // message.
    QTest::qWait(100);
    QVERIFY(window.logLines().isEmpty());
    QVERIFY(window.messages.isEmpty());
}

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
