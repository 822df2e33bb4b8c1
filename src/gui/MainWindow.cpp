#include "gui/MainWindow.h"

#include "browser/BrowserHost.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "fax/FaxSubmission.h"
#include "fax/PageDriver.h"
#include "gui/Application.h"
#include "gui/InformationBox.h"
#include "gui/StatusLineDelegate.h"
#include "platform/SendTo.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QWebEngineView>

DialogHook<QString> MainWindow::documentDialogHook;

namespace {

constexpr int WindowWidth = 424;
constexpr int HeightAfterStart = 320;
constexpr int HeightDuringSubmission = 420;
constexpr int DebugViewWidth = 1600;
constexpr int DebugViewHeight = 1000;

QFont tahoma(int pixelHeight, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

MainWindow::MainWindow(Options options, QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWindow), m_options(std::move(options))
{
    if (m_options.programPath.isEmpty())
        m_options.programPath = QCoreApplication::applicationFilePath();
    if (m_options.settingsPath.isEmpty())
        m_options.settingsPath = settingsFilePath(m_options.programPath);
    if (m_options.arguments.isEmpty())
        m_options.arguments = QCoreApplication::arguments();

    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFont(tahoma(11));
    ui->loginHintLabel->setFont(tahoma(9, true));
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

    ui->statusList->setItemDelegate(new StatusLineDelegate(ui->statusList));
    ui->statusList->setUniformItemSizes(true);
    ui->statusList->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ui->statusList->setSelectionMode(QAbstractItemView::SingleSelection);

    m_browser = new BrowserHost(ui->webView, this);
    m_driver = new PageDriver(m_browser, this);
    m_submission = new FaxSubmission(m_driver, this);
    connect(m_submission, &FaxSubmission::statusPosted, this, &MainWindow::addStatus);
    connect(m_submission, &FaxSubmission::started, this, [this] {
        setOuterHeight(HeightDuringSubmission);
        ui->statusList->setVisible(true);
    });
    connect(ui->hideSenderBox, &QCheckBox::toggled, m_submission, &FaxSubmission::setHideSender);

    connect(ui->sendButton, &QPushButton::clicked, this, [this] { guarded([this] { send(); }); });
    connect(ui->quitButton, &QPushButton::clicked, this, [this] { close(); });
    connect(ui->browseButton, &QPushButton::clicked, this, [this] { guarded([this] { chooseDocument(); }); });
    // Leaving a text field, or clicking the check box, saves the fields.
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit})
        field->installEventFilter(this);
    connect(ui->hideSenderBox, &QCheckBox::clicked, this, [this] { guarded([this] { saveSettings(); }); });

    if (m_options.registerWithDesktop) {
        try {
            installSendToEntry(QStringLiteral("Zirired"), m_options.programPath);
        } catch (...) {
            // Start-up goes on without the entry.
        }
    }
    const QString document = documentArgument(m_options.arguments);
    if (!document.isEmpty())
        ui->documentEdit->setText(document);
    setOuterHeight(HeightAfterStart);
    loadSettings();
    ui->webView->resize(41, 41);
}

MainWindow::~MainWindow()
{
    for (QLineEdit *field : {ui->loginEdit, ui->passwordEdit, ui->faxEdit})
        field->removeEventFilter(this);
    // The view goes before the page and profile it shows.
    delete ui->webView;
    delete m_browser;
    delete ui;
}

QWebEngineView *MainWindow::webView() const
{
    return ui->webView;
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
    writeConnectionSettings(m_options.settingsPath, {ui->loginEdit->text(), ui->faxEdit->text(),
                                                     ui->passwordEdit->text(), ui->hideSenderBox->isChecked()});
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
    ui->sendButton->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { ui->sendButton->setEnabled(true); });
    const FaxOutcome outcome = m_submission->run(request());
    if (outcome.result == FaxOutcome::Result::Refused)
        InformationBox::show(this, outcome.message);
}

void MainWindow::addStatus(const StatusLine &line)
{
    QListWidget *list = ui->statusList;
    const QString kept = line.prefixed();
    list->addItem(kept);
    const int visibleRows = list->height() / StatusRowHeight;
    if (list->count() > visibleRows)
        list->verticalScrollBar()->setValue(list->count() - visibleRows);
    list->viewport()->repaint();
    emit statusPosted(kept);
    QCoreApplication::processEvents();
}

int MainWindow::outerHeight() const
{
    return frameGeometry().height();
}

void MainWindow::setOuterHeight(int height)
{
    m_outerHeight = height;
    applyOuterHeight();
}

void MainWindow::applyOuterHeight()
{
    // The frame is known only once the window manager has framed the window.
    const int frame = isVisible() ? frameGeometry().height() - geometry().height() : 0;
    setFixedSize(WindowWidth, m_outerHeight - frame);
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
    m_driver->cancel();
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // Now that the frame is known, make the outer height exact.
    QMetaObject::invokeMethod(this, [this] { applyOuterHeight(); }, Qt::QueuedConnection);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    showDebugView();
}

void MainWindow::showDebugView()
{
    // A large window with the browser beside the status log.
    const int frameWidth = frameGeometry().width() - geometry().width();
    const int frameHeight = frameGeometry().height() - geometry().height();
    m_outerHeight = DebugViewHeight;
    setFixedSize(DebugViewWidth - frameWidth, DebugViewHeight - frameHeight);
    const QRect log = ui->statusList->geometry();
    const int left = log.x() + log.width() + 10;
    ui->webView->setGeometry(left, 10, width() - left - 10, height() - 20);
    move(10, 10);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button != ui->sendButton) {
            button->click();
        } else if (ui->sendButton->isEnabled()) {
            ui->sendButton->click();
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
