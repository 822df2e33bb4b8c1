// What a screen reader hears, as Qt's accessibility events carry it to the AT-SPI
// bridge: no character of the password, in any event or in the field's text, and
// the end of every run, said once with its words, wherever the focus is.
//
// Qt hands its events on only while a bridge is active, which needs an X display
// and the accessibility bus of a D-Bus session: the suite runs itself again under
// dbus-run-session, on an X server of its own (Xvfb) and the xcb platform.
#include "support/ExpectedTexts.h"
#include "support/SimServer.h"
#include "support/WindowFixture.h"
#include "gui/WindowAccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPointer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Expected;

namespace {

// One event as the bridge would have had it: its type, its object (by address, never
// touched: the engine sends events of its own), and the text it carries.
struct Heard {
    QAccessible::Event type;
    const QObject *object;
    QString text;
};

QList<Heard> heard;
// The window whose notices are recognised, by address among its children.
QPointer<QWidget> windowHeard;

// The window's notice that is this object, if it is one.
const AccessibleNotice *noticeOf(const QWidget *window, const QObject *object)
{
    if (!window)
        return nullptr;
    for (const AccessibleNotice *notice : window->findChildren<AccessibleNotice *>(Qt::FindDirectChildrenOnly)) {
        if (notice == object)
            return notice;
    }
    return nullptr;
}

void recordEvent(QAccessibleEvent *event)
{
    QString text;
    switch (event->type()) {
    case QAccessible::TextInserted:
        text = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        text = static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        text = updated->textRemoved() + updated->textInserted();
        break;
    }
    case QAccessible::ValueChanged:
        text = static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
        break;
    case QAccessible::NameChanged:
    case QAccessible::ObjectShow:
        if (const AccessibleNotice *notice = noticeOf(windowHeard, event->object()))
            text = notice->words();
        break;
    default:
        break;
    }
    heard.append({event->type(), event->object(), text});
}

QList<Heard> heardFrom(const QObject *object)
{
    QList<Heard> events;
    for (const Heard &event : std::as_const(heard)) {
        if (event.object == object)
            events.append(event);
    }
    return events;
}

QString describe(const QList<Heard> &events)
{
    QStringList lines;
    for (const Heard &event : events)
        lines.append(QStringLiteral("0x%1 '%2'").arg(int(event.type), 0, 16).arg(event.text));
    return lines.join(QLatin1Char('\n'));
}

// The announcements of the window: each notice's words as it showed.
QStringList announcements(QWidget *window)
{
    QStringList said;
    for (const Heard &event : std::as_const(heard)) {
        if (event.type == QAccessible::ObjectShow && noticeOf(window, event.object))
            said.append(event.text);
    }
    return said;
}

// A password with letters, digits, signs and accents, and no '*', the field's mask.
const QString Password = QStringLiteral("sÉ3cr&t-ü");
const QChar Mask = QLatin1Char('*');

// Typed key by key, accents too (QTest::keyClicks takes ASCII only).
void type(QWidget *widget, const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80)
            QTest::keyClick(widget, char(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

enum class Edit { Typed, LastRemoved, Replaced, SelectedAndDeleted, Set, SetThenCleared, Pasted, Undone, Walked };

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void passwordNeverReachesTheAccessibilityLayer_data();
    void passwordNeverReachesTheAccessibilityLayer();
    void passwordFieldReadsAsItsMask();
    void otherFieldsAreHeardAsTyped();
    void runEndingIsAnnounced_data();
    void runEndingIsAnnounced();
    void noticeIsAmongTheWindowsChildren();
    void sendFromTheWindowIsAnnounced_data();
    void sendFromTheWindowIsAnnounced();

private:
    void showWindow();

    std::unique_ptr<WindowFixture> m_window;
};

void TestScreenReader::initTestCase()
{
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "the AT-SPI bridge never became active", 15000);
    // Ours goes in front of the recorder and hands it what it would hand the bridge.
    QAccessible::installUpdateHandler(recordEvent);
    installWindowAccessibility();
}

void TestScreenReader::init()
{
    m_window = std::make_unique<WindowFixture>();
    showWindow();
}

// Shown and active (the display has no window manager to make it so), nothing heard yet.
void TestScreenReader::showWindow()
{
    windowHeard = m_window->form.get();
    m_window->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window->form.get()));
    m_window->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    heard.clear();
}

void TestScreenReader::cleanup()
{
    m_window.reset();
    heard.clear();
}

void TestScreenReader::passwordNeverReachesTheAccessibilityLayer_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("finalLength");
    const int length = int(Password.size());
    QTest::newRow("typed") << Edit::Typed << length;
    QTest::newRow("typed, the last character removed") << Edit::LastRemoved << length - 1;
    QTest::newRow("typed, selected whole and typed over") << Edit::Replaced << 2;
    QTest::newRow("typed, selected to the start and deleted") << Edit::SelectedAndDeleted << 0;
    QTest::newRow("set, as the settings file gives it") << Edit::Set << length;
    QTest::newRow("set, then cleared") << Edit::SetThenCleared << 0;
    QTest::newRow("pasted") << Edit::Pasted << length;
    QTest::newRow("typed, then undone") << Edit::Undone << 0;
    QTest::newRow("typed, the cursor walked and a part selected") << Edit::Walked << length;
}

void TestScreenReader::passwordNeverReachesTheAccessibilityLayer()
{
    QFETCH(Edit, edit);
    QFETCH(int, finalLength);
    QLineEdit *field = m_window->edit("passwordEdit");
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    switch (edit) {
    case Edit::Typed:
        type(field, Password);
        break;
    case Edit::LastRemoved:
        type(field, Password);
        QTest::keyClick(field, Qt::Key_Backspace);
        break;
    case Edit::Replaced:
        type(field, Password);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        type(field, QStringLiteral("zé"));
        break;
    case Edit::SelectedAndDeleted:
        type(field, Password);
        QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        break;
    case Edit::Set:
        field->setText(Password);
        break;
    case Edit::SetThenCleared:
        field->setText(Password);
        field->clear();
        break;
    case Edit::Pasted:
        QGuiApplication::clipboard()->setText(Password);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        break;
    case Edit::Undone:
        type(field, Password);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        break;
    case Edit::Walked:
        type(field, Password);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Right);
        QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Left);
        break;
    }
    QCOMPARE(int(field->text().size()), finalLength);

    const QList<Heard> events = heardFrom(field);
    bool textHeard = false;
    for (const Heard &event : events) {
        for (const QChar character : Password)
            QVERIFY2(!event.text.contains(character), qPrintable(describe(events)));
        QVERIFY2(event.text.count(Mask) == event.text.size(), qPrintable(describe(events)));
        textHeard = textHeard || !event.text.isEmpty();
    }
    // Each change is heard, a star a character, as the screen shows it.
    QVERIFY2(textHeard, qPrintable(describe(events)));
}

void TestScreenReader::passwordFieldReadsAsItsMask()
{
    QLineEdit *field = m_window->edit("passwordEdit");
    field->setText(Password);
    field->setSelection(1, 3);
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(field);
    QVERIFY(interface);
    QCOMPARE(interface->role(), QAccessible::EditableText);
    QVERIFY(interface->state().passwordEdit);
    QVERIFY(interface->state().editable);
    QCOMPARE(interface->text(QAccessible::Name), QStringLiteral("Mot de passe"));
    const QString stars(Password.size(), Mask);
    QCOMPARE(interface->text(QAccessible::Value), stars);
    QAccessibleTextInterface *text = interface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, -1), stars);
    QCOMPARE(text->text(2, 4), stars.mid(2, 2));
    QCOMPARE(text->characterCount(), int(Password.size()));
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 4);
    // Around every offset, by any boundary: stars only, and the characters they stand for.
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        for (int offset = 0; offset <= Password.size(); ++offset) {
            const QString pieces[] = {text->textBeforeOffset(offset, boundary, &start, &end),
                                      text->textAtOffset(offset, boundary, &start, &end),
                                      text->textAfterOffset(offset, boundary, &start, &end)};
            for (const QString &piece : pieces)
                QCOMPARE(piece, QString(piece.size(), Mask));
        }
    }
    QCOMPARE(text->textAtOffset(2, QAccessible::CharBoundary, &start, &end), QString(Mask));
    QCOMPARE(std::pair(start, end), std::pair(2, 3));
    QCOMPARE(text->textAtOffset(0, QAccessible::WordBoundary, &start, &end), stars);
    QCOMPARE(std::pair(start, end), std::pair(0, int(Password.size())));
    // Edited through the interface, as a screen reader's user may: the real text changes.
    interface->editableTextInterface()->insertText(0, QStringLiteral("a"));
    QCOMPARE(field->text(), QStringLiteral("a") + Password);
    QCOMPARE(text->text(0, -1), QString(Password.size() + 1, Mask));
}

void TestScreenReader::otherFieldsAreHeardAsTyped()
{
    // The recorder hears what is typed where nothing is secret: the password's silence
    // is the mask's doing.
    QLineEdit *field = m_window->edit("loginEdit");
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("01"));
    QStringList inserted;
    for (const Heard &event : heardFrom(field)) {
        if (event.type == QAccessible::TextInserted)
            inserted.append(event.text);
    }
    QCOMPARE(inserted, QStringList({QStringLiteral("0"), QStringLiteral("1")}));
}

void TestScreenReader::runEndingIsAnnounced_data()
{
    QTest::addColumn<QStringList>("before");  // lines of an earlier run
    QTest::addColumn<QStringList>("lines");   // the run's, as the submission posts them
    QTest::addColumn<QString>("said");        // empty: nothing said

    const QString siteWords =
        SiteSays.arg(RefusalWords, RefusalTitle, QStringLiteral("http://127.0.0.1:1/login/login.pl"));
    QTest::newRow("sent") << QStringList() << SuccessLines
                          << "Fax envoyé. Vous allez recevoir le rapport par e-mail.";
    QTest::newRow("quota") << QStringList() << QStringList{Connecting, Quota}
                           << "La limite maximale d'envoi de fax a été atteinte";
    // A refusal posts nothing: its box says it, and the earlier run is not said again.
    QTest::newRow("refused") << SuccessLines << QStringList() << "";
    QTest::newRow("rejected") << QStringList()
                              << QStringList{Connecting, Connected, Reaching, Sending, Rejected,
                                             QStringLiteral("err  Numéro de destinataire invalide")}
                              << "Le site a refusé le fax : Numéro de destinataire invalide";
    QTest::newRow("failed: wrong password")
        << QStringList() << QStringList{Connecting, LoginFailed, QStringLiteral("err  ") + siteWords}
        << "L'erreur suivante s'est produite lors de la connexion : " + siteWords;
    QTest::newRow("uncertain") << QStringList() << QStringList{Connecting, Connected, Reaching, Sending, Uncertain}
                               << Uncertain.mid(3);
    QTest::newRow("sent, the journal not written")
        << QStringList() << (QStringList(SuccessLines) << JournalNotWritten.arg(QStringLiteral("disque plein")))
        << "Fax envoyé. Vous allez recevoir le rapport par e-mail. Le journal des envois n'a pas pu être écrit : "
           "disque plein";
    QTest::newRow("sent after a failure") << QStringList{Connecting, LoginFailed} << SuccessLines
                                          << "Fax envoyé. Vous allez recevoir le rapport par e-mail.";
}

void TestScreenReader::runEndingIsAnnounced()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, lines);
    QFETCH(QString, said);
    const auto post = [this](const QString &line) {
        const QString kind = line.left(3);
        const StatusKind posted = kind == QLatin1String("cmd")   ? StatusKind::Command
                                  : kind == QLatin1String("err") ? StatusKind::Failure
                                                                 : StatusKind::Info;
        m_window->form->addStatus({posted, line.mid(3)});
    };
    for (const QString &line : std::as_const(before))
        post(line);
    heard.clear();
    const int firstLine = m_window->log()->count();
    for (const QString &line : std::as_const(lines))
        post(line);
    // A line as it comes raises nothing a screen reader says.
    QCOMPARE(announcements(m_window->form.get()), QStringList());

    m_window->log()->announceEnding(firstLine);

    const QStringList expected = said.isEmpty() ? QStringList() : QStringList{said};
    QCOMPARE(announcements(m_window->form.get()), expected);
    if (said.isEmpty())
        return;
    const auto *notice = m_window->form->findChild<AccessibleNotice *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(notice);
    // Named before it shows, which is when the screen reader reads the name.
    QList<QAccessible::Event> types;
    for (const Heard &event : heardFrom(notice))
        types.append(event.type);
    QCOMPARE(types, QList<QAccessible::Event>({QAccessible::NameChanged, QAccessible::ObjectShow}));
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(const_cast<AccessibleNotice *>(notice));
    QCOMPARE(interface->role(), QAccessible::Notification);
    QCOMPARE(interface->text(QAccessible::Name), said);
    QVERIFY(!interface->state().invisible);
}

void TestScreenReader::noticeIsAmongTheWindowsChildren()
{
    m_window->form->addStatus(StatusLine::info(QStringLiteral("Fax envoyé.")));
    const QRect geometry = m_window->form->geometry();
    QList<QRect> controls;
    for (const QWidget *child : m_window->form->findChildren<QWidget *>())
        controls.append(child->geometry());
    m_window->log()->announceEnding(0);

    auto *notice = m_window->form->findChild<AccessibleNotice *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(notice);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window->form.get());
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(notice);
    QCOMPARE(interface->parent(), window);
    const int index = window->indexOfChild(interface);
    QVERIFY(index >= 0);
    QCOMPARE(window->child(index), interface);
    QVERIFY(interface->rect().isEmpty());
    // Nothing on screen moved.
    QCOMPARE(m_window->form->geometry(), geometry);
    QList<QRect> after;
    for (const QWidget *child : m_window->form->findChildren<QWidget *>())
        after.append(child->geometry());
    QCOMPARE(after, controls);
}

void TestScreenReader::sendFromTheWindowIsAnnounced_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("said");   // empty: nothing announced
    QTest::addColumn<QString>("box");    // the error box's text, empty: none
    QTest::addColumn<bool>("printedMeanwhile");  // a document printed during the run, offered after it

    const QString sent = QStringLiteral("Fax envoyé. Vous allez recevoir le rapport par e-mail.");
    QTest::newRow("sent") << QStringList() << TestAccount::Password << sent << "" << false;
    // The line that offers it comes after the run: no part of what the run ended on.
    QTest::newRow("sent, a document printed meanwhile") << QStringList() << TestAccount::Password << sent << ""
                                                        << true;
    QTest::newRow("wrong password") << QStringList() << QStringLiteral("mauvais")
                                    << "L'erreur suivante s'est produite lors de la connexion : "
                                       + SiteSays.arg(RefusalWords, RefusalTitle, QStringLiteral("%1/login/login.pl"))
                                    << "" << false;
    // The error box is what is heard, once.
    QTest::newRow("the site's error page")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("http500@faxform")} << TestAccount::Password << ""
        << "Le site Nubo a renvoyé une erreur : réessayez plus tard. "
           "Le site a renvoyé l'erreur HTTP 500 pour la page %1/tel_fax.pl"
        << false;
}

void TestScreenReader::sendFromTheWindowIsAnnounced()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QString, password);
    QFETCH(QString, said);
    QFETCH(QString, box);
    QFETCH(bool, printedMeanwhile);
    SimServer site(siteOptions);
    QVERIFY(site.isRunning());
    m_window.reset();
    m_window = std::make_unique<WindowFixture>(site.address());
    m_window->fillWithNewDocument(TestAccount::Login, password, TestAccount::Recipient, 1000);
    showWindow();
    if (QTest::currentTestFailed())
        return;
    // Pressed from the keyboard: the button keeps the focus (it reads « Annuler
    // l'envoi » during the run), or gets it back at the end.
    m_window->sendButton()->setFocus();
    QTRY_VERIFY(m_window->sendButton()->hasFocus());
    heard.clear();
    // Seen by the window during the run, which leaves it for the end.
    if (printedMeanwhile)
        writeAll(m_window->options().outboxPath + QStringLiteral("/Lettre.pdf"), "%PDF-1.4 x");

    QTest::keyClick(m_window->sendButton(), Qt::Key_Space);

    if (!box.isEmpty()) {
        QCOMPARE(m_window->failureMessages, QStringList{box.arg(site.address())});
        QTest::qWait(200);
        QCOMPARE(announcements(m_window->form.get()), QStringList());
        return;
    }
    const QString words = said.contains(QLatin1String("%1")) ? said.arg(site.address()) : said;
    QTRY_COMPARE(announcements(m_window->form.get()), QStringList{words});
    QVERIFY(m_window->messages.isEmpty());
    if (printedMeanwhile)
        QCOMPARE(m_window->logLines().last(), QStringLiteral("infDocument venu de l'impression : Lettre.pdf"));
    // Said last, once the keyboard is back on the button: a screen reader tells of the
    // focus, and a later focus would cut the announcement short.
    int lastFocus = -1;
    int shown = -1;
    for (int i = 0; i < heard.size(); ++i) {
        if (heard.at(i).type == QAccessible::Focus)
            lastFocus = i;
        if (heard.at(i).type == QAccessible::ObjectShow && !heard.at(i).text.isEmpty())
            shown = i;
    }
    QVERIFY(m_window->sendButton()->hasFocus());
    QVERIFY2(shown >= 0 && lastFocus < shown,
             qPrintable(QStringLiteral("focus %1, announcement %2").arg(lastFocus).arg(shown)));
}

#ifdef __SANITIZE_ADDRESS__
// The xcb platform's keyboard library reads past the end of an X server's reply (a
// strndup in libxkbcommon-x11, as it maps the keyboard): not our fault, and only this
// suite runs that platform under the sanitizers.
extern "C" const char *__asan_default_suppressions()
{
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}
#endif

namespace {

// An X server of the suite's own, on the first free display, which it tells through a
// pipe; it stops with the suite, however the suite ends.
pid_t startXServer()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeEnds[0]);
        const std::string displayFd = std::to_string(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string display;
    char character = 0;
    while (server > 0 && read(pipeEnds[0], &character, 1) == 1 && character != '\n')
        display += character;
    close(pipeEnds[0]);
    if (display.empty())
        return -1;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return server;
}

} // namespace

// The suite runs again inside a D-Bus session of its own, on its own X server, with
// the accessibility bus started on the first call to it.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("ZIRIRED_SCREENREADER_SESSION")) {
        setenv("ZIRIRED_SCREENREADER_SESSION", "1", 1);
        std::vector<char *> command{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        command.insert(command.end(), argv, argv + argc);
        command.push_back(nullptr);
        execvp(command.front(), command.data());
        std::perror("dbus-run-session (package dbus-bin)");
        return 127;
    }
    const pid_t xServer = startXServer();
    if (xServer < 0) {
        std::fprintf(stderr, "no X server (package xvfb)\n");
        return 127;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    // Without OpenGL, as the other suites run offscreen: the X server's would load
    // Mesa's driver, whose leaks the sanitizers could not tell from ours once it is
    // unloaded at exit.
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    if (std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress"
                    " >/dev/null") != 0) {
        std::fprintf(stderr, "no accessibility bus (package at-spi2-core)\n");
        return 127;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestScreenReader test;
        status = QTest::qExec(&test, argc, argv);
    }
    kill(xServer, SIGTERM);
    waitpid(xServer, nullptr, 0);
    return status;
}

#include "tst_screenreader.moc"
