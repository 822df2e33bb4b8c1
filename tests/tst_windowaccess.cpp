// The window for every user: what a screen reader is told, where the focus starts,
// the newest line always in sight, the debug view on a small screen, and a settings
// file others could read once it holds the password.
#include "support/WindowFixture.h"
#include "core/Settings.h"
#include "journal/Journal.h"
#include "gui/OuterGeometry.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWebEngineView>

#include <sys/stat.h>

// Each test gets a new window from init, which cleanup destroys, so a test starts from a window of
// its own.
class TestWindowAccess : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsAreNamed_data();
    void controlsAreNamed();
    void windowIsAFrameWithoutTheHiddenBrowser();
    void linesReadAsShownWithTheirKind();
    void newestLineInSightAfterALongLine();
    void focusStartsInTheFirstEmptyField_data();
    void focusStartsInTheFirstEmptyField();
    void debugViewFrame_data();
    void debugViewFrame();
    void debugViewFitsTheScreen();
    void completionSpeaksTheFieldsFont();
    void completionRowsHoldTheirAccents();
    void windowCarriesItsIcon();
    void settingsFileMadePrivate_data();
    void settingsFileMadePrivate();

private:
    // Owned here: resetting it in cleanup destroys the window before the next init builds another.
    std::unique_ptr<WindowFixture> m_window;
};

namespace {

// QAccessible::queryAccessibleInterface returns null when no interface exists for the object. Only
// controlsAreNamed checks for that; the other callers use the result directly.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Lists the objects behind the accessible children in index order, which is what a screen reader
// walks through from the window.
QList<QObject *> accessibleChildren(QObject *object)
{
    QList<QObject *> children;
    QAccessibleInterface *parent = accessible(object);
    for (int i = 0; i < parent->childCount(); ++i)
        children.append(parent->child(i)->object());
    return children;
}

} // namespace

// Waiting until the window is exposed makes layout, visibility and accessibility checks run
// against a window on screen. The test fails here if the window never appears.
void TestWindowAccess::init()
{
    m_window = std::make_unique<WindowFixture>();
    m_window->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window->form.get()));
}

void TestWindowAccess::cleanup()
{
    m_window.reset();
}

// Each row gives a control's object name, its expected accessible name and its expected
// description. An empty description means none is expected.
void TestWindowAccess::controlsAreNamed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // A field's name is its label without the colon.
    QTest::newRow("login") << "loginEdit" << "Login Nubo" << "Saisissez votre numéro de téléphone fixe";
    QTest::newRow("password") << "passwordEdit" << "Mot de passe" << "";
    QTest::newRow("recipient") << "faxEdit" << "N° de fax du destinataire" << "";
    QTest::newRow("document") << "documentEdit" << "Fichier à envoyer (PDF, DOC, JPG, XLS, TXT etc.)" << "";
    // The button shows "..." but is named with a single ellipsis character, the same text as its
    // tooltip, as checked below.
    QTest::newRow("browse button, shown as three dots") << "browseButton" << "Parcourir…"
                                                        << "Choisir le fichier à envoyer";
    QTest::newRow("address book button, an icon in the recipient field")
        << "addressBookButton" << "Carnet d'adresses…" << "Choisir le destinataire dans le carnet d'adresses";
    // The description tells the button's state: no cover page is chosen in a new window.
    QTest::newRow("cover page button") << "coverButton" << "Page de garde…" << "Aucune page de garde";
    QTest::newRow("preview button") << "previewButton" << "Aperçu…" << "Voir le fax tel qu'il partira, page par page";
    QTest::newRow("send") << "sendButton" << "Envoyer le fax" << "";
    QTest::newRow("quit") << "quitButton" << "Quitter" << "";
    QTest::newRow("check box") << "hideSenderBox" << "Masquer le numéro de l'appelant" << "";
    QTest::newRow("status log") << "statusList" << "État de l'envoi" << "";
}

void TestWindowAccess::controlsAreNamed()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QWidget *widget = m_window->form->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *interface = accessible(widget);
    QVERIFY(interface);
    QCOMPARE(interface->text(QAccessible::Name), name);
    QCOMPARE(interface->text(QAccessible::Description), description);
    // And the window still shows what it showed.
    if (control == "browseButton") {
        QCOMPARE(m_window->control<QPushButton>("browseButton")->text(), QStringLiteral("..."));
        QCOMPARE(widget->toolTip(), name);
    }
}

void TestWindowAccess::windowIsAFrameWithoutTheHiddenBrowser()
{
    MainWindow &form = *m_window->form;
    QAccessibleInterface *window = accessible(&form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Envoi de fax Nubo"));
    const QList<QObject *> children = accessibleChildren(&form);
    QVERIFY(children.contains(m_window->sendButton()));
    QVERIFY(!children.contains(form.webView()));
    // Every child must give back its own index from indexOfChild, or moving through the children
    // by index would skip or repeat controls.
    for (int i = 0; i < window->childCount(); ++i)
        QCOMPARE(window->indexOfChild(window->child(i)), i);
    // In the debug view the page is there to be read.
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(accessibleChildren(&form).contains(form.webView()));
}

// Each line's cell is named with its text and described with its kind, so a screen reader hears
// whether a line is a step, information or a failure.
void TestWindowAccess::linesReadAsShownWithTheirKind()
{
    MainWindow &form = *m_window->form;
    form.addStatus(StatusLine::command(QStringLiteral("Connexion au site Nubo...")));
    form.addStatus(StatusLine::info(QStringLiteral("Fax envoyé.")));
    form.addStatus(StatusLine::failure(QStringLiteral("La limite maximale d'envoi de fax a été atteinte")));
    QAccessibleTableInterface *table = accessible(m_window->log())->tableInterface();
    QVERIFY(table);
    const QStringList texts{"Connexion au site Nubo...", "Fax envoyé.", "La limite maximale d'envoi de fax a été atteinte"};
    const QStringList kinds{"étape", "information", "échec"};
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface *cell = table->cellAt(row, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), texts.at(row));
        QCOMPARE(cell->text(QAccessible::Description), kinds.at(row));
    }
}

// With the window 420 high and the log visible, a 300-character line must wrap instead of adding a
// horizontal scroll bar. The line added last must lie wholly inside the viewport.
void TestWindowAccess::newestLineInSightAfterALongLine()
{
    MainWindow &form = *m_window->form;
    form.setOuterHeight(420);
    m_window->log()->setVisible(true);
    form.addStatus(StatusLine::command(QStringLiteral("Connexion au site Nubo...")));
    form.addStatus(StatusLine::info(QStringLiteral("Page du fax : ") + QString(300, QLatin1Char('x'))));
    form.addStatus(StatusLine::command(QStringLiteral("Envoi du document...")));
    const QString quota = QStringLiteral("La limite maximale d'envoi de fax a été atteinte");
    form.addStatus(StatusLine::failure(quota));
    StatusLog *log = m_window->log();
    QVERIFY(!log->horizontalScrollBar()->isVisible());
    const QRect newest = log->visualItemRect(log->item(log->count() - 1));
    QVERIFY2(log->viewport()->rect().contains(newest), "the newest line is cut or hidden");
    // The long line wraps in its row, whole there and in its tooltip.
    QVERIFY(log->visualItemRect(log->item(1)).height() >= 3 * StatusRowHeight);
    // The tooltip holds the whole text: "Page du fax : " is 14 characters, plus the 300 x's.
    QCOMPARE(log->item(1)->toolTip().size(), 14 + 300);
    QCOMPARE(log->visualItemRect(log->item(2)).height(), StatusRowHeight);
}

// Each row gives settings lines for the [Connection] group, whether a document is passed on the
// command line, and the widget expected to hold focus. That widget is the first empty field among
// login, password, fax and document, or the send button when all are filled.
void TestWindowAccess::focusStartsInTheFirstEmptyField_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("focus");
    const QString login = QStringLiteral("Login=0123456789\n");
    // The password is written scrambled by scramblePassword, in the form the settings file holds
    // it.
    const QString password = QStringLiteral("Password=%1\n").arg(scramblePassword(QStringLiteral("secret")));
    const QString fax = QStringLiteral("Fax=0102030405\n");
    QTest::newRow("nothing filled") << "" << false << "loginEdit";
    QTest::newRow("login only") << login << false << "passwordEdit";
    QTest::newRow("login and password") << login + password << false << "faxEdit";
    // Later fields being filled does not matter: the first empty field, login, gets the focus.
    QTest::newRow("password without login") << password + fax << true << "loginEdit";
    QTest::newRow("all but the document") << login + password + fax << false << "documentEdit";
    QTest::newRow("everything") << login + password + fax << true << "sendButton";
}

void TestWindowAccess::focusStartsInTheFirstEmptyField()
{
    QFETCH(QString, settings);
    QFETCH(bool, document);
    QFETCH(QString, focus);
    QFile ini(m_window->settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written before reopen, so the new window reads these settings when it starts.
    ini.write(("[Connection]\n" + settings).toUtf8());
    ini.close();
    QStringList arguments{QStringLiteral("zirired")};
    if (document) {
        const QString file = m_window->folder() + QStringLiteral("/contrat.pdf");
        writeRandomDocument(file, 100);
        // The document file comes after the first argument, and with it the document field is
        // filled from the start.
        arguments.append(file);
    }
    m_window->reopen(arguments);
    m_window->form->show();
    // QApplication::focusWidget is null until a window of the application is active, so the test
    // waits for activation and not just exposure.
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

// Each row gives the available screen area and the frame the debug view must take. The rows fit a
// designed frame of 1600×1000 at (10, 10) that is cut to the area where it is too big and moved
// just enough to lie inside. At 1600 wide, 10 + 1600 overflows, so x becomes 0. At 1366×740, both
// sides are cut and the frame fills the area. With the panel on top, y moves to 32. On the second
// screen, x becomes 1920 and the width 1280, while y stays 10 since 10 + 1000 ≤ 1024.
void TestWindowAccess::debugViewFrame_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("large screen: as designed") << QRect(0, 0, 1920, 1200) << QRect(10, 10, 1600, 1000);
    QTest::newRow("exactly wide enough") << QRect(0, 0, 1610, 1010) << QRect(10, 10, 1600, 1000);
    QTest::newRow("1600 wide: moved left to keep its close button")
        << QRect(0, 0, 1600, 1200) << QRect(0, 10, 1600, 1000);
    QTest::newRow("laptop screen with a panel: fitted")
        << QRect(0, 0, 1366, 740) << QRect(0, 0, 1366, 740);
    QTest::newRow("panel on top") << QRect(0, 32, 1920, 1048) << QRect(10, 32, 1600, 1000);
    QTest::newRow("second screen to the right, small")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 10, 1280, 1000);
}

void TestWindowAccess::debugViewFrame()
{
    QFETCH(QRect, available);
    QFETCH(QRect, frame);
    QCOMPARE(OuterGeometry::debugViewFrame(available), frame);
    // Whatever the screen, the whole frame, close button included, stays within the available
    // area.
    QVERIFY(available.contains(OuterGeometry::debugViewFrame(available)));
}

// On the real screen, the double click must give the frame what debugViewFrame computes. QTRY
// retries because the window system applies a new size and position after the call returns.
void TestWindowAccess::debugViewFitsTheScreen()
{
    MainWindow &form = *m_window->form;
    const QRect available = form.screen()->availableGeometry();
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, 5));
    const QRect expected = OuterGeometry::debugViewFrame(available);
    QTRY_COMPARE(form.frameGeometry().size(), expected.size());
    QTRY_COMPARE(form.frameGeometry().topLeft(), expected.topLeft());
    // The web view fills the client area from x 411, with a 10-pixel margin at the top, right and
    // bottom.
    QCOMPARE(form.webView()->geometry(), QRect(411, 10, form.width() - 411 - 10, form.height() - 20));
}

// The completion popup uses the recipient field's font, so suggestions look like what is typed.
void TestWindowAccess::completionSpeaksTheFieldsFont()
{
    QCompleter *completer = m_window->form->recipientCompleter();
    QCOMPARE(completer->popup()->font(), m_window->edit("faxEdit")->font());
}

// The names carry accents above capitals and a diaeresis above a descender. The journal's scope
// ends before loadRecipients reads the contacts back.
void TestWindowAccess::completionRowsHoldTheirAccents()
{
    MainWindow &form = *m_window->form;
    {
        Journal journal(form.journalPath());
        QVERIFY(journal.addContact(Contact{0, QStringLiteral("Élodie Évrard"), QStringLiteral("0147200001"), QString()}));
        QVERIFY(journal.addContact(Contact{0, QStringLiteral("Jérôme Gaÿ"), QStringLiteral("0298765432"), QString()}));
    }
    form.loadRecipients();
    QCompleter *completer = form.recipientCompleter();
    QAbstractItemView *popup = completer->popup();
    QAbstractItemModel *recipients = completer->model();
    QCOMPARE(recipients->rowCount(), 2);
    // The height the popup gives its rows. Each row is drawn at this height below and compared
    // with a taller drawing.
    const int rowHeight = popup->sizeHintForRow(0);
    // A row drawn at its height holds all the ink it has in a row with room to spare.
    const auto ink = [&](int row, int height) {
        QStyleOptionViewItem option;
        option.initFrom(popup);
        option.font = popup->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.rect = QRect(0, 40, 227, height);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.features = QStyleOptionViewItem::HasDisplay;
        QImage image(227, 40 + height + 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        popup->itemDelegate()->paint(&painter, option, recipients->index(row, 0));
        painter.end();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixel(x, y) != qRgb(255, 255, 255);
        return inked;
    };
    for (int row = 0; row < 2; ++row) {
        // Twelve spare pixels on each side. If the count at the row's own height equals this one,
        // no part of "É" or "ÿ" was cut.
        const int roomy = ink(row, rowHeight + 2 * 12);
        QVERIFY(roomy > 0);
        QVERIFY2(ink(row, rowHeight) == roomy, qPrintable(recipients->index(row, 0).data().toString()));
    }
    // And the list shows its rows at that height.
    QCOMPARE(popup->sizeHintForRow(1), rowHeight);
}

void TestWindowAccess::windowCarriesItsIcon()
{
    const QIcon icon = m_window->form->windowIcon();
    QVERIFY(!icon.isNull());
    // A non-null icon may still have no image; a real 32×32 pixmap proves it can be drawn.
    QVERIFY(!icon.pixmap(32, 32).isNull());
}

// Each row gives the file's mode before saving (-1 for no file), the password typed, the mode
// expected after, and whether the log must say the file was made private.
void TestWindowAccess::settingsFileMadePrivate_data()
{
    QTest::addColumn<int>("modeBefore");  // -1: no file yet
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<bool>("said");
    QTest::newRow("readable by all, password written") << 0644 << "secret" << 0600 << true;
    QTest::newRow("readable by the group") << 0640 << "secret" << 0600 << true;
    QTest::newRow("already private") << 0600 << "secret" << 0600 << false;
    // Without a password, the file keeps its mode and nothing is said.
    QTest::newRow("no password: left as it was") << 0644 << "" << 0644 << false;
    // A new file is created private with no message: nothing was readable before.
    QTest::newRow("new file") << -1 << "secret" << 0600 << false;
}

void TestWindowAccess::settingsFileMadePrivate()
{
#ifdef Q_OS_WIN
    QSKIP("modes are POSIX");
#endif
    QFETCH(int, modeBefore);
    QFETCH(QString, password);
    QFETCH(int, modeAfter);
    QFETCH(bool, said);
    const QByteArray path = QFile::encodeName(m_window->settingsPath());
    if (modeBefore >= 0) {
        QFile ini(m_window->settingsPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is written without a password, then given the row's mode before any save.
        ini.write("[Site]\nWaitSeconds=20\n");
        ini.close();
        QCOMPARE(::chmod(path.constData(), mode_t(modeBefore)), 0);
    }
    const QString line = QStringLiteral("Le fichier de paramètres %1 était lisible par d'autres : il ne l'est plus que par vous")
                             .arg(QDir::toNativeSeparators(m_window->settingsPath()));
    // Two saves with different passwords (suffix 0, then 1), so both really write. The message
    // must still appear only once. An empty password stays empty both times.
    for (int save = 0; save < 2; ++save) {
        m_window->edit("passwordEdit")->setText(password.isEmpty() ? password : password + QString::number(save));
        m_window->form->saveSettings();
    }
    struct stat info {};
    QCOMPARE(::stat(path.constData(), &info), 0);
    // Only the permission bits are compared.
    QCOMPARE(int(info.st_mode & 0777), modeAfter);
    // Said once, however many saves follow.
    QCOMPARE(m_window->logLines().count("inf" + line), said ? 1 : 0);
    if (said)
        QVERIFY(m_window->log()->isVisible());
}

QTEST_MAIN(TestWindowAccess)
#include "tst_windowaccess.moc"
