#pragma once
// The embedded browser of the program: one hidden QWebEngineView on a private,
// in-memory profile, and a synchronous bridge to the top document.
#include "core/DialogHook.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QJsonArray;

class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile *profile, QObject *parent, QByteArray token);

    // While set, answers file-chooser requests: the files, or nothing when the
    // request is not the one expected (it is then refused).
    std::function<std::optional<QStringList>()> uploadChooser;

    // Test hook of the file dialog that any other chooser request opens.
    static DialogHook<QStringList> fileDialogHook;

signals:
    void documentCompleted(const QString &address);

protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QString m_token;
};

class BrowserHost : public QObject {
    Q_OBJECT
public:
    enum class EventKind { DocumentCompleted, LoadFailed, PageProcessGone };

    // Sets what the engine needs set before the application object exists.
    static void prepareApplication();

    // Gives the view our page on a private, in-memory profile. The view stays its
    // owner's, who deletes it before this host.
    BrowserHost(QWebEngineView *view, QObject *parent);
    ~BrowserHost() override;

    QWebEngineView *view() const { return m_view; }
    BrowserPage *page() const { return m_page; }

    void navigate(const QUrl &address);

    // Calls one helper of the bridge in the top document and returns its value.
    // Nothing of the window runs meanwhile: user input is held by the local loop,
    // and browser notifications are queued and delivered once the call is over.
    // Throws Error when the page does not answer within the limit or the helper fails.
    QJsonValue call(const QString &operation, const QJsonArray &arguments);

    // Until the page navigates, the file chooser of the file input at index (and of no
    // other input) is answered once with path, instead of opening the file dialog.
    // Requests of other inputs meanwhile are refused.
    void expectUpload(int index, const QString &path);
    void cancelUpload();

    void setAnswerLimitMs(int ms) { m_answerLimitMs = ms; }
    int answerLimitMs() const { return m_answerLimitMs; }


signals:
    // One per completed document, frames included, in order of completion.
    void documentCompleted(const QString &address);
    // A top-level load failed (network, certificate, or an HTTP error status); the
    // text is fit for the user.
    void loadFailed(const QString &message);
    // The page's process died: no further load signal will come from it.
    void pageProcessGone(const QString &message);
    // The expected input asked for a file; then it got the document.
    void uploadRequested();
    void uploadAnswered();

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void installScripts();
    void post(EventKind kind, const QString &text);
    void deliverHeld();

    QWebEngineProfile *m_profile = nullptr;
    BrowserPage *m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    int m_callDepth = 0;
    int m_answerLimitMs = 60000;
    QList<QPair<EventKind, QString>> m_held;
    bool m_deliveryScheduled = false;
    QString m_certificateProblem;
    QList<QWebEngineScript> m_scripts;
};
