// The address book window and the contact dialog over the journal: contacts added,
// edited and removed with the keyboard, refusals shown where they belong, and a
// journal of an earlier Zirired brought up to date by its first contact.
#include "support/JournalWatcherCheck.h"
#include "support/SqlFile.h"
#include "support/TestFiles.h"
#include "gui/AddressBookWindow.h"
#include "gui/ContactDialog.h"
#include "gui/FailureBox.h"
#include "gui/JournalWatcher.h"
#include "journal/Journal.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A journal as Zirired left it at schema version 2, before it had an address book:
// the runs table and its two indexes, copied here, and two runs.
void writeVersionTwoJournal(const QString &path)
{
    // sqlOn runs the statements in order on the file. WAL mode and user_version 2 make it look
    // like the older journal. Run 2 has no end time, '-' as its document and an empty status.
    sqlOn(path, {QStringLiteral("PRAGMA journal_mode=WAL"),
                 QStringLiteral("CREATE TABLE runs (id INTEGER PRIMARY KEY, started_at TEXT NOT NULL, ended_at TEXT, "
                                "origin TEXT NOT NULL, login TEXT NOT NULL, recipient_typed TEXT NOT NULL, "
                                "recipient_sent TEXT NOT NULL, hide_sender INTEGER NOT NULL, "
                                "document_path TEXT NOT NULL, document_name TEXT NOT NULL, document_size INTEGER, "
                                "document_sha256 TEXT, outcome TEXT NOT NULL, last_status TEXT NOT NULL DEFAULT '', "
                                "duration_ms INTEGER)"),
                 QStringLiteral("CREATE INDEX runs_by_start ON runs (started_at)"),
                 QStringLiteral("CREATE INDEX runs_by_recipient ON runs (recipient_sent, started_at)"),
                 QStringLiteral("INSERT INTO runs VALUES (1, '2025-06-02T08:15:00.000Z', '2025-06-02T08:15:04.250Z', "
                                "'window', '0123456789', '01 47 20 00 01', '0147200001', 1, '/home/marie/bail.pdf', "
                                "'bail.pdf', 48213, NULL, 'sent', 'Fax envoyé.', 4250)"),
                 QStringLiteral("INSERT INTO runs VALUES (2, '2025-06-03T17:40:00.000Z', NULL, 'command-line', "
                                "'0123456789', '0298765432', '0298765432', 0, '-', '-', 900, NULL, 'uncertain', "
                                "'', NULL)"),
                 QStringLiteral("PRAGMA user_version=2")});
}

// What the test's user types in the contact dialog, one answer after another; no
// answer left is Annuler.
struct DialogScript {
    // What the dialog returns on each showing, in turn; nullopt stands for Annuler.
    QList<std::optional<Contact>> answers;
    // Every contact the dialog was opened with, in order. After a refusal this includes the fields
    // as typed.
    QList<Contact> shown;
    // The text the dialog was opened with each time: its title on a first showing, the refusal
    // when it is shown again.
    QStringList messages;
};

// Opens an AddressBookWindow on a journal and a settings file, each in a temporary folder of its
// own. The contact dialog, the removal question and the failure boxes are all replaced by hooks
// that record their text and answer.
class BookFixture {
public:
    BookFixture()
    {
        m_journalPath = m_dir.filePath(QStringLiteral("journal.sqlite"));
        m_settingsPath = m_settingsDir.filePath(QStringLiteral("zirired.ini"));
        // The hook runs in place of the dialog: it records what would be shown and returns the
        // next scripted answer.
        ContactDialog::testHook = [this](const Contact &shown, const QString &message) -> std::optional<Contact> {
            script.shown.append(shown);
            script.messages.append(message);
            return script.answers.isEmpty() ? std::nullopt : script.answers.takeFirst();
        };
        AddressBookWindow::removeConfirmationHook.set([this](const QString &question) {
            questions.append(question);
            // removeAnswer is read when the question is asked, so a test may change it between two
            // removals.
            return removeAnswer;
        });
        FailureBox::testHook.set([this](const QString &text) {
            failures.append(text);
            return QMessageBox::Ok;
        });
    }
    ~BookFixture()
    {
        // The window is destroyed first, so it cannot call a hook after the hooks are cleared
        // below.
        window.reset();
        ContactDialog::testHook = nullptr;
        AddressBookWindow::removeConfirmationHook.clear();
        FailureBox::testHook.clear();
    }

    AddressBookWindow *open()
    {
        // Assigning destroys any previous window, so a second open() sees what the first one
        // saved.
        window = std::make_unique<AddressBookWindow>(m_journalPath, m_settingsPath);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the address book did not become active");
        // Focus is put on the table, and every key() below is sent to it.
        table()->setFocus();
        return window.get();
    }

    QTableWidget *table() const { return window->findChild<QTableWidget *>(QStringLiteral("contactsView")); }
    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(QLatin1String(name)); }

    // The table's rows, their cells joined by " | ".
    QStringList rows() const
    {
        QStringList lines;
        for (int row = 0; row < table()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table()->columnCount(); ++column)
                cells.append(table()->item(row, column)->text());
            lines.append(cells.join(QStringLiteral(" | ")));
        }
        return lines;
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(table(), Qt::Key(key), modifiers);
    }

    QString journalPath() const { return m_journalPath; }
    QString settingsPath() const { return m_settingsPath; }
    QString folder() const { return m_dir.path(); }

    std::unique_ptr<AddressBookWindow> window;
    DialogScript script;
    QStringList questions;
    QStringList failures;
    // Yes by default, so a removal goes through unless a test sets No.
    QMessageBox::StandardButton removeAnswer = QMessageBox::Yes;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settingsDir;
    QString m_journalPath;
    QString m_settingsPath;
};

// Id 0 stands for a contact not yet stored in the journal.
Contact typed(const char *name, const char *number, const char *note = "")
{
    return {0, QString::fromUtf8(name), QString::fromUtf8(number), QString::fromUtf8(note)};
}

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT
private slots:
    void addEditRemoveWithTheKeyboard();
    void addKeys_data();
    void addKeys();
    void removeAsksFirst();
    void confirmationBoxSaysWhatItDoes();
    void refusalShownInTheDialog_data();
    void refusalShownInTheDialog();
    void refusalAskedAgainThenCancelled();
    void dialogFieldsNamedForScreenReaders();
    void versionTwoJournalMigratesOnFirstContact();
    void contactOfAnotherWindowAppears();
    void layoutKeptInItsOwnSection();
    void cancelledOnAMissingJournalCreatesNothing();
    void tabGoesRoundTheWindow();
    void everyControlNamed();
    void idleWindowReadsNothing();
};

void TestAddressBook::addEditRemoveWithTheKeyboard()
{
    BookFixture fixture;
    AddressBookWindow *window = fixture.open();
    QCOMPARE(window->windowTitle(), QStringLiteral("Carnet d'adresses"));
    QStringList headers;
    for (int column = 0; column < 3; ++column)
        headers.append(fixture.table()->horizontalHeaderItem(column)->text());
    QCOMPARE(headers, (QStringList{QStringLiteral("Nom"), QStringLiteral("Numéro"), QStringLiteral("Note")}));
    QVERIFY(!fixture.button("editButton")->isEnabled());
    QVERIFY(!fixture.button("removeButton")->isEnabled());
    // Counts the window's change signal: each add, edit or removal that succeeds adds one, while
    // refusals and cancels add none.
    QSignalSpy changed(window, &AddressBookWindow::contactsChanged);

    // Consumed in this order by the two Insert presses.
    fixture.script.answers = {typed("Étude Dupont", "+33 1 23 45 67 89", "notaire"), typed("Alpha", "0299999999")};
    fixture.key(Qt::Key_Insert);
    fixture.key(Qt::Key_Insert);
    QCOMPARE(fixture.script.messages, (QStringList{QStringLiteral("Nouveau contact"), QStringLiteral("Nouveau contact")}));
    // Rows are sorted by name, and numbers are shown in pairs. "+33 1 23 45 67 89" becomes "01 23
    // 45 67 89", while the journal keeps only the digits, as the check of stored at the end shows.
    QCOMPARE(fixture.rows(), (QStringList{QStringLiteral("Alpha | 02 99 99 99 99 | "),
                                          QStringLiteral("Étude Dupont | 01 23 45 67 89 | notaire")}));
    QCOMPARE(changed.size(), 2);
    // The one just added is chosen.
    QCOMPARE(fixture.table()->currentRow(), 0);

    // F2 edits the one chosen, the dialog showing it as it reads.
    fixture.table()->selectRow(1);
    fixture.script.answers = {typed("Étude Dupont et associés", "01 23 45 67 80", "notaires")};
    fixture.script.shown.clear();
    fixture.script.messages.clear();
    fixture.key(Qt::Key_F2);
    QCOMPARE(fixture.script.messages, QStringList{QStringLiteral("Modifier le contact")});
    // The dialog receives the stored contact, with its number in grouped form.
    QCOMPARE(fixture.script.shown.first().name, QStringLiteral("Étude Dupont"));
    QCOMPARE(fixture.script.shown.first().number, QStringLiteral("01 23 45 67 89"));
    QCOMPARE(fixture.script.shown.first().note, QStringLiteral("notaire"));
    QCOMPARE(fixture.rows(), (QStringList{QStringLiteral("Alpha | 02 99 99 99 99 | "),
                                          QStringLiteral("Étude Dupont et associés | 01 23 45 67 80 | notaires")}));
    QCOMPARE(changed.size(), 3);
    // Enter does the same.
    fixture.table()->selectRow(0);
    fixture.script.answers = {typed("Alpha Bis", "0299999999")};
    fixture.key(Qt::Key_Return);
    // Alpha Bis still sorts before Étude, so it stays the first row.
    QCOMPARE(fixture.rows().first(), QStringLiteral("Alpha Bis | 02 99 99 99 99 | "));
    QCOMPARE(changed.size(), 4);

    // Del removes it, once confirmed.
    fixture.table()->selectRow(1);
    fixture.key(Qt::Key_Delete);
    // The question names the contact being removed.
    QCOMPARE(fixture.questions, QStringList{QStringLiteral("Supprimer le contact Étude Dupont et associés ?")});
    QCOMPARE(fixture.rows(), QStringList{QStringLiteral("Alpha Bis | 02 99 99 99 99 | ")});
    QCOMPARE(changed.size(), 5);

    // A fresh Journal on the file, so the result is checked in the database and not only in the
    // table.
    const QList<Contact> stored = Journal(fixture.journalPath()).contacts();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().name, QStringLiteral("Alpha Bis"));
    QCOMPARE(stored.first().number, QStringLiteral("0299999999"));
    QVERIFY(fixture.failures.isEmpty());
}

void TestAddressBook::addKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Each row presses one key on the table, and all three must open the new-contact dialog.
    QTest::newRow("Insert") << int(Qt::Key_Insert) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier);
    QTest::newRow("Alt+A, the button's letter") << int(Qt::Key_A) << int(Qt::AltModifier);
}

void TestAddressBook::addKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    BookFixture fixture;
    fixture.open();
    fixture.script.answers = {typed("Étude Dupont", "0123456789")};
    fixture.key(key, Qt::KeyboardModifiers(modifiers));
    // A button's letter clicks it as the eye sees it, a moment later.
    QTRY_COMPARE(fixture.script.messages, QStringList{QStringLiteral("Nouveau contact")});
    // The one scripted answer was saved as a row.
    QCOMPARE(fixture.table()->rowCount(), 1);
}

void TestAddressBook::removeAsksFirst()
{
    BookFixture fixture;
    // Written straight into the journal before the window opens, so the table starts with one row.
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Étude Dupont", "0123456789")));
    AddressBookWindow *window = fixture.open();
    QSignalSpy changed(window, &AddressBookWindow::contactsChanged);
    QCOMPARE(fixture.table()->currentRow(), 0);  // the keyboard finds one chosen
    fixture.removeAnswer = QMessageBox::No;
    // Answered No: the question is asked, and nothing changes.
    fixture.button("removeButton")->click();
    QCOMPARE(fixture.questions.size(), 1);
    QCOMPARE(fixture.table()->rowCount(), 1);
    QCOMPARE(Journal(fixture.journalPath()).contacts().size(), 1);
    QCOMPARE(changed.size(), 0);

    // Removed meanwhile by another window: said, and the list follows.
    QVERIFY(Journal(fixture.journalPath()).removeContact(Journal(fixture.journalPath()).contacts().first().id));
    fixture.removeAnswer = QMessageBox::Yes;
    fixture.button("removeButton")->click();
    // The failure gives the journal's reason. The stale row goes away, but no change signal is
    // sent, since the window itself removed nothing.
    QCOMPARE(fixture.failures, QStringList{QStringLiteral(
        "Le contact Étude Dupont n'a pas pu être supprimé : Ce contact n'est plus dans le carnet")});
    QCOMPARE(fixture.table()->rowCount(), 0);
    QCOMPARE(changed.size(), 0);
}

void TestAddressBook::confirmationBoxSaysWhatItDoes()
{
    BookFixture fixture;
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Étude Dupont", "0123456789")));
    fixture.open();
    AddressBookWindow::removeConfirmationHook.clear();  // the real box, answered below
    QStringList seen;
    // Queued before the Delete press, so it runs inside the modal box's event loop once the box is
    // up. With no modal box it records nothing and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << box->windowTitle() << box->text();
        for (QAbstractButton *button : box->buttons())
            seen << button->text();
        // Esc, as the user who changed their mind.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    fixture.key(Qt::Key_Delete);
    // The title, the text, then the buttons in the box's order, with their & mnemonics.
    QCOMPARE(seen, (QStringList{QStringLiteral("Supprimer le contact"),
                                QStringLiteral("Supprimer le contact Étude Dupont ?"),
                                QStringLiteral("&Supprimer"), QStringLiteral("&Annuler")}));
    // Escape cancelled the removal, so the contact is still stored.
    QCOMPARE(Journal(fixture.journalPath()).contacts().size(), 1);
}

void TestAddressBook::refusalShownInTheDialog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("field");  // where the focus goes back
    // A name made only of spaces counts as no name.
    QTest::newRow("no name") << QStringLiteral("  ") << QStringLiteral("0299999999")
                             << QStringLiteral("Veuillez saisir un nom") << QStringLiteral("nameEdit");
    QTest::newRow("no number") << QStringLiteral("Cabinet Martin") << QString()
                               << QStringLiteral("Veuillez saisir un numéro de fax") << QStringLiteral("numberEdit");
    // Names are compared without regard to case.
    QTest::newRow("a name taken, in another case") << QStringLiteral("étude DUPONT") << QStringLiteral("0299999999")
        << QStringLiteral("Un contact porte déjà ce nom : Étude Dupont") << QStringLiteral("nameEdit");
    // "+33 1 23 45 67 89" normalises to 0123456789, the stored number, so it is a duplicate.
    QTest::newRow("a number taken, spelled otherwise") << QStringLiteral("Cabinet Martin")
        << QStringLiteral("+33 1 23 45 67 89")
        << QStringLiteral("Ce numéro est déjà dans le carnet, sous le nom Étude Dupont") << QStringLiteral("numberEdit");
    // A letter O typed in place of a zero is refused and quoted back.
    QTest::newRow("a letter in the number") << QStringLiteral("Cabinet Martin") << QStringLiteral("O1 23")
        << QStringLiteral("Le numéro de fax ne doit pas contenir de lettre : O1 23") << QStringLiteral("numberEdit");
}

void TestAddressBook::refusalShownInTheDialog()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, error);
    QFETCH(QString, field);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QVERIFY(Journal(path).addContact(typed("Étude Dupont", "0123456789")));
    // The dialog itself, shown, as the user has it.
    ContactDialog dialog(path, Contact{});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *nameEdit = dialog.findChild<QLineEdit *>(QStringLiteral("nameEdit"));
    auto *numberEdit = dialog.findChild<QLineEdit *>(QStringLiteral("numberEdit"));
    nameEdit->setText(name);
    numberEdit->setText(number);
    nameEdit->setFocus();
    QTest::keyClick(nameEdit, Qt::Key_Return);  // OK is the default button
    QVERIFY(dialog.isVisible());
    // Still Rejected because the dialog never closed; result() keeps its initial value.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("errorLabel"));
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), error);
    QCOMPARE(dialog.errorText(), error);
    // QTRY because the focus moves back after the key is handled. A null focus widget compares as
    // an empty name.
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), field);
    // The refused input wrote nothing to the journal.
    QCOMPARE(Journal(path).contacts().size(), 1);

    // Put right, OK saves and closes.
    nameEdit->setText(QStringLiteral("Cabinet Martin"));
    numberEdit->setText(QStringLiteral("03 99 99 99 99"));
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Only the digits are saved: "03 99 99 99 99" gives 0399999999, and the journal assigned an
    // id.
    QCOMPARE(dialog.contact().number, QStringLiteral("0399999999"));
    QVERIFY(dialog.contact().id > 0);
    QCOMPARE(Journal(path).contacts().size(), 2);
}

void TestAddressBook::refusalAskedAgainThenCancelled()
{
    BookFixture fixture;
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Étude Dupont", "0123456789")));
    AddressBookWindow *window = fixture.open();
    QSignalSpy changed(window, &AddressBookWindow::contactsChanged);
    // The dialog stays open on its refusal, showing the fields as typed; then Annuler.
    fixture.script.answers = {typed("Cabinet Martin", "01 23 45 67 89")};
    fixture.button("addButton")->click();
    QCOMPARE(fixture.script.messages,
             (QStringList{QStringLiteral("Nouveau contact"),
                          QStringLiteral("Ce numéro est déjà dans le carnet, sous le nom Étude Dupont")}));
    // The second showing carries the fields as typed, not an empty contact.
    QCOMPARE(fixture.script.shown.at(1).name, QStringLiteral("Cabinet Martin"));
    // Only the first contact, with its number grouped; Cabinet Martin was never added.
    QCOMPARE(fixture.rows(), QStringList{QStringLiteral("Étude Dupont | 01 23 45 67 89 | ")});
    QCOMPARE(changed.size(), 0);
}

void TestAddressBook::dialogFieldsNamedForScreenReaders()
{
    QTemporaryDir dir;
    ContactDialog dialog(dir.filePath(QStringLiteral("journal.sqlite")), Contact{});
    QStringList labels;
    // Only labels that have a buddy are checked. Each field's accessible name must be its label
    // without the & and the colon.
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->buddy())
            labels.append(label->text() + QStringLiteral(" -> ") + label->buddy()->accessibleName());
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("&Nom : -> Nom"), QStringLiteral("N&uméro de fax : -> Numéro de fax"),
                                  QStringLiteral("N&ote : -> Note")}));
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Nouveau contact"));
}

void TestAddressBook::versionTwoJournalMigratesOnFirstContact()
{
    BookFixture fixture;
    writeVersionTwoJournal(fixture.journalPath());
    // The columns of version 2, which the migration keeps as they were.
    const QString runsOfVersionTwo = QStringLiteral(
        "SELECT id, started_at, ended_at, origin, login, recipient_typed, recipient_sent, hide_sender, document_path, "
        "document_name, document_size, document_sha256, outcome, last_status, duration_ms FROM runs ORDER BY id");
    // The version 2 rows as text, to compare after the migration.
    const QStringList runs = sqlOn(fixture.journalPath(), {runsOfVersionTwo});
    QCOMPARE(runs.size(), 2);
    // The file's bytes, to show that opening the window writes nothing.
    const QByteArray before = readAll(fixture.journalPath());
    fixture.open();
    // The old journal holds no contacts, so the table is empty.
    QCOMPARE(fixture.table()->rowCount(), 0);
    // Opened, it is read only.
    QCOMPARE(sqlOn(fixture.journalPath(), {QStringLiteral("PRAGMA user_version")}), QStringList{QStringLiteral("2")});
    QCOMPARE(readAll(fixture.journalPath()), before);

    fixture.script.answers = {typed("Étude Dupont", "01 47 20 00 01")};
    // The first contact saved upgrades the journal: user_version goes from 2 to 4, while the old
    // columns of runs keep their values.
    fixture.key(Qt::Key_Insert);
    QCOMPARE(fixture.rows(), QStringList{QStringLiteral("Étude Dupont | 01 47 20 00 01 | ")});
    QCOMPARE(sqlOn(fixture.journalPath(), {QStringLiteral("PRAGMA user_version")}), QStringList{QStringLiteral("4")});
    QCOMPARE(sqlOn(fixture.journalPath(), {runsOfVersionTwo}), runs);
    // The earlier run to that number now carries the name.
    const QList<HistoryRow> history = Journal(fixture.journalPath()).history({}, 0, 10);
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.at(1).contactName, QStringLiteral("Étude Dupont"));
}

void TestAddressBook::contactOfAnotherWindowAppears()
{
    BookFixture fixture;
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Étude Dupont", "0123456789")));
    fixture.open();
    // Written by a separate Journal while the window is open. The window must pick it up on its
    // own, hence QTRY.
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Alpha", "0299999999")));
    QTRY_COMPARE(fixture.table()->rowCount(), 2);
    QCOMPARE(fixture.rows().first(), QStringLiteral("Alpha | 02 99 99 99 99 | "));
    QTest::qWait(1000);
}

void TestAddressBook::layoutKeptInItsOwnSection()
{
    BookFixture fixture;
    // A [Connection] section that the window must leave exactly as written.
    const QByteArray connection = "[Connection]\nLogin=0123456789\nPassword=abc\n";
    writeAll(fixture.settingsPath(), connection);
    fixture.open();
    // Unusual sizes, so restored values cannot match defaults by chance.
    fixture.window->resize(700, 333);
    fixture.table()->setColumnWidth(1, 151);
    QVERIFY(fixture.window->close());
    const QByteArray saved = readAll(fixture.settingsPath());
    // The window's own section comes after the existing text, and no section of the history window
    // is written.
    QVERIFY2(saved.startsWith(connection), saved.constData());
    QVERIFY(saved.contains("\n[AddressBookWindow]\n"));
    QVERIFY(!saved.contains("[HistoryWindow]"));
    // A new window reads back the saved size and column width.
    fixture.open();
    QCOMPARE(fixture.window->size(), QSize(700, 333));
    QCOMPARE(fixture.table()->columnWidth(1), 151);
}

void TestAddressBook::cancelledOnAMissingJournalCreatesNothing()
{
    BookFixture fixture;
    // The folder is captured before the window opens, while no journal exists.
    const QStringList before = folderSnapshot(fixture.folder());
    fixture.open();
    fixture.key(Qt::Key_Insert);  // no answer: Annuler
    QCOMPARE(fixture.script.messages, QStringList{QStringLiteral("Nouveau contact")});
    // Refused in the dialog: the journal is not made for nothing.
    fixture.script.answers = {typed("", "0123456789")};
    fixture.key(Qt::Key_Insert);
    QCOMPARE(fixture.script.messages.last(), QStringLiteral("Veuillez saisir un nom"));
    fixture.window->close();
    // Neither the cancel nor the refusal created the journal or any other file in the folder.
    QCOMPARE(folderSnapshot(fixture.folder()), before);
}

void TestAddressBook::tabGoesRoundTheWindow()
{
    BookFixture fixture;
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Étude Dupont", "0123456789")));
    fixture.open();
    QStringList visited;
    // Five Tab presses from the table visit each control once and bring the focus back to the
    // table.
    for (int i = 0; i < 5; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, (QStringList{QStringLiteral("contactsView"), QStringLiteral("addButton"),
                                   QStringLiteral("editButton"), QStringLiteral("removeButton"),
                                   QStringLiteral("closeButton")}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("contactsView"));
    // Esc closes it, wherever the focus is.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!fixture.window->isVisible());
}

void TestAddressBook::everyControlNamed()
{
    BookFixture fixture;
    // The dialog runs on a journal of its own, apart from the fixture's.
    QTemporaryDir dir;
    ContactDialog dialog(dir.filePath(QStringLiteral("journal.sqlite")), Contact{});
    dialog.show();
    const QList<QWidget *> windows{fixture.open(), &dialog};
    QStringList unnamed;
    for (QWidget *window : windows) {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Only controls that the keyboard can reach and that are visible are checked.
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            // A control with no accessible interface, or with an empty name, is reported by its
            // object name and class.
            if (!accessible || accessible->text(QAccessible::Name).isEmpty())
                unnamed.append(widget->objectName() + QLatin1Char(' ') + QLatin1String(widget->metaObject()->className()));
        }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestAddressBook::idleWindowReadsNothing()
{
    BookFixture fixture;
    QVERIFY(Journal(fixture.journalPath()).addContact(typed("Étude Dupont", "0123456789")));
    fixture.open();
    // A write from outside the window.
    const auto write = [&] { QVERIFY(Journal(fixture.journalPath()).addContact(typed("Alpha", "0299999999"))); };
    // Hands the shared watcher check a read of the contacts and the write above.
    verifyWatcherMovesOnlyForWrites(fixture.window.get(), [&] { Journal(fixture.journalPath()).contacts(); }, write);
}

QTEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
