// The window itself: layout, keys, checks before sending, and the status log.
#include "support/WindowFixture.h"
#include "browser/BrowserHost.h"
#include "support/ExpectedTexts.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "gui/Application.h"
#include "gui/OuterGeometry.h"
#include "gui/StatusLineDelegate.h"
#include "journal/Journal.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWebEngineView>

namespace {

// 1600 x 1000 where the screen has room (the offscreen test screen may not).
QSize debugViewSize(const QWidget &window)
{
    return OuterGeometry::debugViewFrame(window.screen()->availableGeometry()).size();
}

} // namespace

// Each private slot is one QtTest case, and a slot ending in _data supplies its rows. init and
// cleanup run around each case, so every case starts from a newly built, shown window.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Builds the fixture and waits until the window is exposed. Geometry and focus checks made
    // before exposure could read values the layout has not yet settled.
    void init();
    void cleanup();
    void startsSmallWithTheLogHidden();
    void controlsInTabOrder();
    void tabNeverEntersTheHiddenPage();
    void fieldChecksKeepTheWindowSmall_data();
    void fieldChecksKeepTheWindowSmall();
    void sixthLineScrolls();
    void rowDrawing_data();
    void rowDrawing();
    void selectedRowIsFramed();
    void focusedRowIsFramed_data();
    void focusedRowIsFramed();
    void logReachedByTabIsOnItsNewestLine();
    void enterStartsAndEscapeCloses_data();
    void enterStartsAndEscapeCloses();
    void enterDoesNothingWhileSendIsDisabled();
    void browseKeepsThePathWhenCancelled();
    void doubleClickOpensTheDebugView();
    void debugViewLeftAgain_data();
    void debugViewLeftAgain();
    void debugViewKeepsItsSize_data();
    void debugViewKeepsItsSize();
    void doubleClickOnAControlDoesNothing_data();
    void doubleClickOnAControlDoesNothing();
    void hiddenBrowserUnderEveryControl();
    void userKeysNeverReachTheHiddenPage();
    void lineShowsWhole();
    void lineKeepsItsKindApart();
    void copyGivesTheLines_data();
    void copyGivesTheLines();
    void passwordShowsStars();
    void labelsKeepTheDesignWidths_data();
    void labelsKeepTheDesignWidths();
    void qtDialogsSpeakFrench();
    void twoSendsWithEnterThenEscape();

private:
    // A send that passes the checks, against the simulated site.
    void sendTo(const SimServer &site);
    // Owned by the test object and replaced in init, so no form, log line or focus state carries
    // over from one case to the next.
    std::unique_ptr<WindowFixture> m_window;
};

void TestMainWindow::init()
{
    // The fixture owns the form; it is shown here and not by the fixture. The QVERIFY below fails
    // the case straight away if the window never appears.
    m_window = std::make_unique<WindowFixture>();
    m_window->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window->form.get()));
}

void TestMainWindow::cleanup()
{
    // Destroys the window and everything the fixture holds before the next init builds a new one.
    m_window.reset();
}

void TestMainWindow::startsSmallWithTheLogHidden()
{
    MainWindow &form = *m_window->form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Envoi de fax Nubo"));
    // QTRY_COMPARE polls until the height matches or times out, because the outer height may
    // settle only after the first layout passes following show.
    QTRY_COMPARE(form.outerHeight(), 320);
    QCOMPARE(form.width(), 424);
    QVERIFY(!m_window->log()->isVisible());
    // The web view is never hidden. It stays alive in this small fixed rectangle of the small
    // window, and the debug-view tests expect it back here.
    QCOMPARE(form.webView()->geometry(), QRect(328, 288, 41, 41));
    QCOMPARE(m_window->edit("passwordEdit")->echoMode(), QLineEdit::Password);
    QVERIFY(m_window->hideSender()->isChecked());
    // The log's rectangle is already set while it is invisible, so showing it later needs no new
    // layout of the small window.
    QCOMPARE(m_window->log()->geometry(), QRect(32, 272, 369, 81));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestMainWindow::controlsInTabOrder()
{
    // As the window reads: each field, then what acts on them, the log last.
    const QStringList order{"loginEdit",     "passwordEdit", "faxEdit",      "addressBookButton",
                            "hideSenderBox", "documentEdit", "browseButton", "coverButton",
                            "previewButton", "sendButton",   "quitButton",   "historyButton",
                            "statusList"};
    // Names in the order Tab first reaches them. A repeated name is kept once, and a Tab-focusable
    // widget without a name adds an empty string, which makes the comparison fail.
    QStringList chain;
    QWidget *first = m_window->edit("loginEdit");
    QWidget *widget = first;
    // Follows nextInFocusChain from the login field until the chain wraps back to it or ends in
    // null, so each widget in the chain is looked at once.
    do {
        // Every control Tab may reach, named or not: the hidden browser is not one.
        if ((widget->focusPolicy() & Qt::TabFocus) && !chain.contains(widget->objectName()))
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    QCOMPARE(chain, order);
}

void TestMainWindow::tabNeverEntersTheHiddenPage()
{
    // Once inside the hidden page the user's keys are dropped: no way out by keyboard.
    m_window->form->show();
    // Key clicks only move focus in the active window, so the test waits for activation and not
    // just for exposure.
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    QWidget *page = m_window->form->webView();
    QWidget *login = m_window->edit("loginEdit");
    login->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), login);
    // A QWebEngineView gives its focus to a child widget, so being in the page means focus is on
    // the view itself or on any of its descendants.
    const auto inPage = [page] {
        QWidget *focused = QApplication::focusWidget();
        return focused && (focused == page || page->isAncestorOf(focused));
    };
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QStringList visited;
        // While the log is hidden, twelve presses make one full round of the visible controls.
        // Starting on the login, Tab and Backtab must each pass the check box and come back to the
        // login.
        for (int press = 0; press < 12; ++press) {
            QTest::keyClick(QApplication::focusWidget(), key);
            // The failure message lists every control visited so far, which shows exactly where
            // the page took the keyboard.
            QVERIFY2(!inPage(), qPrintable(visited.join(" → ")));
            visited.append(QApplication::focusWidget()->objectName());
        }
        // Round the whole window and back where it started.
        QVERIFY2(visited.contains("loginEdit") && visited.contains("hideSenderBox"), qPrintable(visited.join(" → ")));
    }
}

void TestMainWindow::fieldChecksKeepTheWindowSmall_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<QString>("document");  // "file", "missing", or "" for an empty field
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("empty");  // the field named and given the keyboard; "": none
    QTest::addColumn<int>("journaled");  // rows the try leaves in the journal
    // Expected text for an empty field: the common message, a new line, then the label of the
    // first empty field. For example, an empty login gives FieldsMissing plus "\nChamp vide :
    // Login Nubo".
    const QString fill = Expected::FieldsMissing + QStringLiteral("\nChamp vide : ");
    const QString missing = Expected::DocumentMissing;
    // A fax made only of spaces counts as empty, so the check must trim the field before testing
    // it.
    QTest::newRow("fax of spaces only") << "0123" << "pw" << "   " << "file" << fill + "N° de fax du destinataire"
                                        << "faxEdit" << 0;
    QTest::newRow("empty login") << "" << "pw" << "0123" << "file" << fill + "Login Nubo" << "loginEdit" << 0;
    QTest::newRow("empty password") << "0123" << "" << "0123" << "file" << fill + "Mot de passe" << "passwordEdit"
                                    << 0;
    QTest::newRow("empty document field") << "0123" << "pw" << "0123" << ""
                                          << fill + "Fichier à envoyer (PDF, DOC, JPG, XLS, TXT etc.)"
                                          << "documentEdit" << 0;
    // The first empty one as the window reads, whatever the order of the checks.
    QTest::newRow("all empty: the login") << "" << "" << "" << "" << fill + "Login Nubo" << "loginEdit" << 0;
    // Both the password and the fax are blank here. The password is named because it comes first
    // in the window.
    QTest::newRow("password and recipient empty: the password")
        << "0123" << "" << " " << "file" << fill + "Mot de passe" << "passwordEdit" << 0;
    // A document refused is a send refused: the journal keeps it.
    QTest::newRow("missing document") << "0123" << "pw" << "0123" << "missing" << missing << "" << 1;
}

void TestMainWindow::fieldChecksKeepTheWindowSmall()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, fax);
    QFETCH(QString, document);
    QFETCH(QString, message);
    QFETCH(QString, empty);
    QFETCH(int, journaled);
    // No path when the document column is empty. For "missing", a path into the fixture's folder
    // is given, but no file is ever written there.
    const QString path = document.isEmpty() ? QString() : m_window->folder() + "/doc.pdf";
    if (document == "file")
        writeRandomDocument(path, 100);
    m_window->fill(login, password, fax, path);
    // Waits until the small height has settled before clicking, so that the height comparison
    // after the click really measures the check's effect.
    QTRY_COMPARE(m_window->form->outerHeight(), 320);
    // Focus starts on Send. When no field is named, it must stay there; otherwise the check has to
    // move it to the empty field.
    m_window->sendButton()->setFocus();

    m_window->sendButton()->click();

    // Exactly one message is expected. A second message, or a dialog for a later check, would make
    // the lists differ.
    QCOMPARE(m_window->messages, QStringList{message});
    QCOMPARE(m_window->form->outerHeight(), 320);
    QVERIFY(!m_window->log()->isVisible());
    QCOMPARE(m_window->log()->count(), 0);
    QVERIFY(m_window->sendButton()->isEnabled());
    // toLatin1 turns the field name into the const char* that edit takes. An empty name means no
    // field is named, so focus should remain on the Send button.
    QWidget *expected = empty.isEmpty() ? static_cast<QWidget *>(m_window->sendButton())
                                        : m_window->edit(empty.toLatin1().constData());
    QTRY_COMPARE(m_window->form->focusWidget(), expected);
    // Reads the journal file back, at most ten rows. Only the refused document is expected to
    // leave a row there.
    QCOMPARE(Journal(m_window->form->journalPath()).latest(10).size(), journaled);
}

void TestMainWindow::sixthLineScrolls()
{
    MainWindow &form = *m_window->form;
    m_window->log()->show();
    // Six lines in a log that shows five rows, so one line has to scroll out of sight.
    for (int i = 1; i <= 6; ++i)
        form.addStatus(StatusLine::info(QStringLiteral("line %1").arg(i)));
    StatusLog *log = m_window->log();
    QCOMPARE(log->indexAt(QPoint(5, 1)).row(), 1);  // line 2 on top
    QVERIFY(log->visualItemRect(log->item(5)).top() < log->viewport()->height());
    // The sixth line sits in the fifth visible slot: its top is four row heights down. If the view
    // scrolled any further, an empty row would appear under it.
    QCOMPARE(log->visualItemRect(log->item(5)).top(), 4 * StatusRowHeight);
    // Tab into the log keeps those lines: it used to push line 2 out for an empty row.
    form.activateWindow();
    log->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(log->hasFocus());
    QCOMPARE(log->indexAt(QPoint(5, 1)).row(), 1);
    QCOMPARE(log->visualItemRect(log->item(5)).top(), 4 * StatusRowHeight);
    // Focus arriving by Tab makes the newest row current, without any further scrolling.
    QCOMPARE(log->currentRow(), 5);
}

void TestMainWindow::rowDrawing_data()
{
    // An invalid kind means the role is never set on the item, so the delegate's fallback for rows
    // without a kind is what gets tested.
    QTest::addColumn<QVariant>("kind");  // in StatusKindRole; invalid: the row has none
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");  // invalid: nothing drawn
    QTest::newRow("a stage is green") << QVariant::fromValue(StatusKind::Command) << "Connexion" << QColor(0, 119, 0);
    QTest::newRow("a failure is red") << QVariant::fromValue(StatusKind::Failure) << "Échec" << QColor(204, 0, 0);
    QTest::newRow("a result is black") << QVariant::fromValue(StatusKind::Info) << "Connecté." << QColor(0, 0, 0);
    QTest::newRow("a row without a kind is black") << QVariant() << "Autre ligne WM" << QColor(0, 0, 0);
    QTest::newRow("a text that begins like a kind is all drawn")
        << QVariant::fromValue(StatusKind::Info) << "errata" << QColor(0, 0, 0);
    // Both empty cases expect nothing but the background, whatever the kind of the row.
    QTest::newRow("an empty row is empty") << QVariant() << "" << QColor();
    QTest::newRow("an empty failure is empty") << QVariant::fromValue(StatusKind::Failure) << "" << QColor();
}

void TestMainWindow::rowDrawing()
{
    QFETCH(QVariant, kind);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    StatusLineDelegate delegate;
    QStandardItemModel model;
    auto *row = new QStandardItem(text);
    if (kind.isValid())
        row->setData(kind, StatusKindRole);
    model.appendRow(row);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 369, StatusRowHeight);
    option.font = QFont(QStringLiteral("DejaVu Sans"));
    option.font.setPixelSize(11);
    // The image starts all blue, so any blue pixel left afterwards shows a part of the row the
    // delegate did not paint.
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    // Collects every distinct colour in the painted row: the white background, the text colour,
    // and the anti-aliased shades between them.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.contains(qRgb(255, 255, 255)));
    QVERIFY(!colours.contains(qRgb(0, 0, 255)));  // the whole row is filled
    if (!colour.isValid()) {
        // With no text, white must be the only colour present.
        QCOMPARE(colours.size(), 1);
        return;
    }
    // Fully inked pixels have the kind's colour; anti-aliasing only blends it with white.
    QVERIFY(colours.contains(colour.rgb()));
    for (QRgb pixel : colours) {
        const QColor c(pixel);
        // Each channel has to lie between the kind's colour and white. For green (0,119,0), a
        // pixel (128,187,128) passes, while (0,100,0) would fail as darker than the ink.
        const bool blend = c.red() >= colour.red() && c.green() >= colour.green() && c.blue() >= colour.blue();
        QVERIFY2(blend, qPrintable(c.name()));
    }
    // The text alone, and all of it: it starts 2 pixels in, it is no wider than
    // itself, and wider than without its first three characters (where the kind
    // once was).
    int left = image.width(), right = 0;
    // Finds the leftmost and rightmost columns that hold any pixel that is not white, which
    // together give the width of the drawn text.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const QFontMetrics metrics(option.font);
    // The text has to start 2 to 4 pixels from the row's left edge, which allows for anti-aliasing
    // and the glyph's own left bearing.
    QVERIFY(left >= 2 && left <= 4);
    // At most one pixel wider than the font's advance for the whole text, and wider than the
    // advance of everything from the fourth character on. For "Connexion", that is wider than
    // "nexion".
    QVERIFY(right - left + 1 <= metrics.horizontalAdvance(text) + 1);
    QVERIFY(right - left + 1 > metrics.horizontalAdvance(text.mid(3)));
}

void TestMainWindow::selectedRowIsFramed()
{
    StatusLineDelegate delegate;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QString()));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, StatusRowHeight);
    option.state |= QStyle::State_Selected;
    // The image is left unfilled, so the three pixels checked below must all have been painted by
    // the delegate.
    QImage image(option.rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    // The top-left pixel and a pixel on the right edge carry the grey frame; a pixel inside the
    // row carries the lighter fill.
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(204, 204, 204));
    QCOMPARE(QColor(image.pixel(39, 15)), QColor(204, 204, 204));
    QCOMPARE(QColor(image.pixel(10, 8)), QColor(240, 240, 240));
}

void TestMainWindow::focusedRowIsFramed_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("the current row") << false;
    QTest::newRow("the current row, selected") << true;
}

void TestMainWindow::focusedRowIsFramed()
{
    QFETCH(bool, selected);
    StatusLineDelegate delegate;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Fax envoyé.")));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 80, StatusRowHeight);
    option.font = QFont(QStringLiteral("DejaVu Sans"));
    option.font.setPixelSize(11);
    // Paints the same row onto a new blue image with the given state, adding State_Selected when
    // the data row asks for it.
    const auto paint = [&](QStyle::State state) {
        option.state = state | (selected ? QStyle::State_Selected : QStyle::State_None);
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        return image;
    };
    const QImage plain = paint(QStyle::State_None);
    const QImage focused = paint(QStyle::State_HasFocus);
    // Dotted black all round the row, which is drawn as before inside it.
    const auto blackOnEdge = [&](const QImage &image) {
        // Counts pure black pixels around the border. The top and bottom rows are counted in full,
        // and the side columns without their corner pixels, so each corner is counted once.
        int black = 0;
        for (int x = 0; x < image.width(); ++x)
            black += (image.pixel(x, 0) == qRgb(0, 0, 0)) + (image.pixel(x, image.height() - 1) == qRgb(0, 0, 0));
        for (int y = 1; y < image.height() - 1; ++y)
            black += (image.pixel(0, y) == qRgb(0, 0, 0)) + (image.pixel(image.width() - 1, y) == qRgb(0, 0, 0));
        return black;
    };
    QCOMPARE(blackOnEdge(plain), 0);
    // Number of border pixels. For this 80-pixel-wide row of height h, that is 156 + 2h.
    const int perimeter = 2 * (option.rect.width() + option.rect.height()) - 4;
    // A dotted frame has to cover at least a quarter of the border and never the whole of it,
    // since a solid line would reach every border pixel.
    QVERIFY2(blackOnEdge(focused) >= perimeter / 4 && blackOnEdge(focused) < perimeter,
             qPrintable(QString::number(blackOnEdge(focused))));
    // Inside the one-pixel border, the focused and the plain rows must match pixel for pixel, so
    // the focus frame changes nothing within the row.
    QCOMPARE(focused.copy(option.rect.adjusted(1, 1, -1, -1)), plain.copy(option.rect.adjusted(1, 1, -1, -1)));
}

void TestMainWindow::logReachedByTabIsOnItsNewestLine()
{
    MainWindow &form = *m_window->form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // A taller window than the small one. Eight lines are added, and only five of them fit in the
    // rows on view.
    form.setOuterHeight(420);
    StatusLog *log = m_window->log();
    log->show();
    for (int i = 1; i <= 8; ++i)
        form.addStatus(StatusLine::info(QStringLiteral("ligne %1").arg(i)));
    QWidget *history = form.findChild<QWidget *>(QStringLiteral("historyButton"));
    // Focus starts on the last control before the log, so the single Tab below lands in the log.
    history->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), history);

    QTest::keyClick(history, Qt::Key_Tab);

    QTRY_COMPARE(QApplication::focusWidget(), log);
    // The newest line, row 7, becomes current on entry, while nothing is selected.
    QCOMPARE(log->currentRow(), 7);
    QVERIFY(log->selectedItems().isEmpty());  // Copy still gives the whole log
    // The lines as they were shown: 4 to 8, the newest last, no empty row under it.
    QCOMPARE(log->indexAt(QPoint(5, 1)).row(), 3);
    QCOMPARE(log->visualItemRect(log->item(7)).top(), 4 * StatusRowHeight);
    // The row is painted framed.
    const QImage shown = log->viewport()->grab().toImage();
    const QRect row = log->visualItemRect(log->item(7));
    int dots = 0;
    for (int x = row.left(); x <= row.right(); ++x)
        dots += shown.pixel(x, row.top()) == qRgb(0, 0, 0);
    QVERIFY2(dots > row.width() / 4, qPrintable(QString::number(dots)));
    // And back round to the login.
    QTest::keyClick(log, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), m_window->edit("loginEdit"));
}

void TestMainWindow::enterStartsAndEscapeCloses_data()
{
    QTest::addColumn<QString>("focus");
    // Number of Tab presses made from the named control before Enter is pressed.
    QTest::addColumn<int>("tabs");  // pressed before Enter
    QTest::newRow("from the login") << "loginEdit" << 0;
    QTest::newRow("from the fax number") << "faxEdit" << 0;
    QTest::newRow("from the check box") << "hideSenderBox" << 0;
    QTest::newRow("from the document") << "documentEdit" << 0;
    // Where the hidden page once took the keyboard for good: past the last control.
    // The history button is the last one while the log is hidden; then round to the login.
    QTest::newRow("after Tab past the history button") << "historyButton" << 1;
    QTest::newRow("after two Tabs past the history button") << "historyButton" << 2;
}

void TestMainWindow::enterStartsAndEscapeCloses()
{
    QFETCH(QString, focus);
    QFETCH(int, tabs);
    m_window->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    QWidget *control = m_window->form->findChild<QWidget *>(focus);
    control->setFocus();
    // After each Tab, focus has to stay in the form and outside the web view, whose descendants
    // receive the focus given to the view.
    for (int press = 0; press < tabs; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        control = QApplication::focusWidget();
        QVERIFY(control && control->window() == m_window->form.get());
        QVERIFY(control != m_window->form->webView() && !m_window->form->webView()->isAncestorOf(control));
    }
    // Enter goes to whichever control ended up with focus. With every field empty, the send
    // reaches only its first check, which names the login.
    QTest::keyClick(control, Qt::Key_Return);
    // Empty fields: the send started and stopped at its first check.
    QTRY_COMPARE(m_window->messages, QStringList{Expected::FieldsMissing + QStringLiteral("\nChamp vide : Login Nubo")});
    // Escape sent to the same control closes the form, which the visibility check then confirms.
    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!m_window->form->isVisible());
}

void TestMainWindow::enterDoesNothingWhileSendIsDisabled()
{
    // Only the button is disabled. Enter in a field must respect that state and not start the send
    // some other way.
    m_window->sendButton()->setEnabled(false);
    QTest::keyClick(m_window->edit("loginEdit"), Qt::Key_Return);
    // Lets any send posted by Enter run before the check, so a queued send would add a message and
    // fail the test.
    QCoreApplication::processEvents();  // where a queued send would run
    QVERIFY(m_window->messages.isEmpty());
}

void TestMainWindow::browseKeepsThePathWhenCancelled()
{
    QLineEdit *path = m_window->edit("documentEdit");
    path->setText("/old/doc.pdf");
    // The hook takes the place of the file dialog. An empty result acts as a cancel, which must
    // leave the old path untouched.
    MainWindow::documentDialogHook.set([](const QString &) { return QString(); });
    m_window->control<QPushButton>("browseButton")->click();
    QCOMPARE(path->text(), QStringLiteral("/old/doc.pdf"));
    // A name containing a space. The field shows it with native separators, so the comparison
    // applies toNativeSeparators to it.
    const QString chosen = m_window->folder() + "/new doc.pdf";
    MainWindow::documentDialogHook.set([chosen](const QString &) { return chosen; });
    m_window->control<QPushButton>("browseButton")->click();
    // The hook is static on MainWindow and outlives this fixture. It is cleared before the
    // comparison, so a failing comparison cannot leave it set for later tests.
    MainWindow::documentDialogHook.clear();
    QCOMPARE(path->text(), QDir::toNativeSeparators(chosen));
}

void TestMainWindow::doubleClickOpensTheDebugView()
{
    MainWindow &form = *m_window->form;
    // (5,5) lies on the form's background and not on any control, so the double click reaches the
    // form itself.
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(form.frameGeometry().size(), debugViewSize(form));
    // In the debug view the browser starts 411 pixels from the left, with a 10-pixel margin on the
    // top, right and bottom. A form 1590 wide would give a view 1169 wide.
    QCOMPARE(form.webView()->geometry(),
             QRect(411, 10, form.width() - 411 - 10, form.height() - 20));
    QVERIFY(form.webView()->isVisible());
}

void TestMainWindow::debugViewLeftAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "escape";
    QTest::newRow("a double click on the background") << "double click";
}

void TestMainWindow::debugViewLeftAgain()
{
    QFETCH(QString, how);
    MainWindow &form = *m_window->form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_COMPARE(form.outerHeight(), 320);
    // Position recorded before the change, so that leaving the debug view can be checked to put
    // the window back exactly where it was.
    const QPoint place = form.pos();
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(form.frameGeometry().size(), debugViewSize(form));
    QVERIFY(form.inDebugView());
    // It says how to go back.
    auto *hint = form.findChild<QLabel *>(QStringLiteral("debugHintLabel"));
    QVERIFY(hint && hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("Double-cliquez sur le fond ou appuyez sur Échap pour revenir à la petite fenêtre."));
    // The hint must lie wholly inside the form and must not overlap the browser.
    QVERIFY(QRect(QPoint(), form.size()).contains(hint->geometry()));
    QVERIFY(!hint->geometry().intersects(form.webView()->geometry()));

    // Escape is sent to the login field, and the double click goes to the same background point
    // that opened the view.
    if (how == "escape")
        QTest::keyClick(m_window->edit("loginEdit"), Qt::Key_Escape);
    else
        QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));

    QVERIFY(form.isVisible());
    QVERIFY(!form.inDebugView());
    QTRY_COMPARE(form.outerHeight(), 320);
    QCOMPARE(form.width(), 424);
    // QTRY because the move back to the old position may arrive after the resize does.
    QTRY_COMPARE(form.pos(), place);
    QCOMPARE(form.webView()->geometry(), QRect(328, 288, 41, 41));
    QVERIFY(!hint->isVisible());
    // The page is out of the keyboard's and the screen reader's reach again.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    for (int i = 0; i < window->childCount(); ++i)
        QVERIFY(window->child(i)->object() != form.webView());
    // Then Esc quits, as ever.
    QTest::keyClick(m_window->edit("loginEdit"), Qt::Key_Escape);
    QVERIFY(!form.isVisible());
}

void TestMainWindow::sendTo(const SimServer &site)
{
    // Replaces the settings file with one that points at the simulated site. Truncate removes
    // anything a previous write left there.
    QFile ini(m_window->settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // WaitSeconds is set to 20 in the settings written here.
    ini.write(QStringLiteral("[Site]\nAddress=%1\nWaitSeconds=20\n").arg(site.address()).toUtf8());
    ini.close();
    // As the program makes it: no line about making it private comes in the log.
    ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Fills login, password and fax, and creates a new document. The last argument is passed
    // straight to the fixture.
    m_window->fillWithNewDocument(TestAccount::Login, TestAccount::Password, "0102030405", 3000);
}

void TestMainWindow::debugViewKeepsItsSize_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("a send") << "send";
    QTest::newRow("hidden and shown again") << "reshow";
    QTest::newRow("minimised and restored") << "minimise";
}

void TestMainWindow::debugViewKeepsItsSize()
{
    QFETCH(QString, then);
    MainWindow &form = *m_window->form;
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    // Records the browser's debug-view rectangle before the action under test, to compare it
    // afterwards.
    QTRY_COMPARE(form.frameGeometry().size(), debugViewSize(form));
    const QRect browser = form.webView()->geometry();
    // The simulated site is created for every row, but only the send row points the settings at
    // it.
    SimServer site;
    if (then == "send") {
        QVERIFY(site.isRunning());
        sendTo(site);
        m_window->sendButton()->click();
        // A send that reached its end leaves the report-by-email line last in the log.
        QCOMPARE(m_window->logLines().last(), Expected::ReportByEmail);
    } else if (then == "reshow") {
        form.hide();
        form.show();
    } else {
        form.showMinimized();
        form.showNormal();
    }
    // Handles the events the hide, show or restore posted, so the resize they might cause happens
    // before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(form.frameGeometry().size(), debugViewSize(form));
    QCOMPARE(form.webView()->geometry(), browser);
}

void TestMainWindow::doubleClickOnAControlDoesNothing_data()
{
    QTest::addColumn<QString>("control");
    // Only labels are listed: a double click on a label must not count as a click on the
    // background.
    for (const char *label : {"loginLabel", "passwordLabel", "loginHintLabel", "faxLabel", "documentLabel"})
        QTest::newRow(label) << label;
}

void TestMainWindow::doubleClickOnAControlDoesNothing()
{
    QFETCH(QString, control);
    QWidget *widget = m_window->form->findChild<QWidget *>(control);
    QVERIFY(widget);
    // (2,2) is inside the label, so the event goes to the label and not to the form.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    QCOMPARE(m_window->form->outerHeight(), 320);
    QCOMPARE(m_window->form->webView()->geometry(), QRect(328, 288, 41, 41));
}

void TestMainWindow::hiddenBrowserUnderEveryControl()
{
    // Siblings are drawn in the order of the list: the first is under all the others.
    const QObjectList children = m_window->form->children();
    QWidget *view = m_window->form->webView();
    for (QObject *child : children) {
        // Only widget children count. Layouts and other plain QObject children in the list have no
        // stacking order.
        if (child != view && child->isWidgetType())
            QVERIFY2(children.indexOf(view) < children.indexOf(child), qPrintable(child->objectName()));
    }
}

void TestMainWindow::userKeysNeverReachTheHiddenPage()
{
    MainWindow &form = *m_window->form;
    QWebEngineView *view = form.browser()->view();
    // The spy records loadFinished, and the wait below ends once the page has loaded.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // The field has autofocus, so once the view has the keyboard, typed keys would go straight
    // into it.
    view->setHtml(QStringLiteral("<input id=\"field\" autofocus>"));
    QTRY_COMPARE(loaded.count(), 1);
    // The user types into the view, as when it has the keyboard.
    const auto type = [&](const QString &text) {
        form.activateWindow();
        view->setFocus();
        // Keys go to the focus proxy, the widget inside the view that really holds the focus. The
        // lambda returns false if the proxy never gets the focus.
        if (!QTest::qWaitFor([&] { return view->focusProxy() && view->focusProxy()->hasFocus(); }))
            return false;
        QTest::keyClicks(view->focusProxy(), text);
        return true;
    };
    // The page takes keys and scripts apart: its field is read until it has the text.
    const auto fieldHolds = [&](const QString &text) {
        QVariant value;
        bool done = false;
        // runJavaScript answers later through the callback. The lambda waits on the done flag
        // before reading the value.
        view->page()->runJavaScript(QStringLiteral("document.getElementById('field').value"),
                                    [&](const QVariant &v) { value = v; done = true; });
        return QTest::qWaitFor([&] { return done; }) && value.toString() == text;
    };
    QVERIFY(type("abc"));
    // Over two seconds, the field must never come to hold "abc"; it is then checked to be still
    // empty.
    QVERIFY(!QTest::qWaitFor([&] { return fieldHolds("abc"); }, 2000));
    QVERIFY(fieldHolds(QString()));
    // The debug view is there to look at the page: the user may type into it.
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(type("abc"));
    QVERIFY(QTest::qWaitFor([&] { return fieldHolds("abc"); }, 10000));
}

void TestMainWindow::lineShowsWhole()
{
    const QString text = QStringLiteral("Impossible de charger la page http://127.0.0.1:33769/login/login.pl : "
                                        "connexion refusée (erreur -102)");
    // A long failure line, much wider than the log.
    m_window->form->addStatus(StatusLine::failure(text));
    // The tooltip carries the full text, so a line cut off in the row can still be read in full.
    QCOMPARE(m_window->log()->item(0)->toolTip(), text);
}

void TestMainWindow::lineKeepsItsKindApart()
{
    QList<StatusLine> posted;
    // Records every line the form emits, in order, to compare with the rows it shows.
    connect(m_window->form.get(), &MainWindow::statusPosted, this, [&](const StatusLine &line) { posted.append(line); });
    m_window->form->addStatus(StatusLine::command(QStringLiteral("Connexion...")));
    m_window->form->addStatus(StatusLine::failure(QStringLiteral("errata")));
    // The row shows the text as it is; the kind is the row's, never in its text.
    QCOMPARE(m_window->log()->item(0)->text(), QStringLiteral("Connexion..."));
    QCOMPARE(m_window->log()->item(0)->data(StatusKindRole).value<StatusKind>(), StatusKind::Command);
    QCOMPARE(m_window->log()->item(1)->text(), QStringLiteral("errata"));
    QCOMPARE(m_window->log()->item(1)->data(StatusKindRole).value<StatusKind>(), StatusKind::Failure);
    QCOMPARE(posted, (QList<StatusLine>{StatusLine::command(QStringLiteral("Connexion...")),
                                        StatusLine::failure(QStringLiteral("errata"))}));
}

void TestMainWindow::copyGivesTheLines_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("copied");
    // Three lines are added in the test. With no selection, Copy gives all of them, joined by new
    // lines.
    QTest::newRow("nothing selected: the whole log") << QList<int>() << "Connexion...\nConnecté.\nRefusé";
    // Rows 2 and 0 are selected in that order, yet the lines come out in the log's order.
    QTest::newRow("lines selected, in the log's order") << QList<int>{2, 0} << "Connexion...\nRefusé";
}

void TestMainWindow::copyGivesTheLines()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, copied);
    MainWindow &form = *m_window->form;
    StatusLog *log = m_window->log();
    log->show();
    form.addStatus(StatusLine::command("Connexion..."));
    form.addStatus(StatusLine::info("Connecté."));
    form.addStatus(StatusLine::failure("Refusé"));
    for (int row : selected)
        log->item(row)->setSelected(true);
    // The clipboard is emptied before each copy, so text left from an earlier copy cannot make the
    // comparison pass.
    QGuiApplication::clipboard()->clear();
    log->setFocus();
    QTest::keySequence(log, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // The same from the context menu.
    QGuiApplication::clipboard()->clear();
    // The log's context menu is made from its own actions. It has exactly one, the copy, which is
    // triggered directly here.
    QCOMPARE(log->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(log->actions().size(), 1);
    log->actions().first()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestMainWindow::passwordShowsStars()
{
    QLineEdit *password = m_window->edit("passwordEdit");
    // The password field's style returns '*' as its password character.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
    // A different style object on the login field shows that the star style is set on the password
    // field alone.
    QVERIFY(m_window->edit("loginEdit")->style() != password->style());  // the other fields keep theirs
}

void TestMainWindow::labelsKeepTheDesignWidths_data()
{
    QTest::addColumn<QString>("label");
    // room is the x coordinate where the next control begins; the label's right edge may not pass
    // it.
    QTest::addColumn<int>("width");  // the design's, measured in Tahoma; 0: any that fits
    QTest::addColumn<int>("room");   // where the next control begins
    // Wine's Tahoma, where the system has none, is within a pixel of these three; the
    // login and hint labels come out narrower or wider by a few pixels, yet still fit.
    QTest::newRow("login") << "loginLabel" << 0 << 178;
    QTest::newRow("password") << "passwordLabel" << 71 << 178;
    QTest::newRow("hint") << "loginHintLabel" << 0 << 178 + 227;
    QTest::newRow("fax") << "faxLabel" << 128 << 178 - 10;
    QTest::newRow("document") << "documentLabel" << 245 << 32 + 333;
}

void TestMainWindow::labelsKeepTheDesignWidths()
{
    QFETCH(QString, label);
    QFETCH(int, width);
    QFETCH(int, room);
    const QLabel *widget = m_window->form->findChild<QLabel *>(label);
    QVERIFY(widget);
    // The font actually resolved, through QFontInfo, has to be Tahoma and not a substitute.
    QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Tahoma"));
    if (width > 0)
        QVERIFY2(qAbs(widget->width() - width) <= 2, qPrintable(QString::number(widget->width())));
    QVERIFY2(widget->x() + widget->width() <= room, qPrintable(QString::number(widget->x() + widget->width())));
}

void TestMainWindow::qtDialogsSpeakFrench()
{
    // Installs the Qt translations on the running application, so the standard texts below come
    // out in French.
    installQtTranslations(*QCoreApplication::instance());
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    // The '&' mnemonic markers are removed before comparing, since where they appear is not under
    // test.
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Annuler"));
    QCOMPARE(buttons.button(QDialogButtonBox::Open)->text().remove('&'), QStringLiteral("Ouvrir"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Nom de fichier :"));
}

void TestMainWindow::twoSendsWithEnterThenEscape()
{
    // The simulated site records each fax it receives. Both sends go to it with the same settings
    // and the same document.
    SimServer site;
    QVERIFY(site.isRunning());
    sendTo(site);
    MainWindow &form = *m_window->form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    m_window->edit("faxEdit")->setFocus();
    for (int send = 1; send <= 2; ++send) {
        // Enter is sent to whatever control holds focus, which is the fax field both times.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Each send adds one record to the site. A send may take up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), send, 30000);
        // The Send button is enabled again once the send has ended, so the checks after it see the
        // finished state.
        QTRY_VERIFY(m_window->sendButton()->isEnabled());
        // The log keeps the first send's lines, and the second send adds its own after them.
        QCOMPARE(m_window->logLines(), (Expected::SuccessLines + (send == 2 ? Expected::SuccessLines : QStringList())));
        // The keyboard is back where it was, not in the hidden browser.
        QCOMPARE(QApplication::focusWidget(), m_window->edit("faxEdit"));
        // After a send, the window is at the taller height with the log shown.
        QCOMPARE(form.outerHeight(), 420);
        QVERIFY(m_window->log()->isVisible());
    }
    // Escape is sent to the control that holds focus after both sends.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!form.isVisible());
}

// QTEST_MAIN supplies main: it creates the application and runs every test slot. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
