/*
 * Builds and runs the program's only window. Construction fills the missing options, styles the
 * widgets, and connects each button to its handler through Guarded. It then calls FormCreate,
 * which loads the settings. Leaving a text field or clicking the check box calls ExitField, which
 * saves all four settings in one write. m_outerHeight, m_activeWait and FCloseRequested are
 * shared: closing or hiding the window quits any nested wait loop, and the page driver reads the
 * flags.
 */
#include "shell/UnitMain.h"

#include "fax/TextRules.h"
#include "platform/BrowserHost.h"
#include "platform/ProfileFile.h"
#include "shell/Application.h"
#include "platform/ShellLink.h"
#include "shell/Settings.h"
#include "shell/ShellIntegration.h"
#include "shell/StatusLog.h"
#include "ui_UnitMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWebEngineView>

// When empty, ButtonBrowseClick shows the real dialog instead of calling this.
std::function<QString()> TFormMain::fileDialogAnswer;

namespace {

// Outer height, frame included, applied by FormCreate.
constexpr int HeightAfterStart = 320;
constexpr int DefaultWaitSeconds = 60;

QFont tahoma(int pixelHeight, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

// The options are filled in order: the default settingsPath is derived from programPath, so
// programPath must be set first.
TFormMain::TFormMain(Options options, QWidget *parent)
    : QWidget(parent), ui(new Ui::TFormMain), m_options(std::move(options))
{
    if (m_options.programPath.isEmpty())
        m_options.programPath = QCoreApplication::applicationFilePath();
    if (m_options.settingsPath.isEmpty())
        m_options.settingsPath = SettingsFilePath(m_options.programPath);
    if (m_options.arguments.isEmpty())
        m_options.arguments = QCoreApplication::arguments();

    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFont(tahoma(11));
    ui->LabelInfoLogin->setFont(tahoma(9, true));
    QPalette infoPalette = ui->LabelInfoLogin->palette();
    infoPalette.setColor(QPalette::WindowText, QColor(0, 102, 0));
    ui->LabelInfoLogin->setPalette(infoPalette);
    // Labels size themselves to their text, as the design's widths were measured in
    // Tahoma: with another font they would be clipped.
    for (QLabel *label : findChildren<QLabel *>())
        label->adjustSize();
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    // With uniform rows and per-item scrolling, AddStatus can count the visible rows as the list
    // height divided by StatusRowHeight.
    ui->MemoStatus->setItemDelegate(new StatusLineDelegate(ui->MemoStatus));
    ui->MemoStatus->setUniformItemSizes(true);
    ui->MemoStatus->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ui->MemoStatus->setSelectionMode(QAbstractItemView::SingleSelection);

    // The browser host is a child of this window, and the destructor deletes it before ui.
    m_browser = new BrowserHost(ui->WebBrowser1, this);
    connect(m_browser, &BrowserHost::documentCompleted, this,
            [this](const QString &address) { WebBrowserDocumentComplete(address); });

    connect(ui->ButtonStart, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonStartClick(); }); });
    connect(ui->ButtonClose, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonCloseClick(); }); });
    connect(ui->ButtonBrowse, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonBrowseClick(); }); });
    // Leaving a text field, or clicking the check box, saves the fields.
    for (QLineEdit *field : {ui->EditLogin, ui->EditPassword, ui->EditFax})
        field->installEventFilter(this);
    connect(ui->CheckBoxHideSender, &QCheckBox::clicked, this, [this] { Guarded([this] { ExitField(); }); });

    // FormCreate runs last, once the widgets, the browser and the filters exist, because
    // LoadSettings may call ExitField, which reads every field.
    FormCreate();
}

TFormMain::~TFormMain()
{
    // The filters come off first, so focus changes during teardown no longer reach ExitField.
    for (QLineEdit *field : {ui->EditLogin, ui->EditPassword, ui->EditFax})
        field->removeEventFilter(this);
    // FormDestroy: the browser goes first, while the window it lives in still exists.
    delete m_browser;
    delete ui;
}

QWebEngineView *TFormMain::webBrowser() const
{
    return ui->WebBrowser1;
}

void TFormMain::FormCreate()
{
    if (m_options.registerWithDesktop) {
        try {
            // The shortcut is rewritten at every start when registerWithDesktop is set, and any
            // exception it throws is dropped.
            CreateSendToShortcut(CSIDL_SENDTO_ID, QStringLiteral("Zirired"), m_options.programPath);
        } catch (...) {
            // Start-up goes on without the entry.
        }
    }
    FLoadedUrls.clear();
    // DocumentArgument gives an empty string unless the first argument is an existing .pdf file;
    // in that case EditPDF keeps its designed text.
    const QString document = DocumentArgument(m_options.arguments);
    if (!document.isEmpty())
        ui->EditPDF->setText(document);
    SetOuterHeight(HeightAfterStart);
    LoadSettings();
    // The browser stays tiny in the normal view; FormDblClick enlarges it.
    ui->WebBrowser1->resize(41, 41);
}

void TFormMain::LoadSettings()
{
    const QString &file = m_options.settingsPath;
    const QString section = QStringLiteral("Connection");
    ui->EditLogin->setText(ReadProfileString(file, section, QStringLiteral("Login")));
    ui->EditFax->setText(ReadProfileString(file, section, QStringLiteral("Fax")));
    const QString password = ReadProfileString(file, section, QStringLiteral("Password"));
    // ExitField stores ScramblePassword of the field, and this shows ScramblePassword of the
    // stored value; an empty stored value stays empty.
    ui->EditPassword->setText(password.isEmpty() ? password : ScramblePassword(password));
    const bool hideSender = ParseHideSender(ReadProfileString(file, section, QStringLiteral("HideSender")), true);
    // setChecked emits no clicked signal, so the save that a click would trigger is made here
    // explicitly, and only when the loaded state differs.
    if (hideSender != ui->CheckBoxHideSender->isChecked()) {
        // Changing the box counts as a click, which saves what was just loaded.
        ui->CheckBoxHideSender->setChecked(hideSender);
        Guarded([this] { ExitField(); });
    }
}

void TFormMain::ExitField()
{
    // With saveSettings false, the settings file is never written.
    if (!m_options.saveSettings)
        return;
    // One replacement of the file for the four: a failed save leaves it as it was.
    WriteProfileStrings(m_options.settingsPath, QStringLiteral("Connection"),
                        {{QStringLiteral("Login"), ui->EditLogin->text()},
                         {QStringLiteral("Fax"), ui->EditFax->text()},
                         {QStringLiteral("Password"), ScramblePassword(ui->EditPassword->text())},
                         {QStringLiteral("HideSender"), HideSenderValue(ui->CheckBoxHideSender->isChecked())}});
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window losing the focus to another program.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or to a popup is not leaving the field, so nothing is
        // saved.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Guarded([this] { ExitField(); });
    }
    // The event still goes on to the field.
    return QWidget::eventFilter(watched, event);
}

void TFormMain::AddStatus(const QString &line)
{
    QListWidget *list = ui->MemoStatus;
    list->addItem(line);
    const int visibleRows = list->height() / StatusRowHeight;
    if (list->count() > visibleRows)
        list->verticalScrollBar()->setValue(list->count() - visibleRows);
    list->viewport()->repaint();
    emit statusPosted(line);
    // Other pending handlers, closeEvent included, may run before this returns.
    QCoreApplication::processEvents();
}

int TFormMain::OuterHeight() const
{
    return frameGeometry().height();
}

void TFormMain::SetOuterHeight(int height)
{
    // The height is stored so that showEvent can apply it again once the frame is known.
    m_outerHeight = height;
    applyOuterHeight();
}

void TFormMain::applyOuterHeight()
{
    // The frame is known only once the window manager has framed the window.
    const int frame = isVisible() ? frameGeometry().height() - geometry().height() : 0;
    setFixedSize(424, m_outerHeight - frame);
}

void TFormMain::ButtonBrowseClick()
{
    QString file;
    if (fileDialogAnswer) {
        file = fileDialogAnswer();
    } else {
        // The dialog takes any file: the site accepts PDF, DOC, JPG, XLS, TXT and more.
        file = QFileDialog::getOpenFileName(this, QStringLiteral("Fichier PDF à envoyer"), QString(),
                                            QStringLiteral("Tous fichiers (*)"));
    }
    if (!file.isEmpty())
        ui->EditPDF->setText(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
}

void TFormMain::ButtonCloseClick()
{
    close();
}

void TFormMain::FormCloseQuery()
{
    // Read by the submission code; setting it never stops a close.
    FCloseRequested = true;
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    FormCloseQuery();
    event->accept();
    // Quitting the active nested loop lets a pending wait return instead of blocking while the
    // window closes.
    if (m_activeWait)
        m_activeWait->quit();
}

void TFormMain::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden window also ends any wait in progress.
    if (m_activeWait)
        m_activeWait->quit();
}

void TFormMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is centred on its screen only at its first show.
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

void TFormMain::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    FormDblClick();
}

void TFormMain::FormDblClick()
{
    // The debug view: a large window with the browser beside the status log.
    const int frameWidth = frameGeometry().width() - geometry().width();
    const int frameHeight = frameGeometry().height() - geometry().height();
    // Stored so that a later applyOuterHeight keeps the height at 1000.
    m_outerHeight = 1000;
    // Subtracting the frame makes the outer size 1600 by 1000.
    setFixedSize(1600 - frameWidth, 1000 - frameHeight);
    const QRect memo = ui->MemoStatus->geometry();
    const int left = memo.x() + memo.width() + 10;
    // The browser fills the area to the right of the status log, with 10-pixel margins.
    ui->WebBrowser1->setGeometry(left, 10, width() - left - 10, height() - 20);
    move(10, 10);
}

void TFormMain::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a bare Return, or keypad Enter, is handled; Ctrl+Enter, for example, goes on to
        // QWidget.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        // A focused button other than Start is clicked; otherwise Start is clicked if enabled. The
        // key is consumed either way.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button != ui->ButtonStart) {
            button->click();
        } else if (ui->ButtonStart->isEnabled()) {
            ui->ButtonStart->click();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (event->modifiers() != Qt::NoModifier)
            break;
        ui->ButtonClose->click();
        event->accept();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

int TFormMain::waitLimitMs() const
{
    bool ok = false;
    const double seconds = ReadProfileString(m_options.settingsPath, QStringLiteral("Site"),
                                             QStringLiteral("WaitSeconds"))
                               .toDouble(&ok);
    // Missing, unparsable, zero, negative or over-a-day values give 60000 ms; "2.5" gives 2500.
    if (!ok || seconds <= 0 || seconds > 24 * 3600)
        return DefaultWaitSeconds * 1000;
    return int(seconds * 1000);
}

QUrl TFormMain::siteAddress() const
{
    // Read from the Site section, with ZIRIRED_DEFAULT_SITE as the value when the key is absent.
    return ParseSiteAddress(ReadProfileString(m_options.settingsPath, QStringLiteral("Site"),
                                              QStringLiteral("Address"),
                                              QStringLiteral(ZIRIRED_DEFAULT_SITE)));
}
