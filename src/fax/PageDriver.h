#pragma once
// Works the hidden browser on behalf of the fax submission: navigates, waits for a
// page, finds elements of the top document and acts on them. Every wait is bounded
// by the wait limit, and ends at once when the driver is cancelled (the window
// closing or hidden, a stop signal): the file chooser's wait too.
#include "browser/BrowserHost.h"
#include "core/StatusLine.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

class BrowserHost;
class QEventLoop;

// How a wait for a page ended.
struct PageWait {
    enum class End {
        Arrived,           // a document whose address holds the part asked for was parsed
        QuotaPage,         // the site's quota page came instead
        StoppedElsewhere,  // the site rests on another page, nothing loading
        TimedOut,          // the wait limit passed
        Cancelled,         // cancel() was called
        LoadFailed,        // a top-level load failed
        ProcessGone,       // the page's process died
    };
    End end = End::Arrived;
    QString message;  // for the user, when the page did not come; never a secret
    LoadFailure::Kind failure = LoadFailure::Kind::Broken;  // of LoadFailed

    bool arrived() const { return end == End::Arrived; }
};

// What the top document says of itself (see the bridge's pageText).
struct PageText {
    QString title;
    QString error;     // its error element's text; empty when none is shown
    QString lead;      // its text before its first form, or all of it
    double refreshSeconds = -1;  // the refresh its head announces; -1 when none
    bool redirected = false;     // the browser was redirected to it

    // The page's own message on one line: its error, else its leading text.
    QString message() const;
};

class PageDriver : public QObject {
    Q_OBJECT
public:
    explicit PageDriver(BrowserHost *browser, QObject *parent = nullptr);
    ~PageDriver() override;

    BrowserHost *browser() const { return m_browser; }

    // Starts loading the address, then waits for a page whose address holds addressPart.
    PageWait navigate(const QUrl &address, const QString &addressPart);
    // Waits until a document whose address holds addressPart (ignoring case) is parsed
    // after the wait began, frames included, and says what ended the wait (PageWait).
    // The site resting a moment on another page, nothing loading, ends it (a refused
    // password, say); one whose head announces a refresh within the limit does not.
    PageWait waitForPage(const QString &addressPart);
    // The same wait within limitMs instead of the wait limit.
    PageWait waitForPage(const QString &addressPart, int limitMs);
    // Waits, within the wait limit, for the end of the top-level load under way: the
    // page's own style sheets and scripts in, or its failure (the engine tells an
    // HTTP error status only then). Arrived when it ended well, or nothing loads.
    PageWait waitForLoadEnd();
    // Why the top document's load failed, once the engine has said so.
    std::optional<LoadFailure> pageFailure() const { return m_browser->loadFailure(); }
    // Whether a document holding addressPart completed since the last wait began.
    bool pageLoaded(const QString &addressPart) const;

    // The 0-based position among all elements of the top document of the occurrence-th
    // element (1-based) whose tag equals tag and whose attribute holds valuePart, both
    // ignoring case; -1 when there is none, or once the driver is cancelled. A page
    // still loading its style sheets and scripts (which may add the element) is
    // looked at again once its load has ended.
    int findElement(const QString &tag, const QString &attribute, int occurrence,
                    const QString &valuePart);
    void click(int index);
    void setValue(int index, const QString &text);
    void setChecked(int index, bool state);
    // Attaches the file at path to the file input at index, through the engine's file
    // chooser, which opens on the key press of a user only.
    void attachFile(int index, const QString &path);
    // Whether the file input at index holds exactly the document at path.
    bool fileInputHolds(int index, const QString &path);

    // What the top document says; empty when it does not answer.
    PageText pageText();

    // Stops the page's load under way: a form on its way never reaches the site after.
    void stop();

    void setWaitLimitMs(int ms);

    // A page that ends every wait, by a part of its address: the site's quota page,
    // after which no fax goes. None by default.
    void setQuotaPage(const QString &addressPart) { m_quotaPage = addressPart; }

    // Ends the wait under way and every later one; nothing more is acted on.
    void cancel();

signals:
    void statusPosted(const StatusLine &line);

private:
    class WaitLoop;
    bool stoppedElsewhere(const QString &addressPart) const;
    bool isQuotaPage(const QStringList &addresses) const;
    QString stoppedMessage(const QString &addressPart, const PageText &page, const QString &earlierError);

    BrowserHost *m_browser;
    QStringList m_loadedUrls;
    QPointer<QEventLoop> m_activeWait;
    int m_waitLimitMs = 60000;
    QString m_quotaPage;
    bool m_cancelled = false;
};
