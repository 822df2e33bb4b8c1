#pragma once
// Works the hidden browser on behalf of the fax submission: navigates, waits for a
// page or an element, finds elements of the top document and acts on them. Every
// wait is bounded (by the wait limit, or the limit it is given) and ends at once
// when the driver is cancelled (the window closing or hidden, a stop signal): the
// file chooser's wait too. A wait for an element also ends as soon as the page is at
// rest without it (QuietMs with nothing loading, on its way or changing), so that a
// page that explains itself (a maintenance notice) is read at once. Every action
// returns what it did or why not; nothing here throws.
#include "browser/BrowserHost.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

class BrowserHost;
class QEventLoop;

// What the top document says of itself (see the bridge's pageText).
struct PageText {
    QString title;
    QString error;     // its error element's text; empty when none is shown
    QString lead;      // its text before its first form, or all of it
    double refreshSeconds = -1;  // the refresh its head announces; -1 when none
    bool redirected = false;     // the browser was redirected to it
    bool scripted = false;       // it runs scripts of its own, which may change it later

    // The page's own message on one line: its error, else its leading text; spaces
    // collapsed, cut between two words past some 200 characters.
    QString message() const;
    // Its title on one line, cut likewise past some 120 characters.
    QString shownTitle() const;
};

// How a wait ended, and on what.
struct PageWait {
    enum class End {
        Arrived,           // the page, the element, the submission waited for came
        QuotaPage,         // the site's quota page came instead
        StoppedElsewhere,  // the site rests on another page, nothing loading
        NotThere,          // the page is at rest without the element (see page)
        Unusable,          // the element is there, but disabled now that the page is at rest
        TimedOut,          // the wait limit passed
        Cancelled,         // cancel() was called
        LoadFailed,        // a top-level load failed
        ProcessGone,       // the page's process died
        PageError,         // the page did not answer a call, or the call failed
    };
    PageWait() = default;
    PageWait(End end, const QString &message, LoadFailure::Kind failure = LoadFailure::Kind::Broken)
        : end(end), message(message), failure(failure) {}

    End end = End::Arrived;
    QString message;  // for the user, when it did not come; never a secret
    LoadFailure::Kind failure = LoadFailure::Kind::Broken;  // of LoadFailed
    int element = -1;  // of an element's wait that arrived: its position in the document
    PageText page;     // of NotThere and Unusable: what the page at rest says

    bool arrived() const { return end == End::Arrived; }
};

// An element that a wait looks for: the occurrence-th (1-based) whose tag equals tag
// and whose attribute holds valuePart, both ignoring case.
struct ElementQuery {
    QString tag;
    QString attribute;
    QString valuePart;
    int occurrence = 1;
    bool usable = false;  // and only once it takes a click (not disabled)
};

class PageDriver : public QObject {
    Q_OBJECT
public:
    // How long a page must stay quiet, nothing loading, nothing on its way, nothing
    // changing, to be at rest: a site's script that draws a form after the load does
    // it within a second; a site that moves on by a refresh announces it.
    static constexpr int QuietMs = 1500;

    explicit PageDriver(BrowserHost *browser, QObject *parent = nullptr);
    ~PageDriver() override;

    BrowserHost *browser() const { return m_browser; }

    // Starts loading the address; a wait follows.
    void startLoading(const QUrl &address);
    // Starts loading the address, then waits for a page whose address holds addressPart.
    PageWait navigate(const QUrl &address, const QString &addressPart);
    // Waits until a document whose address holds addressPart (ignoring case) is parsed
    // after the wait began, frames included, and says what ended the wait (PageWait).
    // The site resting on another page, nothing loading, ends it (a refused password,
    // say); one whose head announces a refresh within the limit does not.
    PageWait waitForPage(const QString &addressPart);
    // The same wait within limitMs instead of the wait limit.
    PageWait waitForPage(const QString &addressPart, int limitMs);
    // Waits, within the wait limit, for the end of the top-level load under way: the
    // page's own style sheets and scripts in, or its failure (the engine tells an
    // HTTP error status only then). Arrived when it ended well, or nothing loads.
    PageWait waitForLoadEnd();
    // Waits, within the wait limit, until the element is in the top document (and
    // usable, when asked), as a site's script may add it or enable it after the load.
    // Arrived with its position; NotThere or Unusable once the page is at rest without it.
    PageWait waitForElement(const ElementQuery &query);
    // Waits until a form's submission leaves the top frame (arrived), or the page is at
    // rest without one (NotThere): a click that sent nothing. Since the last forgetSubmission().
    PageWait waitForSubmission();
    void forgetSubmission();
    // Why the top document's load failed, once the engine has said so.
    std::optional<LoadFailure> pageFailure() const { return m_browser->loadFailure(); }
    // Whether a document holding addressPart completed since the last wait began.
    bool pageLoaded(const QString &addressPart) const;
    // Whether nothing loads, changes or is on its way, for QuietMs now.
    bool pageAtRest() const;

    // The position of the element in the top document, as it is now; -1 when there is
    // none, the page does not answer, or the driver is cancelled.
    int findElement(const QString &tag, const QString &attribute, int occurrence,
                    const QString &valuePart);
    PageCall click(int index);
    PageCall setValue(int index, const QString &text);
    PageCall setChecked(int index, bool state);
    // Attaches the file at path to the file input at index, through the engine's file
    // chooser, which opens on the key press of a user only. Arrived once the input got
    // it; else why not (no such file, the chooser never opened, cancelled...).
    PageWait attachFile(int index, const QString &path);
    // Whether the file input at index holds exactly the document at path.
    bool fileInputHolds(int index, const QString &path);

    // What the top document says; empty when it does not answer, and then why in
    // errorString.
    PageText pageText(QString *errorString = nullptr);

    // Stops the page's load under way: a form on its way never reaches the site after.
    void stop();

    void setWaitLimitMs(int ms);

    // A page that ends every wait, by a part of its address: the site's quota page,
    // after which no fax goes. None by default.
    void setQuotaPage(const QString &addressPart) { m_quotaPage = addressPart; }

    // Ends the wait under way and every later one; nothing more is acted on. The one
    // request to stop, whoever makes it.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Waits and actions go on again, for a next run after one the user stopped alone.
    void resume() { m_cancelled = false; }

private:
    class WaitLoop;
    bool stoppedElsewhere(const QString &addressPart) const;
    bool isQuotaPage(const QStringList &addresses) const;
    QString stoppedMessage(const QString &addressPart, const PageText &page, const QString &earlierError);
    PageWait cancelled(const QString &what) const;

    BrowserHost *m_browser;
    QStringList m_loadedUrls;
    QPointer<QEventLoop> m_activeWait;
    int m_waitLimitMs = 60000;
    QString m_quotaPage;
    bool m_cancelled = false;
};
