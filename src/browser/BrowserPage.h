#pragma once
// The page of the hidden browser. It owns what the engine asks of a page: our
// helper scripts in an isolated world (installed again for a new page process),
// the file chooser, certificate errors (always refused), new windows (none), the
// completion reports of frames, their changes, and the form's submission.
#include "core/DialogHook.h"

#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <functional>
#include <optional>

class QWebEngineProfile;

class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile *profile, QObject *parent);

    // While set, answers file-chooser requests: the files, or nothing when the
    // request is not the one expected (it is then refused).
    std::function<std::optional<QStringList>()> uploadChooser;

    // Why the site's certificate was refused in the current load, fit for the user;
    // empty when it was not.
    QString certificateProblem() const { return m_certificateProblem; }

    // A page nobody looks at (the command line's) never opens a dialog: nobody could
    // answer it. Interactive by default.
    void setInteractive(bool interactive) { m_interactive = interactive; }

    // Test hook of the file dialog that any other chooser request opens.
    static DialogHook<QStringList> fileDialogHook;

signals:
    // A sub-frame's document has finished loading.
    void frameCompleted(const QString &address);
    // The page's process died: no further load signal will come from it.
    void processGone();
    // The top document has painted its content: from now on it takes key presses.
    void documentPainted();
    // A document of the page changed (its tree, an attribute, a text), or some of its
    // requests ended.
    void documentChanged();
    void requestsEnded(int count);
    // The top frame navigates to submit a form.
    void formSubmitted();

protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void installScripts();

    QString m_token;
    QString m_paintToken;
    QString m_activityToken;
    QList<QWebEngineScript> m_scripts;
    QString m_certificateProblem;
    bool m_interactive = true;
};
