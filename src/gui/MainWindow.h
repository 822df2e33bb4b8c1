#pragma once
// The program's main window: the fields, Send and Quit, the status log and the
// hidden browser that the fax submission drives. The history and the address book
// are windows of their own, opened from here.
#include "core/DialogHook.h"
#include "core/StatusLine.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class AddressBookWindow;
class BrowserHost;
class CoverDialog;
class PreviewWindow;
class HistoryWindow;
class FaxSubmission;
class OuterGeometry;
class OutboxWatcher;
class PageDriver;
class PasswordKeeper;
class QAction;
class QCompleter;
class QLabel;
class QLineEdit;
class RecipientListModel;
class SendProgress;
class SendSession;
class UserKeyFilter;
struct FaxRequest;

namespace Ui {
class MainWindow;
}

struct MainWindowOptions {
    QString programPath;   // default: this program
    QString settingsPath;  // default: settingsFileLocation() of the program
    QStringList arguments; // default: the program's command line
    bool registerWithDesktop = true; // the Send To entry, rewritten at every start
    QString journalPath = QString();  // default: journalFileLocation() of the program and its settings file
    QString outboxPath = QString();   // default: outboxFolderLocation(), where the print queue puts documents
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    using Options = MainWindowOptions;

    explicit MainWindow(Options options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends a status line, keeps the newest line the last visible one, lets events run.
    void addStatus(const StatusLine &line);
    // Outer height, frame included.
    void setOuterHeight(int height);
    int outerHeight() const;

    // Send: checks the fields, then sends the fax, reporting in the status log. During
    // the run the fields are read-only and Send is « Annuler l'envoi »; a call meanwhile
    // does nothing.
    void send();
    // « Annuler l'envoi »: the run under way stops, interrupted before its form left,
    // uncertain after; the next send goes as usual.
    void cancelSend();
    // The "..." button: the file dialog, whose files (one or several, in the order
    // given) replace the documents. It opens in the folder of the last file chosen
    // there, kept in [MainWindow].
    void chooseDocument();
    // The fax the fields ask for: documents in order, the cover page when joined.
    FaxRequest request() const;
    // The documents of the fax, in order: the field shows one as its plain path, several
    // as quoted paths, and each in its tooltip, one a line.
    void setDocuments(const QStringList &documents);
    // The document field read back as documents; a file:// address stands for its file.
    QStringList documents() const;
    // Where the file dialog opens: the last folder chosen there, if it is still a
    // folder, else empty (the dialog's own choice).
    QString documentFolder() const;
    // The document field as a path (the first document when it lists several): a
    // file:// address stands for its local file.
    QString documentPath() const;
    void loadSettings();
    void saveSettings();

    // The recipient field's completions, read again from the journal.
    void loadRecipients();
    // Offers the oldest document waiting in the outbox, unless one of them is offered already.
    void takePrintedDocument();

    // Ctrl+H and Ctrl+K: opened once, then brought to the front.
    HistoryWindow *showHistory();
    AddressBookWindow *showAddressBook();
    // « Renvoyer… » of the history: the fields filled and the focus on Send; nothing sent.
    void prepareResend(const QString &recipient, const QStringList &documents);
    // The button in the recipient field: the address book, to choose the recipient,
    // whose number then fills the field.
    AddressBookWindow *chooseRecipient();
    // « Page de garde… »: the cover page's dialog, shown window-modal; accepted, its
    // choice is this window's (and the choice and the sender's name the settings
    // file's, as the next faxes' default). Nothing while a send is under way.
    CoverDialog *editCover();
    // Whether a cover page goes with the fax, as the button shows it.
    bool coverJoined() const { return m_coverJoined; }
    // « Aperçu… »: the fax as it would go now, in a window of its own (one at a time);
    // nullptr when the documents are refused, said by the box a send would show.
    PreviewWindow *showPreview();
    // The debug view: opened by a double click on the background, left by another
    // or by Esc.
    bool inDebugView() const;

    BrowserHost *browser() const;
    PageDriver *pageDriver() const;
    // The hidden browser's view.
    QWidget *webView() const;
    const QString &settingsPath() const { return m_options.settingsPath; }
    const QString &journalPath() const { return m_options.journalPath; }
    QCompleter *recipientCompleter() const { return m_recipientCompleter; }

    // Test hook of the document's file dialog: the path chosen, empty when cancelled.
    static DialogHook<QString> documentDialogHook;
    // The same dialog's several files, in order; asked before documentDialogHook.
    static DialogHook<QStringList> documentsDialogHook;

signals:
    // Every status line, as it goes to the log; not the upload's line, replaced in
    // place each second (SendProgress).
    void statusPosted(const StatusLine &line);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDebugView();
    void leaveDebugView();
    void addAddressBookButton();
    void takeDroppedDocuments();
    void takeChosenRecipient(const QString &number);
    // The box of a refused send: an empty field is named, and has the keyboard next.
    void showRefusal(const QString &message);
    void showRefusal(const QString &message, QLineEdit *emptyField);
    void showCoverChoice();
    void takeCoverChoice();
    // The first of login, password, recipient and document that the checks find empty.
    QLineEdit *emptyField() const;
    void showLog();
    void addWindowActions();
    static void raiseWindow(QWidget *window);
    // The first empty one of login, password, recipient and document, else Send.
    QWidget *firstFieldToFill() const;
    void setRunUnderWay(bool underWay);

    std::unique_ptr<Ui::MainWindow> ui;
    Options m_options;
    SendSession *m_session = nullptr;
    QWidget *m_webView = nullptr;
    FaxSubmission *m_submission = nullptr;
    OutboxWatcher *m_outbox = nullptr;
    UserKeyFilter *m_userKeys = nullptr;
    OuterGeometry *m_geometry = nullptr;
    bool m_sending = false;
    bool m_runUnderWay = false;     // inside FaxSubmission::run: Send is « Annuler l'envoi »
    bool m_pressedDuringRun = false; // a click does what the button said when pressed
    bool m_cancelReachedByKeys = false; // Tab went to « Annuler l'envoi » during the run
    bool m_documentLeft = false;    // the run's form left for the site
    bool m_cancelled = false;       // the user pressed « Annuler l'envoi »
    bool m_asking = false;          // the quit question is open
    bool m_quitting = false;        // the user quit: the window closes once the run returned
    SendProgress *m_progress = nullptr;
    bool m_saidSettingsMadePrivate = false;
    std::unique_ptr<PasswordKeeper> m_passwords;  // the keyring, else the settings file
    RecipientListModel *m_recipients = nullptr;
    QCompleter *m_recipientCompleter = nullptr;
    QPointer<HistoryWindow> m_history;
    QPointer<AddressBookWindow> m_addressBook;
    QAction *m_historyAction = nullptr;
    QAction *m_addressBookAction = nullptr;
    QLabel *m_debugHint = nullptr;
    // The cover page: joined or not, and its words, kept for the session (the sender's
    // name and the default in the settings file).
    bool m_coverJoined = false;
    QString m_coverSenderName;
    QString m_coverSubject;
    QString m_coverMessage;
    QPointer<CoverDialog> m_coverDialog;
    QPointer<PreviewWindow> m_preview;
};
