#pragma once
// The embedded browser of the program: one hidden QWebEngineView on a private,
// in-memory profile, and a synchronous bridge to the top document.
#include "browser/BrowserPage.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEngineView>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QJsonArray;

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
    void post(EventKind kind, const QString &text);
    void deliverHeld();

    QWebEngineProfile *m_profile = nullptr;
    BrowserPage *m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    int m_callDepth = 0;
    int m_answerLimitMs = 60000;
    QList<QPair<EventKind, QString>> m_held;
    bool m_deliveryScheduled = false;
};
