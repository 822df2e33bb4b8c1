#include "gui/MainWindow.h"

#include "core/Outbox.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "fax/FaxSubmission.h"
#include "fax/SendSession.h"
#include "gui/Application.h"
#include "gui/AddressBookWindow.h"
#include "gui/FailureBox.h"
#include "gui/HistoryWindow.h"
#include "gui/InformationBox.h"
#include "gui/OuterGeometry.h"
#include "gui/OutboxWatcher.h"
#include "gui/PasswordCharacterStyle.h"
#include "gui/ScreenReaderNames.h"
#include "gui/RecipientCompletion.h"
#include "gui/StatusLog.h"
#include "gui/TahomaFont.h"
#include "gui/UserKeyFilter.h"
#include "gui/WindowAccessibility.h"
#include "journal/Journal.h"
#include "platform/SendTo.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

DialogHook<QString> MainWindow::documentDialogHook;

namespace {

constexpr int HeightAfterStart = 320;
constexpr int HeightDuringSubmission = 420;
// Where the design puts the hidden browser, under the log.
constexpr QPoint BrowserPosition(328, 288);

} // namespace

MainWindow::MainWindow(Options options, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainWindow>()), m_options(std::move(options))
{
    if (m_options.programPath.isEmpty())
        m_options.programPath = QCoreApplication::applicationFilePath();
    if (m_options.settingsPath.isEmpty())
        m_options.settingsPath = settingsFileLocation(m_options.programPath);
    if (m_options.arguments.isEmpty())
        m_options.arguments = QCoreApplication::arguments();
    if (m_options.journalPath.isEmpty())
        m_options.journalPath = journalFileLocation(m_options.programPath, m_options.settingsPath);
    if (m_options.outboxPath.isEmpty())
        m_options.outboxPath = outboxFolderLocation();

    Q_INIT_RESOURCE(icons);
    installWindowAccessibility();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFont(tahomaFont(11));
    ui->loginHintLabel->setFont(tahomaFont(9, true));
    QPalette hintPalette = ui->loginHintLabel->palette();
    hintPalette.setColor(QPalette::WindowText, QColor(0, 102, 0));
    ui->loginHintLabel->setPalette(hintPalette);
    // Labels size themselves to their text, as the design's widths were measured in
    // Tahoma: with another font they would be clipped.
    for (QLabel *label : findChildren<QLabel *>())
        label->adjustSize();
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    setWindowIcon(QIcon(QStringLiteral(":/icons/zirired.svg")));

    auto *passwordStyle = new PasswordCharacterStyle;
    passwordStyle->setParent(this);
    ui->passwordEdit->setStyle(passwordStyle);

    m_session = new SendSession(SendSession::Presentation::InWindow, this, m_options.journalPath,
                                JournalEntry::Origin::Window, this);
    m_submission = m_session->submission();
    // The hidden browser stays where the design puts it, under the log and the
    // other controls, and an empty page in the window's colour does not show.
    m_webView = m_session->view();
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->move(BrowserPosition);
    m_webView->lower();
    m_webView->setFocusPolicy(Qt::NoFocus);
    m_session->setPageBackground(palette().color(QPalette::Window));
    nameForScreenReaders(*ui, m_webView);
    m_userKeys = new UserKeyFilter(m_webView);
    m_geometry = new OuterGeometry(this, ui->statusList, m_webView);
    m_recipients = new RecipientListModel(this);
    m_recipientCompleter = makeRecipientCompleter(ui->faxEdit, m_recipients);
    connect(m_submission, &FaxSubmission::statusPosted, this, &MainWindow::addStatus);
    connect(m_submission, &FaxSubmission::started, this, &MainWindow::showLog);
    connect(ui->hideSenderBox, &QCheckBox::toggled, m_submission, &FaxSubmission::setHideSender);

    connect(ui->sendButton, &QPushButton::clicked, this, [this] { guarded([this] { send(); }); });
    connect(ui->quitButton, &QPushButton::clicked, this, [this] { close(); });
    connect(ui->browseButton, &QPushButton::clicked, this, [this] { guarded([this] { chooseDocument(); }); });
    // Leaving a text field, or clicking the check box, saves the fields.
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit})
        field->installEventFilter(this);
    connect(ui->hideSenderBox, &QCheckBox::clicked, this, [this] { guarded([this] { saveSettings(); }); });

    addWindowActions();

    if (m_options.registerWithDesktop) {
        // Start-up goes on without the entry.
        registerWithDesktop(QStringLiteral("Zirired"), m_options.programPath,
                            runsFromInstallFolder(m_options.programPath), nullptr);
    }
    const QString document = documentArgument(m_options.arguments);
    if (!document.isEmpty())
        ui->documentEdit->setText(document);
    setOuterHeight(HeightAfterStart);
    loadSettings();
    firstFieldToFill()->setFocus(Qt::OtherFocusReason);
    // After the first paint: the window does not wait for the journal.
    QMetaObject::invokeMethod(this, [this] { loadRecipients(); }, Qt::QueuedConnection);

    m_outbox = new OutboxWatcher(m_options.outboxPath, this);
    connect(m_outbox, &OutboxWatcher::changed, this, [this] { takePrintedDocument(); });
    QMetaObject::invokeMethod(this, [this] { takePrintedDocument(); }, Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
    removeEventFilter(m_geometry);  // nothing sizes the window as it goes, the view first
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit})
        field->removeEventFilter(this);
    // The view goes with the session, before the page and profile it shows.
    delete m_session;
}

QWidget *MainWindow::firstFieldToFill() const
{
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit, ui->documentEdit}) {
        if (field->text().isEmpty())
            return field;
    }
    return ui->sendButton;
}

void MainWindow::addWindowActions()
{
    // Ctrl+H and Ctrl+K anywhere in the window, and in the menu of its surface.
    auto *history = new QAction(QStringLiteral("Historique des envois"), this);
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, [this] { guarded([this] { showHistory(); }); });
    auto *addressBook = new QAction(QStringLiteral("Carnet d'adresses"), this);
    addressBook->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(addressBook, &QAction::triggered, this, [this] { guarded([this] { showAddressBook(); }); });
    for (QAction *action : {history, addressBook})
        action->setShortcutContext(Qt::WindowShortcut);
    addActions({history, addressBook});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ui->historyButton, &QToolButton::clicked, history, &QAction::trigger);
}

HistoryWindow *MainWindow::showHistory()
{
    if (!m_history) {
        m_history = new HistoryWindow(m_options.journalPath, m_options.settingsPath, this);
        m_history->setWindowFlag(Qt::Window);
        connect(m_history, &HistoryWindow::resendRequested, this, &MainWindow::prepareResend);
    }
    raiseWindow(m_history);
    return m_history;
}

AddressBookWindow *MainWindow::showAddressBook()
{
    if (!m_addressBook) {
        m_addressBook = new AddressBookWindow(m_options.journalPath, m_options.settingsPath, this);
        m_addressBook->setWindowFlag(Qt::Window);
        connect(m_addressBook, &AddressBookWindow::contactsChanged, this, [this] { loadRecipients(); });
    }
    raiseWindow(m_addressBook);
    return m_addressBook;
}

void MainWindow::raiseWindow(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::prepareResend(const QString &recipient, const QString &document)
{
    // Filled in, never sent: the user checks and presses Send.
    if (m_sending)
        return;
    ui->faxEdit->setText(recipient);
    if (!document.isEmpty())
        ui->documentEdit->setText(QDir::toNativeSeparators(document));
    guarded([this] { saveSettings(); });
    raiseWindow(this);
    ui->sendButton->setFocus(Qt::OtherFocusReason);
}

BrowserHost *MainWindow::browser() const
{
    return m_session->browser();
}

PageDriver *MainWindow::pageDriver() const
{
    return m_session->pageDriver();
}

QWidget *MainWindow::webView() const
{
    return m_webView;
}

void MainWindow::loadSettings()
{
    const ConnectionSettings settings = readConnectionSettings(m_options.settingsPath);
    ui->loginEdit->setText(settings.login);
    ui->faxEdit->setText(settings.fax);
    ui->passwordEdit->setText(settings.password);
    if (settings.hideSender != ui->hideSenderBox->isChecked()) {
        // Changing the box counts as a click, which saves what was just loaded.
        ui->hideSenderBox->setChecked(settings.hideSender);
        guarded([this] { saveSettings(); });
    }
}

void MainWindow::saveSettings()
{
    // One replacement of the file for the four: a failed save leaves it as it was.
    const bool madePrivate = writeConnectionSettings(
        m_options.settingsPath,
        {ui->loginEdit->text(), ui->faxEdit->text(), ui->passwordEdit->text(), ui->hideSenderBox->isChecked()});
    if (madePrivate && !m_saidSettingsMadePrivate) {
        m_saidSettingsMadePrivate = true;
        showLog();
        addStatus(StatusLine::info(
            QStringLiteral("Le fichier de paramètres %1 était lisible par d'autres : il ne l'est plus que par vous")
                .arg(QDir::toNativeSeparators(m_options.settingsPath))));
    }
}

void MainWindow::showLog()
{
    setOuterHeight(HeightDuringSubmission);
    ui->statusList->setVisible(true);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window losing the focus to another program.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guarded([this] { saveSettings(); });
    }
    return QWidget::eventFilter(watched, event);
}

FaxRequest MainWindow::request() const
{
    FaxRequest request;
    request.login = ui->loginEdit->text();
    request.password = ui->passwordEdit->text();
    request.recipient = ui->faxEdit->text();
    request.hideSender = ui->hideSenderBox->isChecked();
    request.document = ui->documentEdit->text();
    request.site = readSiteSettings(m_options.settingsPath);
    return request;
}

void MainWindow::send()
{
    // The keyboard goes back where it was once the run ends: the browser has it
    // for a moment during the upload.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused || focused->window() != this || focused == m_webView || m_webView->isAncestorOf(focused))
        focused = ui->sendButton;
    ui->sendButton->setEnabled(false);
    const auto enableAgain = qScopeGuard([this, focused] {
        ui->sendButton->setEnabled(true);
        (focused ? focused.data() : ui->sendButton)->setFocus(Qt::OtherFocusReason);
    });
    m_sending = true;
    const auto afterRun = qScopeGuard([this] {
        m_sending = false;
        loadRecipients();
        takePrintedDocument();  // one that came meanwhile, or the next one
    });
    const FaxRequest fax = request();
    const int firstLine = ui->statusList->count();
    const FaxOutcome outcome = m_submission->run(fax);
    // A printed document leaves the outbox once sent, and only then: one that may
    // have been sent stays where the user can find it.
    if (outcome.result == FaxResult::Sent)
        m_outbox->removeSent(fax.document);
    if (outcome.result == FaxResult::Refused)
        InformationBox::show(this, outcome.message);
    else if (outcome.unexpectedFault)
        FailureBox::show(this, outcome.message);
    else  // without a box, said to a screen reader once the focus is back (it tells of the focus first)
        QMetaObject::invokeMethod(ui->statusList, [this, firstLine] { ui->statusList->announceEnding(firstLine); },
                                  Qt::QueuedConnection);
}

void MainWindow::takePrintedDocument()
{
    if (m_sending)
        return;  // the document field is the run's until it ends
    const QString document = m_outbox->nextDocument(ui->documentEdit->text());
    if (document.isEmpty())
        return;
    ui->documentEdit->setText(QDir::toNativeSeparators(document));
    showLog();
    addStatus(StatusLine::info(QStringLiteral("Document venu de l'impression : %1").arg(QFileInfo(document).fileName())));
    if (isVisible()) {
        // Printed from another program: this window is where the fax goes on.
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }
}

void MainWindow::loadRecipients()
{
    // A journal that cannot be read offers nothing; sending says why it cannot be written.
    Journal *journal = m_session->journal();
    m_recipients->setRecipients(journal->recentRecipients(200), journal->contacts());
}

void MainWindow::addStatus(const StatusLine &line)
{
    ui->statusList->addLine(line);
    emit statusPosted(line);
    QCoreApplication::processEvents();
}

int MainWindow::outerHeight() const
{
    return frameGeometry().height();
}

void MainWindow::setOuterHeight(int height)
{
    m_geometry->setOuterHeight(height);
}

void MainWindow::chooseDocument()
{
    const QString title = QStringLiteral("Fichier PDF à envoyer");
    QString file;
    if (const auto answer = documentDialogHook.answer(title)) {
        file = *answer;
    } else {
        // The dialog takes any file: the site accepts PDF, DOC, JPG, XLS, TXT and more.
        file = QFileDialog::getOpenFileName(this, title, QString(), QStringLiteral("Tous fichiers (*)"));
    }
    if (!file.isEmpty())
        ui->documentEdit->setText(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A send under way winds up: its wait ends, and nothing more reaches the site.
    m_submission->interrupt();
    event->accept();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden, not minimized: nobody would see the outcome of a send under way, which
    // stops as when the window closes.
    if (m_sending && !isVisible())
        m_submission->interrupt();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    // The window's own surface only: a label passes its clicks on to us.
    if (!childAt(event->position().toPoint()))
        showDebugView();
}

void MainWindow::showDebugView()
{
    // A large window with the browser beside the status log.
    m_userKeys->setPassesUserKeys(true);
    setLeftOutOfAccessibility(m_webView, false);
    m_geometry->showDebugView();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        // Queued: the engine hands back to us the keys the page did not use, from
        // inside its own event handling, where a send could not see its pages load.
        // A focused push or tool button is pressed; the check box, like a field, sends.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget());
            button && button != ui->sendButton && !qobject_cast<QCheckBox *>(button)) {
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (ui->sendButton->isEnabled()) {
            QMetaObject::invokeMethod(ui->sendButton, &QPushButton::click, Qt::QueuedConnection);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (event->modifiers() != Qt::NoModifier)
            break;
        ui->quitButton->click();
        event->accept();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
