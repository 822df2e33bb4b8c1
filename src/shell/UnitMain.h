#pragma once
// The program's only window: fields, buttons, the status log and the hidden
// browser. It owns the state shared by the submission and the page driver.
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class BrowserHost;
class QEventLoop;
class QWebEngineView;

namespace Ui {
class TFormMain;
}

struct FormMainOptions {
    QString programPath;   // default: this program
    QString settingsPath;  // default: beside the program, with the extension ".ini"
    QStringList arguments; // default: the program's command line
    bool saveSettings = true;        // the command line never changes the settings file
    bool registerWithDesktop = true; // the Send To entry, rewritten at every start
};

class TFormMain : public QWidget {
    Q_OBJECT
public:
    using Options = FormMainOptions;

    explicit TFormMain(Options options = {}, QWidget *parent = nullptr);
    ~TFormMain() override;

    // Appends a status line, keeps the newest line the last visible one, lets events run.
    void AddStatus(const QString &line);
    // Outer height, frame included.
    void SetOuterHeight(int height);
    int OuterHeight() const;

    void ButtonStartClick();
    void ButtonBrowseClick();
    void ButtonCloseClick();
    void ExitField();
    void LoadSettings();

    // Page driver.
    void WBNavigate(const QUrl &address, const QString &fragment);
    void WBWaitForPage(const QString &fragment);
    bool WBPageLoaded(const QString &fragment) const;
    int WBFindElement(const QString &tag, const QString &attribute, int occurrence,
                      const QString &fragment);
    void WBClick(int index);
    void WBSetValue(int index, const QString &text);
    void WBSetChecked(int index, bool state);
    void WBSetFileField(int index, const QString &path);
    // Whether the file input holds exactly the document of that path.
    bool WBFileFieldHolds(int index, const QString &path);
    static QString IEVersion();
    static bool IsOldIE();
    void PressKey(int virtualKey);
    void WebBrowserDocumentComplete(const QString &address);

    BrowserHost *browser() const { return m_browser; }
    QWebEngineView *webBrowser() const;
    const QString &settingsPath() const { return m_options.settingsPath; }
    bool limitReached() const { return FLimitReached; }

signals:
    // Every status line, as posted.
    void statusPosted(const QString &line);

public:
    // Test hook: while set, answers the file dialog instead of showing it (empty: cancelled).
    static std::function<QString()> fileDialogAnswer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    void FormDblClick();
    void applyOuterHeight();
    int waitLimitMs() const;
    QUrl siteAddress() const;

    Ui::TFormMain *ui;
    Options m_options;
    BrowserHost *m_browser = nullptr;
    QStringList FLoadedUrls;
    bool FCloseRequested = false;
    bool FLimitReached = false;
    QEventLoop *m_activeWait = nullptr;
    int m_outerHeight = 0;
    bool m_centred = false;
};
