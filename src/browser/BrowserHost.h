#pragma once
// The embedded browser of the program: our page on a private, in-memory profile,
// in a view that its owner makes (createView), places and deletes first; a
// synchronous bridge to the top document; and what the page tells of itself: when it
// last moved, its requests on their way, whether a form's submission left.
#include "browser/BrowserPage.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEngineView>

#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QJsonArray;

// Why a top-level load failed, as far as the engine can tell.
struct LoadFailure {
    enum class Kind {
        NotReached,  // the request never reached the site: no connection, no such name, certificate refused
        HttpStatus,  // the site answered with an error status
        Broken,      // the exchange broke off after it began: the site may have had the request
    };
    Kind kind = Kind::Broken;
    QString message;  // fit for the user
};
Q_DECLARE_METATYPE(LoadFailure)

// What a call into the page gave: its value, or why it gave none (never thrown).
struct PageCall {
    QJsonValue value;
    QString errorString;  // in French, fit for the user; empty when the call went well
    bool ok() const { return errorString.isEmpty(); }
};

class BrowserHost : public QObject {
    Q_OBJECT
public:
    enum class EventKind { DocumentCompleted, LoadFailed, PageProcessGone, LoadEnded };

    // Sets what the engine needs set before the application object exists. Unless
    // verbose (or QT_LOGGING_RULES asks for messages), Qt's and the engine's own
    // messages below the critical level are kept off standard error, which then
    // holds the program's lines only; critical and fatal ones always show.
    static void prepareApplication(bool verbose = false);

    // Why the engine would not start, in French, or nothing. As the superuser its
    // sandbox refuses to run, and the engine then ends the process with no word;
    // only QTWEBENGINE_DISABLE_SANDBOX=1, set knowingly, lets it go without.
    static std::optional<QString> startRefusal(bool superUser);

    enum class ViewKind {
        Child,      // a widget of the window given, which places it
        OffScreen,  // a window of its own, shown yet never on screen
    };
    // A view for the host, 41 x 41.
    static QWebEngineView *createView(QWidget *parent, ViewKind kind);

    // Gives the view our page on a private, in-memory profile. The view stays its
    // owner's, who deletes it before this host.
    BrowserHost(QWebEngineView *view, QObject *parent);
    ~BrowserHost() override;

    QWebEngineView *view() const { return m_view; }
    BrowserPage *page() const { return m_page; }

    void navigate(const QUrl &address);
    // Stops the top-level load under way, as the browser's Stop button does: a form
    // on its way to the site is abandoned with it.
    void stop();

    // Whether a top-level load is under way: from navigate(), or from the start of one
    // by the document (a link, a form, a script, a refresh), to its end, redirects
    // included. Frames do not count.
    bool isLoading() const;
    // Why the top-level load failed, as soon as the engine has said so (before the
    // loadFailed() signal, which waits for a call into the page to end); nothing
    // while it goes on or when it went well. A new load starts afresh.
    std::optional<LoadFailure> loadFailure() const { return m_loadFailure; }
    // The address of the top document. Its query may hold the password: show only
    // what addressForDisplay() keeps.
    QUrl url() const;

    // Calls one helper of the bridge in the top document and returns its value, or
    // why there is none: the page did not answer within the limit, its process went,
    // the helper failed. Nothing of the window runs meanwhile: user input is held by
    // the local loop, and browser notifications are queued and delivered once the
    // call is over.
    PageCall call(const QString &operation, const QJsonArray &arguments);

    // The page's requests let through since its top-level load began and not ended
    // yet, as far as its documents tell (never below zero).
    int requestsInFlight() const { return m_requestsInFlight; }
    // How long ago the page last moved: a load started or ended, a document parsed or
    // changed, a request started or ended.
    qint64 msSinceActivity() const { return m_sinceActivity.elapsed(); }
    // Whether data left for the site (see submissionLeft()) since forgetSubmission().
    bool submissionStarted() const { return m_submissionStarted; }
    void forgetSubmission() { m_submissionStarted = false; }

    // Until the page navigates, the file chooser of the file input at index (and of no
    // other input) is answered once with path, instead of opening the file dialog.
    // Requests of other inputs meanwhile are refused.
    void expectUpload(int index, const QString &path);
    void cancelUpload();

    void setAnswerLimitMs(int ms) { m_answerLimitMs = ms; }


signals:
    // One per document parsed (its DOM ready), top and frames alike, in order. Its
    // images are never fetched, and its style sheets may still be on their way.
    void documentCompleted(const QString &address);
    // The top-level load ended well: every style sheet and script of the page is in.
    void loadEnded();
    // A top-level load failed (network, certificate, or an HTTP error status). The
    // engine knows an error status only at the load's end, after the document itself.
    void loadFailed(const LoadFailure &failure);
    // The page's process died: no further load signal will come from it.
    void pageProcessGone(const QString &message);
    // A top-level load started.
    void loadStarted();
    // The top document's address changed: a redirect, or the next document.
    void urlChanged(const QUrl &address);
    // While an upload is expected, the page asked for a file; then, when the request was
    // the expected input's, that input got the document.
    void uploadRequested();
    void uploadAnswered();
    // The top document has painted its content, and takes key presses from now on.
    void documentPainted();
    // The page moved (see msSinceActivity()).
    void activity();
    // Data left for the site: a navigation that submits a form, or any POST of the
    // page (a form, or a site script's own request that may carry it).
    void submissionLeft();

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void post(EventKind kind, const QString &text, LoadFailure::Kind failure = LoadFailure::Kind::Broken);
    void noteActivity();
    void noteSubmission();
    void deliverHeld();
    // Runs source in our world of the top document and returns its value, holding
    // notifications meanwhile; nothing when the page gave no answer within limitMs.
    // processGone tells whether the page's process died meanwhile.
    std::optional<QVariant> evaluate(const QString &source, int limitMs, bool *processGone);

    QWebEngineProfile *m_profile = nullptr;
    BrowserPage *m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    int m_callDepth = 0;
    int m_answerLimitMs = 60000;
    struct HeldEvent {
        EventKind kind;
        QString text;
        LoadFailure::Kind failure;
    };
    QList<HeldEvent> m_held;
    bool m_deliveryScheduled = false;
    std::optional<LoadFailure> m_loadFailure;
    // navigate() was called and the engine has not reported the load's start yet.
    bool m_navigationRequested = false;
    int m_requestsInFlight = 0;
    QElapsedTimer m_sinceActivity;
    bool m_submissionStarted = false;
};
