// The history and the address book as the main window reaches them, with the real
// engine against the simulated site: sends from the window and from the command line
// show in the open history, « Renvoyer… » fills the fields and sends nothing, and the
// recipient field offers the book's names.
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "gui/AddressBookWindow.h"
#include "gui/HistoryModel.h"
#include "gui/HistoryWindow.h"
#include "journal/Journal.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QTableView>
#include <QToolButton>

namespace {

using TestAccount::Login;
using TestAccount::Password;

bool addContact(const QString &journalPath, const QString &name, const QString &number)
{
    Journal journal(journalPath);
    return journal.addContact(Contact{0, name, number, QString()}).has_value();
}

} // namespace

class TestSendHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sendsShowInTheOpenHistory();
    void resendFillsTheFieldsAndSendsNothing_data();
    void resendFillsTheFieldsAndSendsNothing();
    void historyButtonAndKeys_data();
    void historyButtonAndKeys();
    void completionOffersNamesAndPutsTheNumber_data();
    void completionOffersNamesAndPutsTheNumber();

private:
    // Throwaway home for the run; its "data" subfolder becomes XDG_DATA_HOME, so whatever the
    // program keeps under the user data location lands here and goes when the directory is
    // destroyed.
    QTemporaryDir m_home;
};

void TestSendHistory::initTestCase()
{
    // Set once, before any test builds a WindowFixture, so every window and journal opened later
    // resolves its data location under the temporary home.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

// Opens the history before anything is sent, so each row must reach a model that is already
// showing, first from a send in the window, then from a separate process.
void TestSendHistory::sendsShowInTheOpenHistory()
{
    SimServer site;
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    window.fillForTestAccount(2000);
    window.form->show();
    // The history starts empty, so any row counted later was added while the window was open.
    HistoryWindow *history = window.form->showHistory();
    QVERIFY(history->isVisible());
    HistoryModel *model = history->model();
    QCOMPARE(model->rowCount(), 0);

    window.sendButton()->click();
    // Only the last two log lines are compared, against the expected ending of a successful send.
    QCOMPARE(window.logLines().mid(window.logLines().size() - 2), Expected::SuccessTail);
    QTRY_COMPARE(model->rowCount(), 1);
    // Shown once begun, as interrupted; then as it ended.
    QTRY_COMPARE(model->rowAt(0).entry.outcome, FaxResult::Sent);
    QCOMPARE(model->rowAt(0).entry.origin, JournalEntry::Origin::Window);

    // Another process writes the journal: the open window shows its run too.
    const QString second = window.folder() + QStringLiteral("/second.pdf");
    writeRandomDocument(second, 1234);
    // The password goes through standard input followed by a newline, matching --password-stdin,
    // while login and recipient are passed as arguments.
    const Run run = runProgramIn(window.folder(),
                                 {"--send", "--to", TestAccount::Recipient, "--login", Login, "--password-stdin", second},
                                 Password.toUtf8() + "\n");
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 0);
    // Ten seconds instead of the default wait: the row is written by another process, and the open
    // model has to notice the journal changing on disk.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 10000);
    // Row 0 is now the command-line run, so the model lists the newest entry first.
    QTRY_COMPARE(model->rowAt(0).entry.outcome, FaxResult::Sent);
    QCOMPARE(model->rowAt(0).entry.origin, JournalEntry::Origin::CommandLine);
    QCOMPARE(model->rowAt(0).entry.documentName, QStringLiteral("second.pdf"));
    // Both sends reached the site, one from each origin.
    QCOMPARE(site.records().size(), 2);
}

void TestSendHistory::resendFillsTheFieldsAndSendsNothing_data()
{
    QTest::addColumn<QStringList>("names");
    // Each path replaces the lowest-numbered placeholder in turn, so "\"%1\" \"%2\"" becomes the
    // first path quoted, a space, then the second quoted.
    QTest::addColumn<QString>("field");  // %1, %2: the documents' paths
    QTest::newRow("one document") << QStringList{"contrat.pdf"} << "%1";
    QTest::newRow("a fax of two documents, in order") << QStringList{"contrat.pdf", "annexe.png"}
                                                      << "\"%1\" \"%2\"";
}

void TestSendHistory::resendFillsTheFieldsAndSendsNothing()
{
    QFETCH(QStringList, names);
    QFETCH(QString, field);
    SimServer site;
    QVERIFY(site.isRunning());
    WindowFixture window(site.address());
    QStringList paths;
    for (const QString &name : std::as_const(names)) {
        paths << window.folder() + QLatin1Char('/') + name;
        writeRandomDocument(paths.last(), 500);
    }
    // Several documents are recorded in one entry as their paths joined by newlines, in the order
    // they were sent.
    const QString document = paths.join(QLatin1Char('\n'));
    {
        Journal journal(window.form->journalPath());
        JournalEntry entry;
        entry.startedAt = QDateTime::currentDateTimeUtc();
        entry.login = Login;
        entry.recipientTyped = QStringLiteral("01 23 45 67 89");
        entry.recipientSent = QStringLiteral("0123456789");
        entry.documentPath = document;
        entry.documentName = QStringLiteral("contrat.pdf");
        const auto id = journal.begin(entry);
        QVERIFY(id);
        // Finished as Uncertain with a duration of 1000, so the seeded row is an ended send and
        // not an interrupted one.
        QVERIFY(journal.finish(*id, FaxResult::Uncertain, QString(), entry.startedAt, 1000));
    }
    // A different recipient is typed first, so the check below shows that the resend replaced it.
    window.fill(Login, Password, QStringLiteral("0999999999"), QString());
    window.form->show();
    HistoryWindow *history = window.form->showHistory();
    QTRY_COMPARE(history->model()->rowCount(), 1);
    auto *table = history->findChild<QTableView *>();
    QVERIFY(table);
    // The table gets focus and row 0 is selected before the resend action is checked as enabled.
    table->setFocus();
    table->selectRow(0);
    auto *resend = history->findChild<QAction *>(QStringLiteral("resendAction"));
    QVERIFY(resend);
    QVERIFY(resend->isEnabled());
    resend->trigger();

    // Triggering the resend has to bring the main window back to the front.
    QTRY_COMPARE(QApplication::activeWindow(), window.form.get());
    // The field receives the recipient as sent, without spaces, not the spaced form that was
    // typed.
    QCOMPARE(window.edit("faxEdit")->text(), QStringLiteral("0123456789"));
    QString expected = field;
    // Native separators are applied to each path, so the expected text matches what the document
    // field shows on the current platform.
    for (const QString &path : std::as_const(paths))
        expected = expected.arg(QDir::toNativeSeparators(path));
    QCOMPARE(window.edit("documentEdit")->text(), expected);
    // Focus rests on the send button: the fax waits for the user to confirm it.
    QCOMPARE(QApplication::focusWidget(), window.sendButton());
    // Nothing went: no page asked of the site, no new run.
    QTest::qWait(300);
    QVERIFY(site.records().isEmpty());
    QVERIFY(window.logLines().isEmpty());
    // The journal still holds only the seeded entry, so the resend began no new run.
    QCOMPARE(Journal(window.form->journalPath()).latest(10).size(), 1);
}

void TestSendHistory::historyButtonAndKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the tool button") << "button";
    QTest::newRow("Ctrl+H") << "ctrl+h";
    QTest::newRow("Ctrl+K") << "ctrl+k";
    QTest::newRow("the window's menu") << "menu";
}

// Checks the history button's place, tooltip, icon and tab order, then opens a window four ways
// and confirms the main window's layout did not change.
void TestSendHistory::historyButtonAndKeys()
{
    QFETCH(QString, how);
    WindowFixture window;
    MainWindow &form = *window.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *button = window.control<QToolButton>("historyButton");
    QVERIFY(button);
    // The geometry is fixed exactly; the check at the end shows that opening a window leaves the
    // layout alone.
    QCOMPARE(button->geometry(), QRect(32, 240, 25, 25));
    QCOMPARE(button->toolTip(), QStringLiteral("Historique des envois (Ctrl+H)"));
    QVERIFY(!button->icon().isNull());
    // Last in the tab order but the log, which is hidden until a send: the one Tab
    // reaches before the login field, going round.
    QVERIFY(!window.log()->isVisible());
    // Walks backwards from the login field, skipping widgets Tab cannot reach or that are hidden,
    // so the hidden log is passed over and the history button comes first.
    QWidget *before = window.edit("loginEdit")->previousInFocusChain();
    while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible())
        before = before->previousInFocusChain();
    QCOMPARE(before->objectName(), QStringLiteral("historyButton"));
    // Going forward, only the focus policy is tested, not visibility, and the next Tab stop must
    // be the status list.
    QWidget *after = button->nextInFocusChain();
    while (!(after->focusPolicy() & Qt::TabFocus))
        after = after->nextInFocusChain();
    QCOMPARE(after->objectName(), QStringLiteral("statusList"));

    bool addressBook = false;
    if (how == "button") {
        button->setFocus();
        // Space on the focused tool button presses it, just as a mouse click would.
        QTest::keyClick(button, Qt::Key_Space);
    } else if (how == "ctrl+h") {
        // The shortcut is sent to the recipient field, so it has to work while the user is typing
        // in a field.
        QTest::keyClick(window.edit("faxEdit"), Qt::Key_H, Qt::ControlModifier);
    } else if (how == "ctrl+k") {
        QTest::keyClick(window.edit("faxEdit"), Qt::Key_K, Qt::ControlModifier);
        addressBook = true;
    } else {
        // With ActionsContextMenu the window's own actions make up its right-click menu, so this
        // list is that menu: exactly two entries, history then address book.
        const QList<QAction *> actions = form.actions();
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Historique des envois"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Carnet d'adresses"));
        // The menu case triggers the second entry, so it opens the address book, not the history.
        actions.at(1)->trigger();
        addressBook = true;
    }
    if (addressBook) {
        auto *book = form.findChild<AddressBookWindow *>();
        // Polled, because the window can appear only after the event loop runs.
        QTRY_VERIFY(book && book->isVisible());
        QCOMPARE(book->windowTitle(), QStringLiteral("Carnet d'adresses"));
    } else {
        auto *history = form.findChild<HistoryWindow *>();
        QTRY_VERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("Historique des envois"));
    }
    // Nothing in the main window moved.
    QCOMPARE(form.width(), 424);
    QCOMPARE(window.sendButton()->geometry(), QRect(119, 240, 92, 25));
}

void TestSendHistory::completionOffersNamesAndPutsTheNumber_data()
{
    QTest::addColumn<QString>("typed");
    // Only the start of the row is compared; the three trailing spaces appear only in the rows for
    // numbers found in the history, not for the contact never sent to.
    QTest::addColumn<QString>("shown");   // the start of the one row offered
    QTest::addColumn<QString>("inserted");
    QTest::newRow("part of a name, sent to before")
        << "dupont" << QString::fromUtf8("Étude Dupont — 01 23 45 67 89   ") << "01 23 45 67 89";
    QTest::newRow("part of the number, spaced") << "45 67" << QString::fromUtf8("Étude Dupont — 01 23 45 67 89   ")
                                                << "01 23 45 67 89";
    // The contact never sent to is inserted without spaces, although it was stored spaced.
    QTest::newRow("a contact never sent to") << "martin" << QString::fromUtf8("Cabinet Martin — 04 99 99 99 99")
                                             << "0499999999";
    QTest::newRow("a number without a name") << "0222" << "0222222222   " << "0222222222";
}

void TestSendHistory::completionOffersNamesAndPutsTheNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, inserted);
    WindowFixture window;
    const QString journalPath = window.form->journalPath();
    {
        Journal journal(journalPath);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Two finished sends, one typed with spaces; recipientSent drops the spaces, so the first
        // is sent as 0123456789.
        for (const QString &number : {QStringLiteral("01 23 45 67 89"), QStringLiteral("0222222222")}) {
            JournalEntry entry;
            entry.startedAt = now;
            entry.recipientTyped = number;
            entry.recipientSent = QString(number).remove(' ');
            const auto id = journal.begin(entry);
            QVERIFY(id);
            QVERIFY(journal.finish(*id, FaxResult::Sent, QString(), now, 10));
        }
    }
    // This contact's number equals the first send's number once its spaces are dropped; with the
    // two sends and two contacts, the completer is expected to hold three rows.
    QVERIFY(addContact(journalPath, QString::fromUtf8("Étude Dupont"), "0123456789"));
    QVERIFY(addContact(journalPath, QStringLiteral("Cabinet Martin"), "04 99 99 99 99"));
    // Reopened so the window reads the sends and contacts written after it was created.
    window.reopen();
    window.form->show();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    QCompleter *completer = window.form->recipientCompleter();
    QTRY_COMPARE(completer->model()->rowCount(), 3);
    QLineEdit *fax = window.edit("faxEdit");
    // Cleared first so that only the typed text drives the completion.
    fax->clear();
    fax->setFocus();
    QTest::keyClicks(fax, typed);
    QTRY_VERIFY(completer->popup()->isVisible());
    QAbstractItemModel *offered = completer->completionModel();
    // Each typed string must match exactly one row.
    QCOMPARE(offered->rowCount(), 1);
    const QString row = offered->index(0, 0).data(Qt::DisplayRole).toString();
    QVERIFY2(row.startsWith(shown), qPrintable(row));
    // Down selects the single offered row, and Return accepts it into the field.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QTRY_COMPARE(fax->text(), inserted);
}

QTEST_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"
