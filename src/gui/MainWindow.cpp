#include "gui/MainWindow.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Outbox.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "fax/FaxPreview.h"
#include "fax/FaxSubmission.h"
#include "fax/SendSession.h"
#include "gui/Application.h"
#include "gui/AddressBookWindow.h"
#include "gui/CoverDialog.h"
#include "gui/DocumentList.h"
#include "gui/DroppedDocument.h"
#include "gui/FailureBox.h"
#include "gui/FieldButton.h"
#include "gui/HistoryWindow.h"
#include "gui/InformationBox.h"
#include "gui/OuterGeometry.h"
#include "gui/OutboxWatcher.h"
#include "gui/PasswordCharacterStyle.h"
#include "gui/PreviewWindow.h"
#include "gui/QuitQuestion.h"
#include "gui/ScreenReaderNames.h"
#include "gui/RecipientCompletion.h"
#include "gui/SendProgress.h"
#include "gui/StatusLog.h"
#include "gui/TahomaFont.h"
#include "gui/UserKeyFilter.h"
#include "gui/WindowAccessibility.h"
#include "journal/Journal.h"
#include "keyring/PasswordKeeper.h"
#include "platform/SendTo.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>

#include <utility>

DialogHook<QString> MainWindow::documentDialogHook;
DialogHook<QStringList> MainWindow::documentsDialogHook;

namespace {

constexpr int HeightAfterStart = 320;
constexpr int HeightDuringSubmission = 420;
// Where the design puts the hidden browser, under the log.
constexpr QPoint BrowserPosition(328, 288);
// The window's own section of the settings file: never [Connection].
const QString WindowSection = QStringLiteral("MainWindow");
const QString LastFolderKey = QStringLiteral("LastFolder");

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

    // During a run the send button is « Annuler l'envoi »: a click does what the button
    // said when it was pressed, and the second click of a double click on either does
    // nothing (the event filter), so that no double click sends and cancels.
    connect(ui->sendButton, &QPushButton::pressed, this, [this] { m_pressedDuringRun = m_runUnderWay; });
    connect(ui->sendButton, &QPushButton::clicked, this, [this] {
        if (!m_pressedDuringRun)
            guarded([this] { send(); });
        else if (m_runUnderWay)
            cancelSend();
    });
    ui->sendButton->installEventFilter(this);
    m_progress = new SendProgress(ui->statusList, this);
    connect(m_submission, &FaxSubmission::submissionLeft, this, [this] {
        m_documentLeft = true;
        m_progress->start(std::max<qint64>(0, m_submission->uploadSize()));
    });
    connect(ui->quitButton, &QPushButton::clicked, this, [this] { close(); });
    connect(ui->browseButton, &QPushButton::clicked, this, [this] { guarded([this] { chooseDocument(); }); });
    connect(ui->coverButton, &QPushButton::clicked, this, [this] { guarded([this] { editCover(); }); });
    connect(ui->previewButton, &QPushButton::clicked, this, [this] { guarded([this] { showPreview(); }); });
    // Several documents are shown in full in the tooltip; one as it always was.
    connect(ui->documentEdit, &QLineEdit::textChanged, this, [this] {
        const QStringList listed = parseDocumentList(ui->documentEdit->text());
        ui->documentEdit->setToolTip(listed.size() > 1 ? documentListToolTip(listed) : QString());
    });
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
    m_passwords = std::make_unique<PasswordKeeper>(m_options.settingsPath);
    loadSettings();
    firstFieldToFill()->setFocus(Qt::OtherFocusReason);
    // After the first paint: the window does not wait for the journal.
    QMetaObject::invokeMethod(this, [this] { loadRecipients(); }, Qt::QueuedConnection);

    m_outbox = new OutboxWatcher(m_options.outboxPath, this);
    connect(m_outbox, &OutboxWatcher::changed, this, [this] { takePrintedDocument(); });
    QMetaObject::invokeMethod(this, [this] { takePrintedDocument(); }, Qt::QueuedConnection);

    addAddressBookButton();
    takeDroppedDocuments();
}

MainWindow::~MainWindow()
{
    removeEventFilter(m_geometry);  // nothing sizes the window as it goes, the view first
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit})
        field->removeEventFilter(this);
    ui->sendButton->removeEventFilter(this);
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
    m_historyAction = history;
    m_addressBookAction = addressBook;
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ui->historyButton, &QToolButton::clicked, history, &QAction::trigger);
}

HistoryWindow *MainWindow::showHistory()
{
    if (!m_history) {
        m_history = new HistoryWindow(m_options.journalPath, m_options.settingsPath, this);
        m_history->setWindowFlag(Qt::Window);
        // Ctrl+H and Ctrl+K there too, this window shown or not (the launcher's action).
        m_history->addActions({m_historyAction, m_addressBookAction});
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
        m_addressBook->addActions({m_historyAction, m_addressBookAction});
        connect(m_addressBook, &AddressBookWindow::contactsChanged, this, [this] { loadRecipients(); });
        connect(m_addressBook, &AddressBookWindow::contactChosen, this, &MainWindow::takeChosenRecipient);
    }
    raiseWindow(m_addressBook);
    return m_addressBook;
}

AddressBookWindow *MainWindow::chooseRecipient()
{
    AddressBookWindow *book = showAddressBook();
    book->setChoosing(true);
    return book;
}

void MainWindow::takeChosenRecipient(const QString &number)
{
    if (m_sending)
        return;  // the fields are the run's until it ends
    ui->faxEdit->setText(number);
    guarded([this] { saveSettings(); });
    raiseWindow(this);
    ui->faxEdit->setFocus(Qt::OtherFocusReason);
}

void MainWindow::addAddressBookButton()
{
    // Inside the recipient field, at its end: the design leaves no room beside it
    // (the field ends where every control of the window does), and nothing moves.
    auto *button = new FieldButton(ui->faxEdit);
    button->setObjectName(QStringLiteral("addressBookButton"));
    button->setIcon(QIcon(QStringLiteral(":/icons/address-book.svg")));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(QStringLiteral("Carnet d'adresses (Ctrl+K)"));
    button->setAccessibleName(QStringLiteral("Carnet d'adresses…"));
    button->setAccessibleDescription(QStringLiteral("Choisir le destinataire dans le carnet d'adresses"));
    const int frame = ui->faxEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ui->faxEdit);
    const int side = ui->faxEdit->height() - 2 * frame;
    button->setGeometry(ui->faxEdit->width() - frame - side, frame, side, side);
    ui->faxEdit->setTextMargins(0, 0, side, 0);
    connect(button, &QToolButton::clicked, this, [this] { guarded([this] { chooseRecipient(); }); });
    // Right after the field it fills.
    QWidget::setTabOrder(ui->faxEdit, button);
    QWidget::setTabOrder(button, ui->hideSenderBox);
}

void MainWindow::takeDroppedDocuments()
{
    // A document dropped on the window or its field, from a file manager or a file
    // dialog, takes the field; the other fields keep their text drops.
    auto *target = new DocumentDropTarget(this, [this](const QStringList &paths) { setDocuments(paths); });
    target->watch(this, true);
    target->watch(ui->documentEdit, true);
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit})
        target->watch(field, false);
    // The strip of the hidden page under the buttons is the window's too.
    m_userKeys->setDropTaker([target](QDropEvent *event) { return target->take(event, true); });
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

void MainWindow::prepareResend(const QString &recipient, const QStringList &documents)
{
    // Filled in, never sent: the user checks and presses Send.
    if (m_sending)
        return;
    ui->faxEdit->setText(recipient);
    if (!documents.isEmpty()) {
        QStringList shown;
        for (const QString &document : documents)
            shown << QDir::toNativeSeparators(document);
        setDocuments(shown);
    }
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
    const PasswordKeeper::Loaded loaded = m_passwords->load();
    const ConnectionSettings &settings = loaded.settings;
    ui->loginEdit->setText(settings.login);
    ui->faxEdit->setText(settings.fax);
    ui->passwordEdit->setText(settings.password);
    if (settings.hideSender != ui->hideSenderBox->isChecked()) {
        // Changing the box counts as a click, which saves what was just loaded.
        ui->hideSenderBox->setChecked(settings.hideSender);
        guarded([this] { saveSettings(); });
    }
    const CoverSettings cover = readCoverSettings(m_options.settingsPath);
    m_coverJoined = cover.byDefault;
    m_coverSenderName = cover.senderName;
    showCoverChoice();
    // Where the password went, once, at the start: the line found in the file moved, or
    // kept for want of a keyring.
    if (loaded.movedToKeyring || loaded.keptInFile) {
        showLog();
        addStatus(StatusLine::info(loaded.movedToKeyring ? PasswordPlaceText::MovedToKeyring
                                                         : PasswordPlaceText::StaysInFile));
    }
}

void MainWindow::saveSettings()
{
    // One replacement of the file for the four: a failed save leaves it as it was.
    // The password into the keyring where one answers, else into the file with the others.
    const PasswordKeeper::Saved saved = m_passwords->save(
        {ui->loginEdit->text(), ui->faxEdit->text(), ui->passwordEdit->text(), ui->hideSenderBox->isChecked()});
    if (saved.madePrivate && !m_saidSettingsMadePrivate) {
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
    if (watched == ui->sendButton) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            m_cancelReachedByKeys = m_runUnderWay && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        }
        // Space, as Enter (keyPressEvent), stops the run only on the button the user went
        // to with Tab during it: not a second press of the key that sent.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space)
            return m_runUnderWay && !m_cancelReachedByKeys;
        return event->type() == QEvent::MouseButtonDblClick;
    }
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
    request.documents = documents();
    if (m_coverJoined)
        request.cover = CoverRequest{m_coverSenderName, m_coverSubject, m_coverMessage};
    request.site = readSiteSettings(m_options.settingsPath);
    return request;
}

void MainWindow::send()
{
    if (m_sending)
        return;  // the run under way is the one
    // The keyboard goes back where it was once the run ends: the browser has it
    // for a moment during the upload.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused || focused->window() != this || focused == m_webView || m_webView->isAncestorOf(focused))
        focused = ui->sendButton;
    // Quit during the run: the window closes once the run has returned.
    const auto closeIfQuit = qScopeGuard([this] {
        if (std::exchange(m_quitting, false))
            close();
    });
    m_sending = true;
    const auto afterRun = qScopeGuard([this] {
        m_sending = false;
        loadRecipients();
        takePrintedDocument();  // one that came meanwhile, or the next one
    });
    const FaxRequest fax = request();
    m_documentLeft = false;
    m_cancelled = false;
    const int firstLine = ui->statusList->count();
    FaxOutcome outcome;
    {
        setRunUnderWay(true);
        const auto ended = qScopeGuard([this, focused] {
            setRunUnderWay(false);
            (focused ? focused.data() : ui->sendButton)->setFocus(Qt::OtherFocusReason);
        });
        outcome = m_submission->run(fax);
    }
    // The user's own stop says so, after the run's last line.
    if (m_cancelled && outcome.result == FaxResult::Interrupted)
        addStatus(StatusLine::failure(outcome.message));
    // A printed document leaves the outbox once sent, and only then: one that may
    // have been sent stays where the user can find it.
    if (outcome.result == FaxResult::Sent)
        m_outbox->removeSent(fax.documents.value(0));
    if (m_quitting)
        return;  // nobody stays for a box
    if (outcome.result == FaxResult::Refused)
        showRefusal(outcome.message);
    else if (outcome.unexpectedFault)
        FailureBox::show(this, outcome.message);
    else  // without a box, said to a screen reader, the focus back (which it tells of first)
        ui->statusList->announceEnding(firstLine);
}

void MainWindow::setRunUnderWay(bool underWay)
{
    m_runUnderWay = underWay;
    m_cancelReachedByKeys = false;
    if (!underWay)
        m_progress->stop();
    // A control about to be disabled hands the keyboard to the button that stops the run.
    QWidget *focus = QApplication::focusWidget();
    if (underWay && (focus == ui->browseButton || focus == ui->hideSenderBox || focus == ui->coverButton
                      || focus == ui->previewButton))
        ui->sendButton->setFocus(Qt::OtherFocusReason);
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit, ui->documentEdit})
        field->setReadOnly(underWay);
    ui->browseButton->setEnabled(!underWay);
    ui->coverButton->setEnabled(!underWay);
    ui->previewButton->setEnabled(!underWay);
    ui->hideSenderBox->setEnabled(!underWay);
    const QString action = underWay ? QStringLiteral("Annuler l'envoi") : QStringLiteral("Envoyer le fax");
    ui->sendButton->setText(action);
    ui->sendButton->setAccessibleName(action);
    // Not the default button meanwhile: Enter is no way to stop a send.
    ui->sendButton->setDefault(!underWay);
}

void MainWindow::cancelSend()
{
    if (!m_runUnderWay)
        return;
    m_cancelled = true;
    m_submission->stopRun();
}

QLineEdit *MainWindow::emptyField() const
{
    // As the checks before a send see them: a recipient of spaces is none.
    if (ui->loginEdit->text().isEmpty())
        return ui->loginEdit;
    if (ui->passwordEdit->text().isEmpty())
        return ui->passwordEdit;
    if (normalizeFaxNumber(ui->faxEdit->text()).isEmpty())
        return ui->faxEdit;
    if (documentPath().isEmpty())
        return ui->documentEdit;
    return nullptr;
}

void MainWindow::showRefusal(const QString &message)
{
    showRefusal(message, emptyField());
}

void MainWindow::showRefusal(const QString &message, QLineEdit *field)
{
    if (!field) {
        InformationBox::show(this, message);
        return;
    }
    InformationBox::show(this, QStringLiteral("%1\nChamp vide : %2").arg(message, field->accessibleName()));
    // Once the send has given the keyboard back where it was.
    QMetaObject::invokeMethod(field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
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
    m_progress->stop();  // the upload's line stays above, as it last read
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
    QStringList files;
    if (const auto answer = documentsDialogHook.answer(title)) {
        files = *answer;
    } else if (const auto one = documentDialogHook.answer(title)) {
        if (!one->isEmpty())
            files = QStringList{*one};
    } else {
        // The dialog takes any file: the site accepts PDF, DOC, JPG, XLS, TXT and more.
        // Several chosen go as one fax, in the order the dialog gives them.
        files = QFileDialog::getOpenFileNames(this, title, documentFolder(), QStringLiteral("Tous fichiers (*)"));
    }
    if (files.isEmpty())
        return;
    QStringList chosen;
    for (const QString &file : files)
        chosen.append(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    setDocuments(chosen);
    try {
        writeIniValue(m_options.settingsPath, WindowSection, LastFolderKey,
                      QDir::toNativeSeparators(QFileInfo(files.front()).absolutePath()));
    } catch (const Error &) {
        // Only where the next dialog opens: the file chosen is in the field all the same.
    }
}

void MainWindow::setDocuments(const QStringList &documents)
{
    ui->documentEdit->setText(documentListText(documents));
}

QStringList MainWindow::documents() const
{
    QStringList documents;
    for (const QString &typed : parseDocumentList(ui->documentEdit->text()))
        documents.append(localDocumentPath(typed));
    return documents;
}

CoverDialog *MainWindow::editCover()
{
    if (m_sending)
        return nullptr;  // the run's choice is made
    if (m_coverDialog) {
        raiseWindow(m_coverDialog);
        return m_coverDialog;
    }
    auto *dialog = new CoverDialog({m_coverJoined, m_coverSenderName, m_coverSubject, m_coverMessage}, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const CoverChoice choice = dialog->choice();
        m_coverJoined = choice.joined;
        m_coverSenderName = choice.senderName;
        m_coverSubject = choice.subject;
        m_coverMessage = choice.message;
        showCoverChoice();
        guarded([this] { writeCoverSettings(m_options.settingsPath, {m_coverSenderName, m_coverJoined}); });
    });
    m_coverDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void MainWindow::showCoverChoice()
{
    // The mark says it on the button; a screen reader hears it as the description,
    // the button's name staying what it says.
    ui->coverButton->setText(m_coverJoined ? QStringLiteral("Page de garde… ✓") : QStringLiteral("Page de garde…"));
    ui->coverButton->setAccessibleName(QStringLiteral("Page de garde…"));
    const QString said = m_coverJoined ? QStringLiteral("Une page de garde sera jointe au fax")
                                       : QStringLiteral("Aucune page de garde");
    ui->coverButton->setAccessibleDescription(said);
    ui->coverButton->setToolTip(said);
}

PreviewWindow *MainWindow::showPreview()
{
    if (m_sending)
        return nullptr;
    // One at a time, of the fax as it is now.
    if (m_preview)
        m_preview->close();
    const FaxRequest fax = request();
    if (fax.documents.isEmpty()) {
        // The document field is what it is about, whatever else is empty.
        showRefusal(*FaxSubmission::documentsRefusal(fax), ui->documentEdit);
        return nullptr;
    }
    QString recipientName;
    if (const std::optional<Contact> contact = m_session->journal()->contactForNumber(fax.recipient))
        recipientName = contact->name;
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) {
        showRefusal(QStringLiteral("Le fax n'a pas pu être préparé : %1").arg(folder->errorString()), nullptr);
        return nullptr;
    }
    FaxPreview preview;
    QString why;
    if (!prepareFaxPreview(fax, recipientName, folder->path(), &preview, &why)) {
        showRefusal(why, nullptr);
        return nullptr;
    }
    PreviewWindow *window = preview.pdfPath.isEmpty()
        ? PreviewWindow::unconvertible(preview.document, preview.notice(), this)
        : new PreviewWindow(preview.pdfPath, std::move(folder), this);
    window->addActions({m_historyAction, m_addressBookAction});
    m_preview = window;
    raiseWindow(window);
    return window;
}

QString MainWindow::documentFolder() const
{
    const QString folder = readIniValue(m_options.settingsPath, WindowSection, LastFolderKey, QString(), 32767);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString MainWindow::documentPath() const
{
    return documents().value(0);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_runUnderWay) {
        // The window stays until the run has returned, and the user knows what quitting does.
        event->ignore();
        if (m_quitting || std::exchange(m_asking, true))
            return;
        const QuitQuestion::Answer answer = QuitQuestion::ask(this, m_submission, m_documentLeft);
        m_asking = false;
        if (answer == QuitQuestion::Answer::Quit && m_runUnderWay) {
            m_quitting = true;
            // Its wait ends, and nothing more reaches the site.
            m_submission->interrupt();
        }
        return;
    }
    // Nothing more reaches the site once the window has gone.
    m_submission->interrupt();
    // The preview is of this window's fax: it does not keep the program open.
    if (m_preview)
        m_preview->close();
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
    if (childAt(event->position().toPoint()))
        return;
    if (inDebugView())
        leaveDebugView();
    else
        showDebugView();
}

bool MainWindow::inDebugView() const
{
    return m_geometry->inDebugView();
}

void MainWindow::showDebugView()
{
    // A large window with the browser beside the status log.
    m_userKeys->setPassesUserKeys(true);
    setLeftOutOfAccessibility(m_webView, false);
    m_geometry->showDebugView();
    if (!m_debugHint) {
        // Under the log, where the small window ends: how to get back to it.
        m_debugHint = new QLabel(QStringLiteral("Double-cliquez sur le fond ou appuyez sur Échap pour revenir "
                                                "à la petite fenêtre."),
                                 this);
        m_debugHint->setObjectName(QStringLiteral("debugHintLabel"));
        m_debugHint->setWordWrap(true);
        const QRect log = ui->statusList->geometry();
        m_debugHint->setGeometry(log.x(), log.bottom() + 16, log.width(), 2 * fontMetrics().lineSpacing());
    }
    m_debugHint->show();
}

void MainWindow::leaveDebugView()
{
    m_debugHint->hide();
    QWidget *focused = focusWidget();
    const bool inPage = focused && (focused == m_webView || m_webView->isAncestorOf(focused));
    m_userKeys->setPassesUserKeys(false);
    setLeftOutOfAccessibility(m_webView, true);
    m_geometry->leaveDebugView();
    // The page is out of reach again: the keyboard must not stay in it.
    if (inPage)
        firstFieldToFill()->setFocus(Qt::OtherFocusReason);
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
        } else if (m_runUnderWay) {
            // Only on « Annuler l'envoi » the user went to with the keyboard, and only
            // while the run lasts: Enter after a click on Send, which left the focus on
            // the button, stops nothing.
            if (focusWidget() == ui->sendButton && m_cancelReachedByKeys)
                QMetaObject::invokeMethod(this, &MainWindow::cancelSend, Qt::QueuedConnection);
        } else if (ui->sendButton->isEnabled()) {
            QMetaObject::invokeMethod(ui->sendButton, &QPushButton::click, Qt::QueuedConnection);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (event->modifiers() != Qt::NoModifier)
            break;
        // In the debug view, Esc goes back to the small window; there, it quits.
        if (inDebugView())
            leaveDebugView();
        else
            ui->quitButton->click();
        event->accept();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
