// The window itself: layout, keys, checks before sending, and the status log.
#include "support/WindowFixture.h"
#include "support/ExpectedTexts.h"
#include "gui/StatusLineDelegate.h"

#include <QImage>
#include <QStandardItemModel>
#include <QPainter>
#include <QScrollBar>
#include <QWebEngineView>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsSmallWithTheLogHidden();
    void controlsInTabOrder();
    void fieldChecksKeepTheWindowSmall_data();
    void fieldChecksKeepTheWindowSmall();
    void sixthLineScrolls();
    void rowDrawing_data();
    void rowDrawing();
    void selectedRowIsFramed();
    void enterStartsAndEscapeCloses_data();
    void enterStartsAndEscapeCloses();
    void enterDoesNothingWhileSendIsDisabled();
    void browseKeepsThePathWhenCancelled();
    void doubleClickOpensTheDebugView();

private:
    std::unique_ptr<WindowFixture> m_window;
};

void TestMainWindow::init()
{
    m_window = std::make_unique<WindowFixture>();
    m_window->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window->form.get()));
}

void TestMainWindow::cleanup()
{
    m_window.reset();
}

void TestMainWindow::startsSmallWithTheLogHidden()
{
    MainWindow &form = *m_window->form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Envoi de fax Nubo"));
    QTRY_COMPARE(form.outerHeight(), 320);
    QCOMPARE(form.width(), 424);
    QVERIFY(!m_window->log()->isVisible());
    QCOMPARE(form.webView()->geometry(), QRect(328, 288, 41, 41));
    QCOMPARE(m_window->edit("passwordEdit")->echoMode(), QLineEdit::Password);
    QVERIFY(m_window->hideSender()->isChecked());
    QCOMPARE(m_window->log()->geometry(), QRect(32, 272, 369, 81));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestMainWindow::controlsInTabOrder()
{
    const QStringList order{"loginEdit", "passwordEdit", "sendButton", "quitButton", "faxEdit",
                            "documentEdit", "browseButton", "statusList", "hideSenderBox", "webView"};
    QStringList chain;
    QWidget *first = m_window->edit("loginEdit");
    QWidget *widget = first;
    do {
        if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    QCOMPARE(chain, order);
}

void TestMainWindow::fieldChecksKeepTheWindowSmall_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<bool>("documentExists");
    QTest::addColumn<QString>("message");
    const QString fill = Expected::FieldsMissing;
    const QString missing = Expected::DocumentMissing;
    QTest::newRow("fax of spaces only") << "0123" << "pw" << "   " << true << fill;
    QTest::newRow("empty login") << "" << "pw" << "0123" << true << fill;
    QTest::newRow("empty password") << "0123" << "" << "0123" << true << fill;
    QTest::newRow("missing document") << "0123" << "pw" << "0123" << false << missing;
}

void TestMainWindow::fieldChecksKeepTheWindowSmall()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, fax);
    QFETCH(bool, documentExists);
    QFETCH(QString, message);
    const QString document = m_window->folder() + "/doc.pdf";
    if (documentExists) {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_window->fill(login, password, fax, document);
    QTRY_COMPARE(m_window->form->outerHeight(), 320);

    m_window->sendButton()->click();

    QCOMPARE(m_window->messages, QStringList{message});
    QCOMPARE(m_window->form->outerHeight(), 320);
    QVERIFY(!m_window->log()->isVisible());
    QCOMPARE(m_window->log()->count(), 0);
    QVERIFY(m_window->sendButton()->isEnabled());
}

void TestMainWindow::sixthLineScrolls()
{
    MainWindow &form = *m_window->form;
    m_window->log()->show();
    for (int i = 1; i <= 6; ++i)
        form.addStatus(StatusLine::info(QStringLiteral("line %1").arg(i)));
    QListWidget *log = m_window->log();
    QCOMPARE(log->indexAt(QPoint(5, 1)).row(), 1);  // line 2 on top
    QVERIFY(log->visualItemRect(log->item(5)).top() < log->viewport()->height());
    QCOMPARE(log->visualItemRect(log->item(5)).top(), 4 * StatusRowHeight);
}

void TestMainWindow::rowDrawing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("colour");  // invalid: nothing drawn
    QTest::newRow("cmd is green") << "cmdConnexion" << QColor(0, 119, 0);
    QTest::newRow("err is red") << "errÉchec" << QColor(204, 0, 0);
    QTest::newRow("inf is black") << "infConnecté." << QColor(0, 0, 0);
    QTest::newRow("other kind is black") << "xyzAutre ligne WM" << QColor(0, 0, 0);
    QTest::newRow("short line is empty") << "er" << QColor();
    QTest::newRow("kind only is empty") << "err" << QColor();
}

void TestMainWindow::rowDrawing()
{
    QFETCH(QString, line);
    QFETCH(QColor, colour);
    StatusLineDelegate delegate;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(line));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 369, StatusRowHeight);
    option.font = QFont(QStringLiteral("DejaVu Sans"));
    option.font.setPixelSize(11);
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.contains(qRgb(255, 255, 255)));
    QVERIFY(!colours.contains(qRgb(0, 0, 255)));  // the whole row is filled
    if (!colour.isValid()) {
        QCOMPARE(colours.size(), 1);
        return;
    }
    // Fully inked pixels have the kind's colour; anti-aliasing only blends it with white.
    QVERIFY(colours.contains(colour.rgb()));
    for (QRgb pixel : colours) {
        const QColor c(pixel);
        const bool blend = c.red() >= colour.red() && c.green() >= colour.green() && c.blue() >= colour.blue();
        QVERIFY2(blend, qPrintable(c.name()));
    }
    // The three kind characters are not drawn: the text starts 2 pixels in, and
    // it is as wide as the rest of the line alone.
    int left = image.width(), right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const QFontMetrics metrics(option.font);
    QVERIFY(left >= 2 && left <= 4);
    QVERIFY(right - left + 1 <= metrics.horizontalAdvance(line.mid(3)) + 1);
}

void TestMainWindow::selectedRowIsFramed()
{
    StatusLineDelegate delegate;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QString()));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, StatusRowHeight);
    option.state |= QStyle::State_Selected;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(204, 204, 204));
    QCOMPARE(QColor(image.pixel(39, 15)), QColor(204, 204, 204));
    QCOMPARE(QColor(image.pixel(10, 8)), QColor(240, 240, 240));
}

void TestMainWindow::enterStartsAndEscapeCloses_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("from the login") << "loginEdit";
    QTest::newRow("from the fax number") << "faxEdit";
    QTest::newRow("from the check box") << "hideSenderBox";
}

void TestMainWindow::enterStartsAndEscapeCloses()
{
    QFETCH(QString, focus);
    QWidget *control = m_window->form->findChild<QWidget *>(focus);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Return);
    // Empty fields: the send started and stopped at its first check.
    QCOMPARE(m_window->messages, QStringList{Expected::FieldsMissing});
    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!m_window->form->isVisible());
}

void TestMainWindow::enterDoesNothingWhileSendIsDisabled()
{
    m_window->sendButton()->setEnabled(false);
    QTest::keyClick(m_window->edit("loginEdit"), Qt::Key_Return);
    QVERIFY(m_window->messages.isEmpty());
}

void TestMainWindow::browseKeepsThePathWhenCancelled()
{
    QLineEdit *path = m_window->edit("documentEdit");
    path->setText("/old/doc.pdf");
    MainWindow::documentDialogHook.set([](const QString &) { return QString(); });
    m_window->control<QPushButton>("browseButton")->click();
    QCOMPARE(path->text(), QStringLiteral("/old/doc.pdf"));
    const QString chosen = m_window->folder() + "/new doc.pdf";
    MainWindow::documentDialogHook.set([chosen](const QString &) { return chosen; });
    m_window->control<QPushButton>("browseButton")->click();
    MainWindow::documentDialogHook.clear();
    QCOMPARE(path->text(), QDir::toNativeSeparators(chosen));
}

void TestMainWindow::doubleClickOpensTheDebugView()
{
    MainWindow &form = *m_window->form;
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(form.frameGeometry().size(), QSize(1600, 1000));
    QCOMPARE(form.webView()->geometry(),
             QRect(411, 10, form.width() - 411 - 10, form.height() - 20));
    QVERIFY(form.webView()->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
