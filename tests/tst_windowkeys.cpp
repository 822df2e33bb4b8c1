// The windows with the keyboard, and their small ways: Enter on the focused button
// of every window, Ctrl+H and Ctrl+K from each, the address book reached from the
// recipient field, a document dropped or given as a file:// address, the file
// dialog's last folder in the window's own section.
#include "support/ExpectedTexts.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "core/IniFile.h"
#include "gui/AddressBookWindow.h"
#include "gui/ContactDialog.h"
#include "gui/CoverDialog.h"
#include "gui/DroppedDocument.h"
#include "gui/HistoryWindow.h"
#include "journal/Journal.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>

namespace {

// A run of the journal whose document exists, and a contact, for the windows to show.
void writeJournal(const QString &journalPath, const QString &document)
{
    // Records one run as begun and then finished as Sent, then adds two contacts. Each step is
    // checked, so a journal that refuses any of them marks the test failed before the windows are
    // used.
    Journal journal(journalPath);
    JournalEntry entry;
    entry.startedAt = QDateTime::currentDateTimeUtc();
    entry.login = TestAccount::Login;
    entry.recipientTyped = QStringLiteral("0123456789");
    entry.recipientSent = QStringLiteral("0123456789");
    entry.documentPath = document;
    entry.documentName = QFileInfo(document).fileName();
    // begin gives an optional id. finish must be passed that same id to close the run it opened,
    // so the QVERIFY guards the dereference on the next line.
    const auto id = journal.begin(entry);
    QVERIFY(id);
    QVERIFY(journal.finish(*id, FaxResult::Sent, QString(), entry.startedAt, 1000));
    // Both contacts are added with id 0. The address book sorts them by name, so the second one,
    // with number 0298765432, is the row the recipient test picks.
    QVERIFY(journal.addContact(Contact{0, QStringLiteral("Étude Dupont"), QStringLiteral("0147200001"), QString()}));
    QVERIFY(journal.addContact(Contact{0, QStringLiteral("Mairie"), QStringLiteral("0298765432"), QString()}));
}

// Key clicks and focusWidget checks need a window that the window system has really made active.
// The widget is asked and the application is told, then the call waits. It returns false if
// activation never comes within QTest's timeout, which is why every caller wraps it in QVERIFY.
bool activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// A drop as the window system delivers it: entered, moved over, dropped.
struct DropResult {
    // Whether the enter event was accepted. When it is false the other two fields keep their
    // defaults, because no move or drop is sent.
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// The three events go through sendEvent, so they are handled synchronously at the centre of the
// target, with the same offered actions each time. If the enter is refused the sequence stops
// there, as the window system would not deliver the rest. The result then reads not entered, not
// dropped, IgnoreAction.
DropResult drop(QWidget *target, const QMimeData &data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    DropResult result;
    // The centre is in the target's own coordinates, which is what the drag events expect for a
    // widget they are sent to directly.
    const QPoint point = target->rect().center();
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    if (!result.entered)
        return result;
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    // Read after delivery: the action is whatever the widget set while accepting. That lets the
    // caller see a move offer answered with a copy.
    result.dropped = dropped.isAccepted();
    result.action = dropped.dropAction();
    return result;
}

// For "urls" the value is split on single spaces, so no address given this way can hold a raw
// space. Any other kind becomes plain text, taken as it is, line breaks included.
std::unique_ptr<QMimeData> mimeData(const QString &kind, const QString &value)
{
    auto data = std::make_unique<QMimeData>();
    if (kind == "urls") {
        QList<QUrl> urls;
        for (const QString &url : value.split(QLatin1Char(' ')))
            urls.append(QUrl(url));
        data->setUrls(urls);
    } else {
        data->setText(value);
    }
    return data;
}

} // namespace

// Every slot runs on a fresh fixture built by init and torn down by cleanup. Each _data slot feeds
// rows to the slot of the same name.
class TestWindowKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void documentAddresses_data();
    void documentAddresses();
    void droppedDocuments_data();
    void droppedDocuments();
    void dropFillsTheDocument_data();
    void dropFillsTheDocument();
    void fileAddressTypedIsSentAsItsFile();
    void lastFolderKeptInItsSection();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterInTheContactDialog_data();
    void enterInTheContactDialog();
    void windowKeysFromEveryWindow_data();
    void windowKeysFromEveryWindow();
    void addressBookButtonInTheField();
    void addressBookFillsTheRecipient_data();
    void addressBookFillsTheRecipient();

private:
    // Owns the main window and its test helpers. Reset before the static hooks are cleared in
    // cleanup.
    std::unique_ptr<WindowFixture> m_window;
    // A real file in the fixture's folder. The journal's one run and the drop tests point at it.
    QString m_document;
};

// The document is written before the journal run that names it. loadRecipients runs last, once the
// journal already holds both contacts.
void TestWindowKeys::init()
{
    m_window = std::make_unique<WindowFixture>();
    m_document = m_window->folder() + QStringLiteral("/bail.pdf");
    writeRandomDocument(m_document, 100);
    writeJournal(m_window->form->journalPath(), m_document);
    m_window->form->loadRecipients();
}

// The hooks are static, and several tests set them to lambdas that capture locals by reference.
// Clearing them keeps the next test from calling into a finished test's stack.
void TestWindowKeys::cleanup()
{
    m_window.reset();
    MainWindow::documentDialogHook.clear();
    HistoryWindow::openDocumentHook.clear();
    // This hook is a plain callable reset by assigning nullptr, unlike the other two, which have
    // clear().
    ContactDialog::testHook = nullptr;
}

// File addresses become local paths: escapes decoded, a localhost host dropped, surrounding blanks
// trimmed and the scheme matched in any case. Plain or relative paths, other schemes, the bare
// scheme and the empty string come back unchanged.
void TestWindowKeys::documentAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("a path, as it is") << "/home/marie/bail.pdf" << "/home/marie/bail.pdf";
    QTest::newRow("a relative path, as it is") << "courrier/bail.pdf" << "courrier/bail.pdf";
    QTest::newRow("a file address") << "file:///home/marie/bail.pdf" << "/home/marie/bail.pdf";
    QTest::newRow("escaped, as a browser copies it")
        << "file:///home/marie/relev%C3%A9%20de%20mars.pdf" << "/home/marie/relevé de mars.pdf";
    QTest::newRow("typed with a space") << "file:///home/marie/relevé de mars.pdf" << "/home/marie/relevé de mars.pdf";
    QTest::newRow("this machine named") << "file://localhost/tmp/bail.pdf" << "/tmp/bail.pdf";
    QTest::newRow("blanks around it") << "  file:///tmp/bail.pdf " << "/tmp/bail.pdf";
    QTest::newRow("in capitals") << "FILE:///tmp/bail.pdf" << "/tmp/bail.pdf";
    QTest::newRow("another scheme, as it is") << "https://nubo.example/bail.pdf" << "https://nubo.example/bail.pdf";
    QTest::newRow("the scheme alone, as it is") << "file:" << "file:";
    QTest::newRow("empty") << "" << "";
}

void TestWindowKeys::documentAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    // The expected value passes through toNativeSeparators too. Every row, the https one included,
    // is therefore compared in the platform's separators.
    QCOMPARE(localDocumentPath(typed), QDir::toNativeSeparators(path));
}

// With urls, the first local file wins and remote ones are skipped. With text, only a single
// absolute path or file address counts, one trailing line break allowed, and only when textToo is
// true.
void TestWindowKeys::droppedDocuments_data()
{
    QTest::addColumn<QString>("kind");  // "urls", separated by spaces, or "text"
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("textToo");
    QTest::addColumn<QString>("path");  // empty: not a document
    QTest::newRow("a file manager's file") << "urls" << "file:///home/marie/bail.pdf" << true << "/home/marie/bail.pdf";
    QTest::newRow("a file, where text is not taken") << "urls" << "file:///tmp/bail.pdf" << false << "/tmp/bail.pdf";
    QTest::newRow("several: the first local one")
        << "urls" << "https://nubo.example/a.pdf file:///tmp/b.pdf file:///tmp/c.pdf" << true << "/tmp/b.pdf";
    QTest::newRow("no local file") << "urls" << "https://nubo.example/a.pdf" << true << "";
    QTest::newRow("a path as text") << "text" << "/home/marie/bail.pdf" << true << "/home/marie/bail.pdf";
    QTest::newRow("a path as text, where text is not taken") << "text" << "/home/marie/bail.pdf" << false << "";
    QTest::newRow("a file address as text") << "text" << "file:///tmp/relev%C3%A9.pdf" << true << "/tmp/relevé.pdf";
    QTest::newRow("a path and a line break") << "text" << "/tmp/bail.pdf\n" << true << "/tmp/bail.pdf";
    QTest::newRow("words") << "text" << "Bonjour" << true << "";
    QTest::newRow("a relative path") << "text" << "bail.pdf" << true << "";
    QTest::newRow("two paths") << "text" << "/tmp/a.pdf\n/tmp/b.pdf" << true << "";
    QTest::newRow("a number") << "text" << "01 23 45 67 89" << true << "";
}

void TestWindowKeys::droppedDocuments()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(bool, textToo);
    QFETCH(QString, path);
    const auto data = mimeData(kind, value);
    // An empty expected path means droppedDocument finds nothing to take from this data.
    QCOMPARE(droppedDocument(*data, textToo), path.isEmpty() ? QString() : QDir::toNativeSeparators(path));
}

// An empty target means the main window itself, otherwise a child found by object name. The token
// {doc} is replaced by the test's real document, so taken drops can be checked against an existing
// file.
void TestWindowKeys::dropFillsTheDocument_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");  // {doc} is the test's document
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("taken");
    // Kept as an int because the column is an int. The test turns it back into Qt::DropActions
    // before dropping.
    const int copyOrMove = int(Qt::CopyAction | Qt::MoveAction);
    QTest::newRow("a file on the window") << "" << "urls" << "file://{doc}" << copyOrMove << true;
    QTest::newRow("a file on a label") << "documentLabel" << "urls" << "file://{doc}" << copyOrMove << true;
    // The page shows a strip under the buttons; it takes no drop of the user's.
    QTest::newRow("a file on the hidden page") << "webView" << "urls" << "file://{doc}" << copyOrMove << true;
    QTest::newRow("a file on the document field") << "documentEdit" << "urls" << "file://{doc}" << copyOrMove << true;
    QTest::newRow("a path as text on the field") << "documentEdit" << "text" << "{doc}" << copyOrMove << true;
    QTest::newRow("a file address as text on the window") << "" << "text" << "file://{doc}" << copyOrMove << true;
    QTest::newRow("a file on the recipient field") << "faxEdit" << "urls" << "file://{doc}" << copyOrMove << true;
    // The recipient field keeps its text drops: a number dragged from a letter.
    QTest::newRow("a path as text on the recipient field") << "faxEdit" << "text" << "{doc}" << copyOrMove << false;
    QTest::newRow("words on the window") << "" << "text" << "Bonjour" << copyOrMove << false;
    QTest::newRow("words on the hidden page") << "webView" << "text" << "Bonjour" << copyOrMove << false;
    // Taken, the file would be removed by a source that moves it.
    QTest::newRow("a file that may only move") << "" << "urls" << "file://{doc}" << int(Qt::MoveAction) << false;
}

// Both fields are filled first with values no drop would produce. A drop that is not taken then
// shows as the document field still holding its old path.
void TestWindowKeys::dropFillsTheDocument()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(int, actions);
    QFETCH(bool, taken);
    MainWindow &form = *m_window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    m_window->edit("documentEdit")->setText(QStringLiteral("/ancien/courrier.pdf"));
    m_window->edit("faxEdit")->setText(QStringLiteral("0102030405"));
    // findChild searches recursively by object name, so nested widgets such as the hidden page are
    // reached too.
    QWidget *widget = target.isEmpty() ? static_cast<QWidget *>(&form) : form.findChild<QWidget *>(target);
    QVERIFY(widget);
    const auto data = mimeData(kind, QString(value).replace(QStringLiteral("{doc}"), m_document));

    // For the move-only row, taking the file would have the source delete it. The window must
    // refuse it at the enter stage instead.
    const DropResult result = drop(widget, *data, Qt::DropActions(actions));

    // A taken drop is answered with CopyAction even when Move was offered too. The field then
    // shows the document in native separators.
    if (taken) {
        QVERIFY(result.entered);
        QVERIFY(result.dropped);
        QCOMPARE(result.action, Qt::CopyAction);
        QCOMPARE(m_window->edit("documentEdit")->text(), QDir::toNativeSeparators(m_document));
    } else {
        // Only the window and the hidden page must refuse already at enter. The recipient field
        // may accept a text drag, since it keeps text drops for itself.
        QCOMPARE(m_window->edit("documentEdit")->text(), QStringLiteral("/ancien/courrier.pdf"));
        if (target.isEmpty() || target == "webView")
            QVERIFY(!result.entered);
    }
    // The other fields as they were, unless a text drop of their own went in.
    if (kind == "urls")
        QCOMPARE(m_window->edit("faxEdit")->text(), QStringLiteral("0102030405"));
    // The login field starts empty in the fixture, and no drop, whatever its target, may write
    // into it.
    QCOMPARE(m_window->edit("loginEdit")->text(), QString());
}

void TestWindowKeys::fileAddressTypedIsSentAsItsFile()
{
    // Pasted from a browser's address bar: once « introuvable », now the file itself.
    m_window.reset();  // its hooks go before the next one's come
    // Built from scratch with an address argument and no journal from init. The one row read back
    // later can only come from this send.
    m_window = std::make_unique<WindowFixture>(QStringLiteral("http://127.0.0.1:9"));
    m_document = m_window->folder() + QStringLiteral("/bail.pdf");
    writeRandomDocument(m_document, 100);
    // The document is given as a fully encoded file address, escapes and all, the way a browser's
    // address bar would hand it over.
    m_window->fill(TestAccount::Login, TestAccount::Password, TestAccount::Recipient,
                   QUrl::fromLocalFile(m_document).toString(QUrl::FullyEncoded));
    // The form resolves the address right away, so what is sent is a native local path.
    QCOMPARE(m_window->form->documentPath(), QDir::toNativeSeparators(m_document));
    m_window->form->show();

    m_window->sendButton()->click();

    // On failure the messages shown so far are printed, joined with " / ".
    QVERIFY2(!m_window->messages.contains(Expected::DocumentMissing), qPrintable(m_window->messages.join(" / ")));
    const QList<JournalEntry> rows = Journal(m_window->form->journalPath()).latest(1);
    QCOMPARE(rows.size(), 1);
    // The journal keeps the path with forward slashes, compared without native conversion, unlike
    // the form's field above.
    QCOMPARE(rows.first().documentPath, m_document);
    QCOMPARE(rows.first().documentName, QStringLiteral("bail.pdf"));
}

void TestWindowKeys::lastFolderKeptInItsSection()
{
    // The lines end in CRLF. The startsWith check below then proves that the [Connection] bytes
    // were kept exactly, line endings included.
    const QByteArray connection = "[Connection]\r\nLogin=0123456789\r\nHideSender=1\r\n";
    writeAll(m_window->settingsPath(), connection);
    m_window->reopen();
    // No LastFolder has been saved yet, so the form offers no folder of its own.
    QCOMPARE(m_window->form->documentFolder(), QString());
    const QString folder = m_window->folder() + QStringLiteral("/Courrier à envoyer");
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = folder + QStringLiteral("/lettre.pdf");
    writeRandomDocument(chosen, 10);
    // The hook stands in for the file dialog: it gets the dialog's title, ignores it, and returns
    // the chosen file as if picked.
    MainWindow::documentDialogHook.set([chosen](const QString &) { return chosen; });
    m_window->control<QPushButton>("browseButton")->click();
    QCOMPARE(m_window->edit("documentEdit")->text(), QDir::toNativeSeparators(chosen));

    // Its own section, [Connection] left as it was.
    const QByteArray saved = readAll(m_window->settingsPath());
    QVERIFY2(saved.startsWith(connection), saved.constData());
    // The folder of the chosen file goes under [MainWindow], in native separators, and
    // [Connection] gets no LastFolder key.
    QCOMPARE(readIniValue(m_window->settingsPath(), QStringLiteral("MainWindow"), QStringLiteral("LastFolder")),
             QDir::toNativeSeparators(folder));
    QCOMPARE(readIniValue(m_window->settingsPath(), QStringLiteral("Connection"), QStringLiteral("LastFolder")),
             QString());
    // Kept for the next start; a cancelled dialog keeps it too.
    MainWindow::documentDialogHook.set([](const QString &) { return QString(); });
    m_window->reopen();
    m_window->control<QPushButton>("browseButton")->click();
    QCOMPARE(m_window->form->documentFolder(), QDir::toNativeSeparators(folder));
    // A folder gone since: the dialog's own choice.
    QVERIFY(QDir(folder).removeRecursively());
    // Expected empty right after the removal, with no reopen in between. The folder's existence is
    // therefore checked each time the folder is asked for.
    QCOMPARE(m_window->form->documentFolder(), QString());
}

// Each row is added once for Return and once for the keypad Enter, named like "main, browseButton:
// Return". The done column says which outcome the test waits for.
void TestWindowKeys::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");  // main, history, book
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("done");  // what pressing it does
    for (const auto &[key, name] : {std::pair{int(Qt::Key_Return), "Return"}, std::pair{int(Qt::Key_Enter), "Enter"}}) {
        // Called only inside the same loop iteration, so capturing key and name by reference is
        // enough.
        const auto row = [&](const char *window, const char *button, const char *done) {
            QTest::addRow("%s, %s: %s", window, button, name) << window << button << key << done;
        };
        row("main", "browseButton", "file dialog");
        row("main", "historyButton", "history");
        row("main", "addressBookButton", "address book");
        row("main", "coverButton", "cover dialog");
        row("main", "previewButton", "preview refused");
        row("history", "openButton", "document opened");
        row("history", "resendButton", "fields filled");
        row("history", "closeButton", "closed");
        row("book", "addButton", "contact dialog");
        row("book", "editButton", "contact dialog");
        row("book", "closeButton", "closed");
    }
}

// Every hook appends to asked and declines, so no real dialog or viewer ever opens. The chosen
// window is shown, the named button focused, and the key sent to it. The test then waits for the
// expected outcome and checks that it happened once.
void TestWindowKeys::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, done);
    MainWindow &form = *m_window->form;
    QStringList asked;
    MainWindow::documentDialogHook.set([&](const QString &title) {
        asked.append(title);
        return QString();
    });
    HistoryWindow::openDocumentHook.set([&](const QString &path) {
        asked.append(path);
        return true;
    });
    ContactDialog::testHook = [&](const Contact &, const QString &message) -> std::optional<Contact> {
        asked.append(message);
        return std::nullopt;
    };
    QWidget *shown = &form;
    // showHistory and showAddressBook return the window they bring up. The main window is shown
    // directly.
    if (window == "history")
        shown = form.showHistory();
    else if (window == "book")
        shown = form.showAddressBook();
    else
        form.show();
    QVERIFY(activate(shown));
    auto *pressed = shown->findChild<QAbstractButton *>(button);
    QVERIFY(pressed);
    // A disabled button would ignore the key. History's openButton, for one, needs the journal's
    // run whose document exists.
    QVERIFY(pressed->isEnabled());
    pressed->setFocus(Qt::TabFocusReason);
    // Focus changes arrive through the event loop, so the comparison is polled rather than read
    // once.
    QTRY_COMPARE(QApplication::focusWidget(), pressed);

    QTest::keyClick(pressed, Qt::Key(key));

    // Looked up on each call, because these windows may only be created once the key has been
    // handled.
    const auto history = [&] { return form.findChild<HistoryWindow *>(); };
    const auto book = [&] { return form.findChild<AddressBookWindow *>(); };
    // The hook receives the dialog's title, so this row checks that the browse dialog opened and
    // not some other one.
    if (done == "file dialog")
        QTRY_COMPARE(asked, QStringList{QStringLiteral("Fichier PDF à envoyer")});
    else if (done == "history")
        QTRY_VERIFY(history() && history()->isVisible());
    else if (done == "address book")
        QTRY_VERIFY(book() && book()->isVisible());
    else if (done == "document opened")
        QTRY_COMPARE(asked, QStringList{m_document});
    else if (done == "fields filled")
        QTRY_COMPARE(m_window->edit("documentEdit")->text(), QDir::toNativeSeparators(m_document));
    else if (done == "closed")
        QTRY_VERIFY(!shown->isVisible());
    else if (done == "contact dialog")
        QTRY_COMPARE(asked.size(), 1);
    else if (done == "cover dialog")
        QTRY_VERIFY(form.findChild<CoverDialog *>() && form.findChild<CoverDialog *>()->isVisible());
    else if (done == "preview refused")  // the document field is empty: said by its box
        QTRY_COMPARE(m_window->messages.size(), 1);
    else
        QFAIL("unknown outcome");
    // Once: the press is the button's, not the window's too.
    QTest::qWait(50);
    // Only the hook outcomes fill asked. There, a second entry after the wait would show that the
    // window handled the key as well as the button.
    if (!asked.isEmpty())
        QCOMPARE(asked.size(), 1);
}

void TestWindowKeys::enterInTheContactDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Annuler") << "Annuler" << false;
    QTest::newRow("OK") << "OK" << true;
}

// A real dialog on the fixture's journal, with the fields set to a new contact. The journal is
// read afterwards, so only OK may store that contact.
void TestWindowKeys::enterInTheContactDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    ContactDialog dialog(m_window->form->journalPath(), Contact{});
    dialog.setFields(Contact{0, QStringLiteral("Notaire"), QStringLiteral("0311111111"), QString()});
    QVERIFY(activate(&dialog));
    QPushButton *pressed = nullptr;
    // Buttons are found by their shown text; if several match, the last one found is used.
    for (QPushButton *candidate : dialog.findChildren<QPushButton *>()) {
        if (candidate->text() == button)
            pressed = candidate;
    }
    QVERIFY(pressed);
    pressed->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), pressed);
    QTest::keyClick(pressed, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isVisible());
    // The result must match the button pressed: Enter triggers the focused button, not the
    // dialog's default one.
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    bool named = false;
    // A fresh Journal on the same path reads what the dialog stored, if anything.
    for (const Contact &contact : Journal(m_window->form->journalPath()).contacts())
        named = named || contact.name == QStringLiteral("Notaire");
    QCOMPARE(named, accepted);
}

// Seven places times two keys give fourteen rows, named like "Ctrl+H from history's searchEdit,
// main window hidden".
void TestWindowKeys::windowKeysFromEveryWindow_data()
{
    QTest::addColumn<QString>("from");    // main, history, book
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("mainShown");  // false: opened from the launcher's action alone
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened");  // the window the key brings up
    struct Place {
        const char *window;
        const char *focus;
        bool mainShown;
    };
    const Place places[] = {{"main", "faxEdit", true},          {"history", "searchEdit", true},
                            {"history", "historyView", true},   {"book", "contactsView", true},
                            {"history", "searchEdit", false},   {"history", "historyView", false},
                            {"book", "contactsView", false}};
    for (const Place &place : places) {
        const QString where = QStringLiteral("%1's %2%3").arg(QLatin1String(place.window), QLatin1String(place.focus),
                                                              place.mainShown ? QString() : QStringLiteral(", main window hidden"));
        QTest::newRow(qPrintable(QStringLiteral("Ctrl+H from ") + where))
            << place.window << place.focus << place.mainShown << int(Qt::Key_H) << "history";
        QTest::newRow(qPrintable(QStringLiteral("Ctrl+K from ") + where))
            << place.window << place.focus << place.mainShown << int(Qt::Key_K) << "book";
    }
}

// The main window is shown only for rows that ask for it. The other windows are still opened
// through it, then activated with focus on the named widget, and the key is sent there.
void TestWindowKeys::windowKeysFromEveryWindow()
{
    QFETCH(QString, from);
    QFETCH(QString, focus);
    QFETCH(bool, mainShown);
    QFETCH(int, key);
    QFETCH(QString, opened);
    MainWindow &form = *m_window->form;
    if (mainShown) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    QWidget *window = &form;
    if (from == "history")
        window = form.showHistory();
    else if (from == "book")
        window = form.showAddressBook();
    QVERIFY(activate(window));
    QWidget *focused = window->findChild<QWidget *>(focus);
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    // Where a text field could take Ctrl+H or Ctrl+K for an edit of its own.
    if (auto *field = qobject_cast<QLineEdit *>(focused)) {
        // The cursor sits after the first character of a non-empty text. A field that took the key
        // as an edit of its own would therefore change that text.
        field->setText(QStringLiteral("0147"));
        field->setCursorPosition(1);
    }

    QTest::keyClick(focused, Qt::Key(key), Qt::ControlModifier);

    // Both windows are looked up as children of the main window, the same objects that showHistory
    // and showAddressBook bring up.
    QWidget *expected = opened == "history" ? static_cast<QWidget *>(form.findChild<HistoryWindow *>())
                                            : static_cast<QWidget *>(form.findChild<AddressBookWindow *>());
    QTRY_VERIFY(expected && expected->isVisible());
    // The key must also activate the opened window, not just show it behind the current one.
    QTRY_COMPARE(QApplication::activeWindow(), expected);
    // The key is the window's: a field's text is left as it was.
    if (auto *field = qobject_cast<QLineEdit *>(focused))
        QCOMPARE(field->text(), QStringLiteral("0147"));
    // The keys never change the main window's visibility: hidden stays hidden, shown stays shown.
    QCOMPARE(form.isVisible(), mainShown);
}

// The field and its neighbours are checked against fixed design geometries. The button must sit
// inside the recipient field, against its right end, reachable by Tab and labelled for
// accessibility.
void TestWindowKeys::addressBookButtonInTheField()
{
    MainWindow &form = *m_window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLineEdit *fax = m_window->edit("faxEdit");
    auto *button = form.findChild<QToolButton *>(QStringLiteral("addressBookButton"));
    QVERIFY(button);
    // Inside the field, at its end; the field where the design puts it.
    QCOMPARE(fax->geometry(), QRect(178, 103, 227, 21));
    QCOMPARE(button->parentWidget(), fax);
    QVERIFY(fax->rect().contains(button->geometry()));
    // The right inset equals the bottom gap. For example, a field whose rect ends at bottom 20 and
    // a button ending at 18 give a gap of 2, so the button's right edge must be the field's right
    // minus 2.
    QCOMPARE(button->geometry().right(), fax->rect().right() - (fax->rect().bottom() - button->geometry().bottom()));
    QVERIFY(button->isVisible());
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    // Typed text stops before it.
    QVERIFY(fax->textMargins().right() >= button->width());
    QCOMPARE(button->accessibleName(), QStringLiteral("Carnet d'adresses…"));
    QVERIFY(button->toolTip().contains(QStringLiteral("Ctrl+K")));
    QVERIFY(!button->icon().isNull());
    // Nothing else moved.
    QCOMPARE(m_window->hideSender()->geometry(), QRect(178, 127, 227, 17));
    QCOMPARE(m_window->sendButton()->geometry(), QRect(119, 240, 92, 25));
}

// Only opening by the button puts the book in choosing mode. The Ctrl+K row checks that Enter
// there still edits the contact.
void TestWindowKeys::addressBookFillsTheRecipient_data()
{
    QTest::addColumn<QString>("opened");  // "button" (Space on it) or "ctrl+k"
    QTest::addColumn<QString>("how");     // how the second contact is taken
    QTest::addColumn<bool>("filled");
    QTest::newRow("Enter on the contact") << "button" << "enter" << true;
    QTest::newRow("a double click on the contact") << "button" << "double click" << true;
    QTest::newRow("« Choisir »") << "button" << "choose" << true;
    QTest::newRow("Esc: nothing chosen") << "button" << "escape" << false;
    // Opened to look after the book, Enter edits a contact as before.
    QTest::newRow("opened with Ctrl+K, Enter edits") << "ctrl+k" << "enter" << false;
}

// The recipient field is set first and the book opened one way or the other. The second contact is
// then taken as the row says. Either its number fills the field and the book closes, or the field
// is left as it was.
void TestWindowKeys::addressBookFillsTheRecipient()
{
    QFETCH(QString, opened);
    QFETCH(QString, how);
    QFETCH(bool, filled);
    MainWindow &form = *m_window->form;
    QStringList edited;
    // Records each contact shown to the edit dialog and declines, so no edit is ever saved.
    ContactDialog::testHook = [&](const Contact &shown, const QString &) -> std::optional<Contact> {
        edited.append(shown.name);
        return std::nullopt;
    };
    QVERIFY(activate(&form));
    QLineEdit *fax = m_window->edit("faxEdit");
    fax->setText(QStringLiteral("0102030405"));
    auto *button = form.findChild<QToolButton *>(QStringLiteral("addressBookButton"));
    if (opened == "button") {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    } else {
        QTest::keyClick(fax, Qt::Key_K, Qt::ControlModifier);
    }
    auto *book = form.findChild<AddressBookWindow *>();
    QTRY_VERIFY(book && book->isVisible());
    // Opening through the button alone sets choosing mode, and only then is the Choose button
    // visible.
    QCOMPARE(book->isChoosing(), opened == "button");
    auto *choose = book->findChild<QPushButton *>(QStringLiteral("chooseButton"));
    QVERIFY(choose);
    QCOMPARE(choose->isVisible(), opened == "button");
    auto *table = book->findChild<QTableWidget *>(QStringLiteral("contactsView"));
    // The book is activated before any key is sent to its table. For the button rows, focus is
    // expected on the table on its own.
    QVERIFY(activate(book));
    if (opened == "button")
        QTRY_COMPARE(QApplication::focusWidget(), table);
    // Also done for the Ctrl+K row, where the test does not rely on where the book put focus.
    table->setFocus();
    table->selectRow(1);  // by name: « Étude Dupont », then « Mairie »
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Mairie"));

    if (how == "enter")
        QTest::keyClick(table, Qt::Key_Return);
    else if (how == "double click") {
        // The first click, then the second as the window system tells it.
        const QPoint row = table->visualItemRect(table->item(1, 0)).center();
        // A plain click comes first, then the double click, matching the order in which the window
        // system reports one.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row);
    }
    else if (how == "choose")
        choose->click();
    else
        QTest::keyClick(table, Qt::Key_Escape);

    if (filled) {
        // 0298765432 is the second contact's number, so the selected row, not the first, was the
        // one taken.
        QTRY_COMPARE(fax->text(), QStringLiteral("0298765432"));
        QVERIFY(!book->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &form);
        QTRY_COMPARE(QApplication::focusWidget(), fax);
        // Saved as a field left is.
        QCOMPARE(readIniValue(m_window->settingsPath(), QStringLiteral("Connection"), QStringLiteral("Fax")),
                 QStringLiteral("0298765432"));
        // Opened again with Ctrl+K: to look after the book, not to choose.
        form.showAddressBook();
        QVERIFY(!book->isChoosing());
        QVERIFY(!choose->isVisible());
    } else {
        // Waiting briefly gives a wrong fill a chance to show. Only the Ctrl+K row with Enter
        // opens the edit dialog, on the selected contact; Escape opens nothing.
        QTest::qWait(50);
        QCOMPARE(fax->text(), QStringLiteral("0102030405"));
        QCOMPARE(edited, how == "enter" ? QStringList{QStringLiteral("Mairie")} : QStringList{});
    }
}

// Builds the application object and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
