// A fax as fax users make it, from the window: several documents chosen in the file
// dialog, dropped or typed, in order; a cover page and its dialog, whose choice is the
// next faxes' default; the preview of the fax as it would go, page by page.
#include "support/TestFiles.h"
#include "support/TestPdf.h"
#include "support/WindowFixture.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "fax/FaxSubmission.h"
#include "gui/CoverDialog.h"
#include "gui/PreviewWindow.h"
#include "journal/Journal.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>

namespace {

// Writes a PDF at path from numberedPages(pages) through writeMarkedPdf. QVERIFY2 returns only
// from this helper on failure, so the calling test carries on to its own checks with the test
// already marked failed.
void writePdf(const QString &path, int pages)
{
    QVERIFY2(writeMarkedPdf(path, numberedPages(pages)), qPrintable(path));
}

// Plays a whole drag and drop at the target's centre by sending enter, move and drop events one
// after another, synchronously. The enter event must be accepted, as a real drag would stop there
// otherwise, and the drop must be accepted too; the move event's answer is not checked.
void sendDrop(QWidget *target, const QMimeData &data)
{
    // The point is in the target's own coordinates, which is what the drag events sent to it
    // expect.
    const QPoint point = target->rect().center();
    // Copy and move are both offered, so a target that accepts either action passes.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
}

// Expected paths go through this because the form stores and shows paths with native separators.
// On Unix it changes nothing; elsewhere each '/' becomes the platform separator.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Each slot runs against a fresh WindowFixture made in init and dropped in cleanup. For the
// data-driven slots, QtTest runs init, the slot and cleanup once per row of the matching _data
// function.
class TestFaxWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void documentsChosenInTheDialog_data();
    void documentsChosenInTheDialog();
    void documentsDropped_data();
    void documentsDropped();
    void documentsTyped_data();
    void documentsTyped();
    void newControlsInTheLayout();
    void coverDialogByKeyboard();
    void coverDialogCancelledChangesNothing();
    void coverDefaultReadBack();
    void coverButtonSaysItIsJoined();
    void controlsHeldDuringARun();
    void previewOfTwoDocuments_data();
    void previewOfTwoDocuments();
    void previewKeys();
    void previewOneAtATime();
    void previewClosesWithTheWindow();
    void previewOfALonePdf();
    void previewOfALoneDocOrXls_data();
    void previewOfALoneDocOrXls();
    void previewRefusedAsTheSendIs_data();
    void previewRefusedAsTheSendIs();
    void previewOfAnEmptyFieldNamesIt();
    void previewNamesTheRecipientAsTheAddressBookDoes();

private:
    // Joins with '/', not the native separator, so comparisons with what the form shows wrap these
    // paths in native().
    QString file(const QString &name) const { return m_window->folder() + QLatin1Char('/') + name; }
    QLineEdit *documentEdit() const { return m_window->edit("documentEdit"); }
    QPushButton *button(const char *name) const { return m_window->control<QPushButton>(name); }
    // Presses the cover button from the keyboard and returns the dialog once it is exposed, or
    // null.
    CoverDialog *openCover();

    // Held by pointer so that controlsHeldDuringARun can replace the fixture with one built from
    // other arguments, and so cleanup can destroy it before the hooks are cleared.
    std::unique_ptr<WindowFixture> m_window;
};

void TestFaxWindow::init()
{
    // A new fixture each time, so no documents, settings or cover choice carry over from the
    // previous test or row.
    m_window = std::make_unique<WindowFixture>();
    m_window->form->show();
    // Focus, geometry and visibility checks need the window really shown, not only asked to show.
    QVERIFY(QTest::qWaitForWindowExposed(m_window->form.get()));
}

void TestFaxWindow::cleanup()
{
    m_window.reset();
    // The hooks are static and outlive the fixture; clearing them stops a stubbed dialog set by
    // one test from answering the browse button in the next.
    MainWindow::documentDialogHook.clear();
    MainWindow::documentsDialogHook.clear();
}

void TestFaxWindow::documentsChosenInTheDialog_data()
{
    // The document names are written into the fixture's folder before the browse button is
    // clicked.
    QTest::addColumn<QStringList>("names");
    // The folder is temporary and differs for each fixture, so it is substituted at run time.
    QTest::addColumn<QString>("shown");  // {dir}: the folder
    // A lone document shows bare, without the quotes that several documents each get.
    QTest::newRow("one, as ever") << QStringList{"lettre.pdf"} << "{dir}/lettre.pdf";
    QTest::newRow("two, in the dialog's order") << QStringList{"lettre.pdf", "annexe.jpg"}
                                                << "\"{dir}/lettre.pdf\" \"{dir}/annexe.jpg\"";
    // The order is the dialog's, not sorted: c.txt stays first, and the name with a space is
    // quoted like the others.
    QTest::newRow("three, the last first") << QStringList{"c.txt", "a.pdf", "b plan.png"}
                                           << "\"{dir}/c.txt\" \"{dir}/a.pdf\" \"{dir}/b plan.png\"";
}

void TestFaxWindow::documentsChosenInTheDialog()
{
    QFETCH(QStringList, names);
    QFETCH(QString, shown);
    // The files are written before being chosen, so each path the stubbed dialog returns exists.
    QStringList chosen;
    for (const QString &name : names) {
        writeAll(file(name), "x");
        chosen.append(file(name));
    }
    QString title;
    // Stands in for the multiple-file dialog: it records the title the form passes and returns the
    // chosen paths as if the user had picked them.
    MainWindow::documentsDialogHook.set([&](const QString &shownTitle) {
        title = shownTitle;
        return chosen;
    });
    // An earlier path is set first, to show that the dialog's choice replaces it rather than
    // adding to it.
    documentEdit()->setText(QStringLiteral("/ancien/courrier.pdf"));

    button("browseButton")->click();

    QCOMPARE(title, QStringLiteral("Fichier PDF à envoyer"));
    // QString::replace works in place, hence the copy of shown. With the folder /tmp/f,
    // "{dir}/lettre.pdf" becomes /tmp/f/lettre.pdf before native().
    QCOMPARE(documentEdit()->text(), native(QString(shown).replace(QStringLiteral("{dir}"), m_window->folder())));
    QStringList expected;
    for (const QString &path : chosen)
        expected.append(native(path));
    // The request, documents() and documentPath() must agree; documentPath() is the first document
    // chosen.
    QCOMPARE(m_window->form->request().documents, expected);
    QCOMPARE(m_window->form->documents(), expected);
    QCOMPARE(m_window->form->documentPath(), expected.front());
    // The whole list in the tooltip, one a line; a lone document has none, as before.
    QCOMPARE(documentEdit()->toolTip(), expected.size() > 1 ? expected.join(QLatin1Char('\n')) : QString());
    // The next dialog opens where these were.
    QCOMPARE(m_window->form->documentFolder(), native(m_window->folder()));

    // Cancelled, the documents stay.
    MainWindow::documentsDialogHook.set([](const QString &) { return QStringList(); });
    // The stub now returns an empty list, as a cancelled dialog would.
    button("browseButton")->click();
    QCOMPARE(m_window->form->request().documents, expected);
}

void TestFaxWindow::documentsDropped_data()
{
    // The object name of the widget the drop is sent to; an empty name means the form itself.
    QTest::addColumn<QString>("target");
    QTest::newRow("on the field") << "documentEdit";
    QTest::newRow("on the window") << "";
    // A drop on the recipient field must still fill the documents, and leave the recipient's
    // number as it was.
    QTest::newRow("on the recipient field") << "faxEdit";
}

void TestFaxWindow::documentsDropped()
{
    QFETCH(QString, target);
    // An accent and a space in the names check the conversion from file URL to local path.
    const QStringList names{"relevé.pdf", "annexe 2.jpg", "a.txt"};
    // A remote address comes first in the drop; it must not appear among the documents.
    QList<QUrl> urls{QUrl(QStringLiteral("https://nubo.example/ailleurs.pdf"))};
    QStringList expected;
    for (const QString &name : names) {
        writeAll(file(name), "x");
        urls.append(QUrl::fromLocalFile(file(name)));
        expected.append(native(file(name)));
    }
    QMimeData data;
    data.setUrls(urls);
    // Filled so the test can check afterwards that a drop onto this field did not touch its text.
    m_window->edit("faxEdit")->setText(QStringLiteral("0102030405"));
    // The cast gives both branches of the conditional the same type, QWidget *.
    QWidget *widget = target.isEmpty() ? static_cast<QWidget *>(m_window->form.get())
                                       : m_window->form->findChild<QWidget *>(target);

    sendDrop(widget, data);

    // In the order of the drop, what is not a local file left out.
    QCOMPARE(m_window->form->request().documents, expected);
    // Three dropped documents, so the tooltip lists them, one per line.
    QCOMPARE(documentEdit()->toolTip(), expected.join(QLatin1Char('\n')));
    QCOMPARE(m_window->edit("faxEdit")->text(), QStringLiteral("0102030405"));
}

void TestFaxWindow::documentsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("documents");
    // Typing, unlike the dialog, may leave a path unquoted; with one path, its spaces belong to
    // it.
    QTest::newRow("one path") << "/home/u/lettre.pdf" << QStringList{"/home/u/lettre.pdf"};
    QTest::newRow("one path with spaces") << "/home/u/mes lettres/a.pdf" << QStringList{"/home/u/mes lettres/a.pdf"};
    QTest::newRow("quoted paths") << "\"/home/u/lettre.pdf\" \"/home/u/annexe.jpg\""
                                  << QStringList{"/home/u/lettre.pdf", "/home/u/annexe.jpg"};
    // A percent-encoded file address among the paths comes out as the local path in the expected
    // column.
    QTest::newRow("a file address among them") << "\"file:///tmp/relev%C3%A9.pdf\" \"/tmp/b.pdf\""
                                               << QStringList{"/tmp/relevé.pdf", "/tmp/b.pdf"};
    // A quote left open runs to the end of the text and still gives a document.
    QTest::newRow("one left open") << "\"/a.pdf\" \"/b c.pdf" << QStringList{"/a.pdf", "/b c.pdf"};
    // An empty field gives an empty list, not a list holding one empty path.
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestFaxWindow::documentsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, documents);
    QLineEdit *edit = documentEdit();
    // The edit takes focus first so that the key events below reach it as a user's typing would.
    edit->setFocus(Qt::OtherFocusReason);
    // The text arrives key by key through events, not set in one call.
    QTest::keyClicks(edit, typed);
    QStringList expected;
    for (const QString &path : documents)
        expected.append(native(path));
    // The request is built from the field's text as typed, so the parsing rules in the data rows
    // are checked through it.
    QCOMPARE(m_window->form->request().documents, expected);
}

void TestFaxWindow::newControlsInTheLayout()
{
    // Between the document field and the buttons, in the strip the design leaves
    // empty: nothing of the design moves.
    QCOMPARE(button("coverButton")->geometry(), QRect(32, 214, 110, 21));
    // These exact rectangles pin the new buttons into the strip under the document field and check
    // that the design's own controls keep their places.
    QCOMPARE(button("previewButton")->geometry(), QRect(325, 214, 80, 21));
    QCOMPARE(documentEdit()->geometry(), QRect(32, 189, 333, 21));
    QCOMPARE(button("browseButton")->geometry(), QRect(371, 189, 34, 21));
    QCOMPARE(button("sendButton")->geometry(), QRect(119, 240, 92, 25));
    QCOMPARE(button("previewButton")->text(), QStringLiteral("Aperçu…"));
    QCOMPARE(button("coverButton")->text(), QStringLiteral("Page de garde…"));
    // Both new buttons must be visible, reachable with Tab, and wide enough for their text.
    for (const char *name : {"coverButton", "previewButton"}) {
        QPushButton *control = button(name);
        QVERIFY(control->isVisible());
        // TabFocus is tested as a bit, since StrongFocus and WheelFocus include it.
        QVERIFY(control->focusPolicy() & Qt::TabFocus);
        // Its whole text shows.
        QVERIFY2(control->fontMetrics().horizontalAdvance(control->text()) < control->width() - 8, name);
    }
    // A screen reader hears the same words as the button's visible text.
    QCOMPARE(button("previewButton")->accessibleName(), QStringLiteral("Aperçu…"));
    QCOMPARE(button("coverButton")->accessibleName(), QStringLiteral("Page de garde…"));
}

CoverDialog *TestFaxWindow::openCover()
{
    // Pressing Space on the focused button is how a keyboard user opens the dialog; keyClick must
    // return while the dialog is still open, so the test can find and drive it.
    QPushButton *cover = button("coverButton");
    cover->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(cover, Qt::Key_Space);
    // The dialog is looked for among the form's children.
    CoverDialog *dialog = m_window->form->findChild<CoverDialog *>();
    // Null when no dialog was found or when it was never exposed.
    return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

void TestFaxWindow::coverDialogByKeyboard()
{
    // Set so the test can check at the end that the connection settings were left as they were.
    m_window->edit("faxEdit")->setText(QStringLiteral("0102030405"));
    CoverDialog *dialog = openCover();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Page de garde"));
    // Either the modal flag or a window modality counts as modal.
    QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // QTRY_COMPARE waits, as focus reaches the checkbox only once the dialog is active.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->joinedBox());
    QCOMPARE(dialog->joinedBox()->text(), QStringLiteral("&Joindre une page de garde"));
    QVERIFY(!dialog->joinedBox()->isChecked());

    // Space toggles the checkbox that holds focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(dialog->joinedBox()->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->senderNameEdit());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Marie Durand"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->subjectEdit());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bail du 3 rue Haute"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->messageEdit());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bonjour,"));
    // In the multi-line message, Return adds a line break instead of accepting the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ci-joint le bail."));
    // Tab leaves the message, into which it types nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->buttons()->button(QDialogButtonBox::Ok));
    QCOMPARE(dialog->messageEdit()->toPlainText(), QStringLiteral("Bonjour,\nci-joint le bail."));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->buttons()->button(QDialogButtonBox::Cancel));
    // Mnemonics, each to its field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->subjectEdit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->senderNameEdit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->messageEdit());
    // Every field needs a non-empty accessible name; the object name in the failure message says
    // which field lacks one.
    for (QWidget *field : std::initializer_list<QWidget *>{dialog->joinedBox(), dialog->senderNameEdit(),
                                                           dialog->subjectEdit(), dialog->messageEdit()})
        QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
    QCOMPARE(dialog->senderNameEdit()->accessibleName(), QStringLiteral("Votre nom"));
    QCOMPARE(dialog->subjectEdit()->accessibleName(), QStringLiteral("Objet"));
    QCOMPARE(dialog->messageEdit()->accessibleName(), QStringLiteral("Message"));

    // Enter is OK, from a one-line field.
    dialog->subjectEdit()->setFocus(Qt::OtherFocusReason);
    // A QPointer becomes null once the dialog is deleted, so the wait below proves the dialog was
    // destroyed, not only hidden.
    QPointer<CoverDialog> open = dialog;
    // Return in a one-line field presses the default button, OK.
    QTest::keyClick(dialog->subjectEdit(), Qt::Key_Return);
    QTRY_VERIFY(!open);

    const FaxRequest request = m_window->form->request();
    QVERIFY(request.cover);
    QCOMPARE(request.cover->senderName, QStringLiteral("Marie Durand"));
    QCOMPARE(request.cover->subject, QStringLiteral("Bail du 3 rue Haute"));
    QCOMPARE(request.cover->message, QStringLiteral("Bonjour,\nci-joint le bail."));
    // Only the default choice and the sender's name are saved, for the next faxes.
    const CoverSettings saved = readCoverSettings(m_window->settingsPath());
    QVERIFY(saved.byDefault);
    QCOMPARE(saved.senderName, QStringLiteral("Marie Durand"));
    // This fax's words are not the file's.
    const QByteArray ini = readAll(m_window->settingsPath());
    // Subject and message belong to this fax only; the raw file is searched for them and printed
    // if they are found.
    QVERIFY2(!ini.contains("Bail du 3 rue Haute") && !ini.contains("ci-joint"), ini.constData());
    // The connection's keys as they were.
    QCOMPARE(readConnectionSettings(m_window->settingsPath()).fax, QStringLiteral("0102030405"));

    // Opened again: the same words, for this fax still.
    dialog = openCover();
    QVERIFY(dialog);
    QVERIFY(dialog->joinedBox()->isChecked());
    QCOMPARE(dialog->subjectEdit()->text(), QStringLiteral("Bail du 3 rue Haute"));
    QCOMPARE(dialog->messageEdit()->toPlainText(), QStringLiteral("Bonjour,\nci-joint le bail."));
    // Unchecked and accepted: no cover page, the words kept for later, the default off.
    QTest::keyClick(dialog->joinedBox(), Qt::Key_Space);
    open = dialog;
    dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!open);
    QVERIFY(!m_window->form->request().cover);
    QVERIFY(!readCoverSettings(m_window->settingsPath()).byDefault);
    QCOMPARE(readCoverSettings(m_window->settingsPath()).senderName, QStringLiteral("Marie Durand"));
}

void TestFaxWindow::coverDialogCancelledChangesNothing()
{
    // A saved sender name with the default off, read into the form before the dialog opens.
    writeCoverSettings(m_window->settingsPath(), {QStringLiteral("Cabinet Roux"), false});
    m_window->form->loadSettings();
    // Leaving a field for the button saves the fields, as ever: before the dialog.
    button("coverButton")->setFocus(Qt::OtherFocusReason);
    // Snapshot of the settings file, taken after the focus change has already saved the fields.
    const QByteArray before = readAll(m_window->settingsPath());
    CoverDialog *dialog = openCover();
    QVERIFY(dialog);
    QCOMPARE(dialog->senderNameEdit()->text(), QStringLiteral("Cabinet Roux"));
    dialog->joinedBox()->setChecked(true);
    dialog->senderNameEdit()->setText(QStringLiteral("Autre"));
    dialog->subjectEdit()->setText(QStringLiteral("Objet perdu"));
    QPointer<CoverDialog> open = dialog;
    // Escape rejects the dialog, so nothing changed in it may reach the request or the file.
    QTest::keyClick(dialog->subjectEdit(), Qt::Key_Escape);
    QTRY_VERIFY(!open);
    QVERIFY(!m_window->form->request().cover);
    // Byte for byte the same file: a cancelled dialog writes nothing.
    QCOMPARE(readAll(m_window->settingsPath()), before);
    // No check mark appears, since no cover page was joined.
    QCOMPARE(button("coverButton")->text(), QStringLiteral("Page de garde…"));
}

void TestFaxWindow::coverDefaultReadBack()
{
    CoverDialog *dialog = openCover();
    QVERIFY(dialog);
    dialog->joinedBox()->setChecked(true);
    // Accents and an ampersand check that the sender's name survives the round trip through the
    // settings file.
    dialog->senderNameEdit()->setText(QStringLiteral("Étude Lefèvre & fils"));
    dialog->subjectEdit()->setText(QStringLiteral("Pour ce fax"));
    // Accepted directly, without keys, since only what is saved matters here.
    dialog->accept();

    // The next start joins a cover page with the sender's name; its subject was this fax's.
    m_window->reopen();
    QVERIFY(m_window->form->coverJoined());
    const FaxRequest request = m_window->form->request();
    QVERIFY(request.cover);
    QCOMPARE(request.cover->senderName, QStringLiteral("Étude Lefèvre & fils"));
    // Subject and message were this fax's and are not carried over, so they come back empty.
    QCOMPARE(request.cover->subject, QString());
    QCOMPARE(request.cover->message, QString());
    QCOMPARE(button("coverButton")->text(), QStringLiteral("Page de garde… ✓"));
    // In the section the command line reads too.
    QCOMPARE(readIniValue(m_window->settingsPath(), QStringLiteral("Fax"), QStringLiteral("CoverPage")),
             QStringLiteral("1"));
}

void TestFaxWindow::coverButtonSaysItIsJoined()
{
    QPushButton *cover = button("coverButton");
    // Before any choice the button describes itself as joining no cover page.
    QCOMPARE(cover->accessibleDescription(), QStringLiteral("Aucune page de garde"));
    CoverDialog *dialog = openCover();
    QVERIFY(dialog);
    dialog->joinedBox()->setChecked(true);
    dialog->accept();
    // The check mark is added to the visible text once a cover page is joined.
    QCOMPARE(cover->text(), QStringLiteral("Page de garde… ✓"));
    // A screen reader hears the name without the mark, and what it means.
    QCOMPARE(cover->accessibleName(), QStringLiteral("Page de garde…"));
    QCOMPARE(cover->accessibleDescription(), QStringLiteral("Une page de garde sera jointe au fax"));
    QCOMPARE(cover->toolTip(), cover->accessibleDescription());
    // With the mark added, the text must still fit inside the button's width.
    QVERIFY(cover->fontMetrics().horizontalAdvance(cover->text()) < cover->width() - 8);
}

void TestFaxWindow::controlsHeldDuringARun()
{
    // A send that cannot reach its site: the buttons are held while it tries.
    m_window.reset();
    m_window = std::make_unique<WindowFixture>(QStringLiteral("http://127.0.0.1:9"), 2);
    m_window->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window->form.get()));
    const QString a = file("a.pdf");
    writePdf(a, 1);
    m_window->fill(TestAccount::Login, TestAccount::Password, TestAccount::Recipient, a);
    bool heldMeanwhile = false;
    // Runs each time the form posts a status during the send; each emission overwrites the flag,
    // so the last status posted decides. It records whether both buttons are disabled and whether
    // editCover and showPreview refuse by returning null.
    QObject::connect(m_window->form.get(), &MainWindow::statusPosted, m_window->form.get(), [&] {
        heldMeanwhile = !button("coverButton")->isEnabled() && !button("previewButton")->isEnabled()
                        && !m_window->form->editCover() && !m_window->form->showPreview();
    });
    // Focus sits on the preview button during the run, so disabling that button must not go wrong
    // while it holds focus.
    button("previewButton")->setFocus(Qt::OtherFocusReason);
    // send() returns only after the run has ended, so the flag is final and the buttons must be
    // enabled again.
    m_window->form->send();
    QVERIFY(heldMeanwhile);
    QVERIFY(button("coverButton")->isEnabled());
    QVERIFY(button("previewButton")->isEnabled());
}

void TestFaxWindow::previewOfTwoDocuments_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("pages");
    // Three PDF pages plus one page for the short text make 4; a cover page adds one more, making
    // 5.
    QTest::newRow("a PDF of 3 pages and a text") << false << 4;
    QTest::newRow("with a cover page") << true << 5;
}

void TestFaxWindow::previewOfTwoDocuments()
{
    QFETCH(bool, cover);
    QFETCH(int, pages);
    const QString pdf = file("lettre.pdf");
    writePdf(pdf, 3);
    const QString text = file("note.txt");
    writeAll(text, "Une ligne.\n");
    // Documents are set directly, without the field or a dialog.
    m_window->form->setDocuments({pdf, text});
    if (cover) {
        // editCover returns the dialog without waiting for it, so the test can check the box and
        // accept it.
        CoverDialog *dialog = m_window->form->editCover();
        dialog->joinedBox()->setChecked(true);
        dialog->accept();
    }
    button("previewButton")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(button("previewButton"), Qt::Key_Space);

    PreviewWindow *preview = m_window->form->findChild<PreviewWindow *>();
    QVERIFY(preview);
    // The preview opens without any message box.
    QVERIFY(m_window->messages.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QCOMPARE(preview->pageCount(), pages);
    // The title carries the page count, 4 or 5 here.
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax — %1 pages").arg(pages));
    // The preview opens on the first page, index 0.
    QCOMPARE(preview->currentPage(), 0);
}

void TestFaxWindow::previewKeys()
{
    const QString a = file("a.pdf");
    writePdf(a, 2);
    const QString b = file("b.pdf");
    writePdf(b, 2);
    // Two documents of two pages each: the preview shows them as one fax of 4 pages.
    m_window->form->setDocuments({a, b});
    QPointer<PreviewWindow> preview = m_window->form->showPreview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowActive(preview));
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax — 4 pages"));
    // The view has the keyboard, and says which page it shows.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(preview->view()));
    QCOMPARE(preview->view()->accessibleName(), QStringLiteral("Aperçu du fax"));
    // The description counts from 1, while currentPage counts from 0.
    QCOMPARE(preview->view()->accessibleDescription(), QStringLiteral("Page 1 sur 4"));
    auto *pageLabel = preview->findChild<QLabel *>(QStringLiteral("previewPageLabel"));
    QVERIFY(pageLabel);

    // Each key and the page index expected after it. From 0: PageDown gives 1, then 2; PageUp
    // gives 1; End gives 3; PageDown on the last page stays at 3; Home gives 0; PageUp on the
    // first page stays at 0.
    const struct {
        Qt::Key key;
        int page;
    } steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 1}, {Qt::Key_End, 3},
                 {Qt::Key_PageDown, 3}, {Qt::Key_Home, 0},     {Qt::Key_PageUp, 0}};
    for (const auto &step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QCOMPARE(preview->currentPage(), step.page);
        // The label's text is built by the same pageText function, so its wording is not repeated
        // here.
        QCOMPARE(pageLabel->text(), PreviewWindow::pageText(step.page, 4));
        // The description follows each step; index 3 reads "Page 4 sur 4".
        QCOMPARE(preview->view()->accessibleDescription(), QStringLiteral("Page %1 sur 4").arg(step.page + 1));
    }
    // Keys that reach the viewport turn the pages too.
    QTest::keyClick(preview->view()->viewport(), Qt::Key_End);
    QCOMPARE(preview->currentPage(), 3);

    // The preview composes the fax in a folder of its own; a copy of a.pdf is in it while the
    // preview is open.
    const QString folder = preview->folder();
    QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("a.pdf"))).isFile());
    // Escape closes the window, which is then deleted, and its folder goes with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!preview);
    // The composed fax went with it.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestFaxWindow::previewOneAtATime()
{
    const QString a = file("a.pdf");
    writePdf(a, 2);
    const QString b = file("b.pdf");
    writePdf(b, 1);
    m_window->form->setDocuments({a, b});
    // The first preview shows 3 pages, two from a and one from b.
    QPointer<PreviewWindow> first = m_window->form->showPreview();
    QVERIFY(first);
    m_window->form->setDocuments({a});
    // A second preview replaces the first instead of opening beside it.
    QPointer<PreviewWindow> second = m_window->form->showPreview();
    QVERIFY(second);
    QTRY_VERIFY(!first);
    // The form holds only one preview among its children.
    QCOMPARE(m_window->form->findChildren<PreviewWindow *>().size(), 1);
    // Of the fax as it is now.
    QCOMPARE(second->windowTitle(), QStringLiteral("Aperçu du fax — 2 pages"));
}

void TestFaxWindow::previewClosesWithTheWindow()
{
    const QString a = file("a.pdf");
    writePdf(a, 1);
    m_window->form->setDocuments({a});
    QPointer<PreviewWindow> preview = m_window->form->showPreview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    // close() must succeed; the preview is then deleted along with the form's closing.
    QVERIFY(m_window->form->close());
    QTRY_VERIFY(!preview);
}

void TestFaxWindow::previewOfALonePdf()
{
    const QString a = file("relevé de compte.pdf");
    writePdf(a, 7);
    // Set through the field's text, not setDocuments, so the preview reads the field as the send
    // would.
    documentEdit()->setText(native(a));
    PreviewWindow *preview = m_window->form->showPreview();
    QVERIFY(preview);
    QCOMPARE(preview->pageCount(), 7);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax — 7 pages"));
    // One page reads as the run's log says it.
    writePdf(a, 1);
    preview = m_window->form->showPreview();
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax — 1 page"));
    // A lone image is shown laid out on its page.
    const QString image = file("scan.png");
    // A 400 by 300 plain image, saved as PNG, gives exactly one page.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QVERIFY(picture.save(image));
    documentEdit()->setText(native(image));
    preview = m_window->form->showPreview();
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax — 1 page"));
}

void TestFaxWindow::previewOfALoneDocOrXls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    // .doc and .xls files are not shown, because the site converts them.
    const QString converted = QStringLiteral("aperçu impossible : le site convertit ce format");
    QTest::newRow("doc") << "contrat.doc" << converted;
    // The upper-case extension is recognised just the same.
    QTest::newRow("xls") << "tarifs.XLS" << converted;
    // Alone, it goes as it is all the same: no refusal, and no pages either.
    const QString asItIs = QStringLiteral("aperçu impossible : le document ne s'ouvre pas ici, il part tel quel");
    QTest::newRow("a damaged PDF") << "abîmé.pdf" << asItIs;
    QTest::newRow("an image that is none") << "photo.jpg" << asItIs;
}

void TestFaxWindow::previewOfALoneDocOrXls()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    // 2500 bytes of 'x': neither a real PDF nor an image, nor a real office file.
    writeAll(file(name), QByteArray(2500, 'x'));
    documentEdit()->setText(native(file(name)));
    QPointer<PreviewWindow> preview = m_window->form->showPreview();
    QVERIFY(preview);
    QVERIFY(m_window->messages.isEmpty());
    // Such a preview has no pages and a title without a count.
    QCOMPARE(preview->pageCount(), 0);
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax"));
    // The notice gives the name and size, then the reason on its own line; 2500 bytes must show as
    // 2,5 ko.
    QCOMPARE(preview->notice(), QStringLiteral("%1 (2,5 ko)\n%2").arg(name, why));
    auto *notice = preview->findChild<QLabel *>(QStringLiteral("previewNotice"));
    // The notice label is visible and its accessible name is the whole notice, so a screen reader
    // reads it.
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->accessibleName(), preview->notice());
    QVERIFY(QTest::qWaitForWindowActive(preview));
    // With no pages to turn, focus goes to the notice, where Escape still closes the preview.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(notice));
    QTest::keyClick(notice, Qt::Key_Escape);
    QTRY_VERIFY(!preview);
}

void TestFaxWindow::previewRefusedAsTheSendIs_data()
{
    // An empty name means a missing document, parti.pdf, which is never written.
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<bool>("several");
    QTest::newRow("a document gone, alone") << "" << false;
    QTest::newRow("a damaged PDF among others") << "abîmé.pdf" << true;
    QTest::newRow("an image that is none, among others") << "photo.jpg" << true;
    QTest::newRow("a document gone, among others") << "" << true;
}

void TestFaxWindow::previewRefusedAsTheSendIs()
{
    QFETCH(QString, damaged);
    QFETCH(bool, several);
    // Without a damaged name the bad path points to a file that does not exist.
    QString bad = file(damaged.isEmpty() ? QStringLiteral("parti.pdf") : damaged);
    // A few words of text under a PDF or JPEG name make a document that will not open.
    if (!damaged.isEmpty())
        writeAll(bad, "ceci n'est pas ce que son nom dit");
    const QString good = file("bon.pdf");
    writePdf(good, 1);
    // Alone, or after a good one-page PDF.
    m_window->form->setDocuments(several ? QStringList{good, bad} : QStringList{bad});
    // Every field filled: the send's checks come to the documents, and refuse them
    // before anything reaches a site.
    m_window->edit("loginEdit")->setText(TestAccount::Login);
    m_window->edit("passwordEdit")->setText(TestAccount::Password);
    m_window->edit("faxEdit")->setText(TestAccount::Recipient);

    // The preview is refused: nothing is returned and no preview window is created.
    QVERIFY(!m_window->form->showPreview());
    QVERIFY(!m_window->form->findChild<PreviewWindow *>());
    // Exactly one message box explains the refusal.
    QCOMPARE(m_window->messages.size(), 1);
    const QString previewBox = m_window->messages.takeFirst();
    // Among several documents the message must name the bad one; a lone document need not be
    // named.
    QVERIFY2(previewBox.contains(QFileInfo(bad).fileName()) || !several, qPrintable(previewBox));

    // The send gives the very same message, refusing before any failure is reported.
    m_window->form->send();
    QCOMPARE(m_window->messages, QStringList{previewBox});
    QVERIFY(m_window->failureMessages.isEmpty());
}

void TestFaxWindow::previewOfAnEmptyFieldNamesIt()
{
    // The login empty too: the document field is the one the preview needs.
    m_window->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    QVERIFY(!m_window->form->showPreview());
    // The message names the empty field by its accessible name, the same wording the send uses.
    QCOMPARE(m_window->messages,
             QStringList{QStringLiteral("Veuillez remplir tous les champs\nChamp vide : %1")
                             .arg(documentEdit()->accessibleName())});
    // Focus lands on the document field, not the login field, even though the login is empty too.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(documentEdit()));
}

void TestFaxWindow::previewNamesTheRecipientAsTheAddressBookDoes()
{
    {
        Journal journal(m_window->form->journalPath());
        // The contact is stored with the number as bare digits.
        QVERIFY(journal.addContact(Contact{0, QStringLiteral("Étude Dupont"), QStringLiteral("0147200001"), {}}));
    }
    // Typed with spaces, the recipient must still be matched to the stored number.
    m_window->edit("faxEdit")->setText(QStringLiteral("01 47 20 00 01"));
    const QString a = file("a.pdf");
    writePdf(a, 1);
    m_window->form->setDocuments({a});
    CoverDialog *dialog = m_window->form->editCover();
    dialog->joinedBox()->setChecked(true);
    dialog->accept();
    PreviewWindow *preview = m_window->form->showPreview();
    QVERIFY(preview);
    // Two pages: the cover page and the one-page PDF.
    QCOMPARE(preview->windowTitle(), QStringLiteral("Aperçu du fax — 2 pages"));
    // The cover page, first, names the contact.
    QPdfDocument *document = preview->view()->document();
    QVERIFY(document);
    // Page index 0 is the cover page; its text must carry the contact's name, not the number.
    const QString coverText = document->getAllText(0).text();
    QVERIFY2(coverText.contains(QStringLiteral("Étude Dupont")), qPrintable(coverText));
}

// Creates the application object the widgets need and runs every private slot in order.
QTEST_MAIN(TestFaxWindow)
#include "tst_faxwindow.moc"
