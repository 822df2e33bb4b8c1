#include "fax/PageDriver.h"

#include "browser/BrowserHost.h"
#include "browser/Keyboard.h"
#include "core/Error.h"
#include "core/TextRules.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>

#include <optional>

namespace {

// How long the top document must rest at an address that is not the one waited for,
// nothing loading, before the wait gives up: a site moves on from a page by meta
// refresh or script within a second or two, and a late frame comes as soon; past
// 3 s the site has stopped there (the refusal of a wrong password, say), and the
// user reads its own page at once instead of the wait limit's message a minute later.
constexpr int SettleMs = 3000;

// How long a key press may take to open the file chooser before it is pressed again.
constexpr int PressAgainMs = 1000;

// A title or a page's message longer than this is cut: it goes into a status line.
constexpr int TitleShown = 120;
constexpr int MessageShown = 200;

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

PageDriver::PageDriver(BrowserHost *browser, QObject *parent) : QObject(parent), m_browser(browser)
{
    // Every completed document counts, also those between waits (the list is
    // cleared when a wait begins).
    connect(m_browser, &BrowserHost::documentCompleted, this,
            [this](const QString &address) { m_loadedUrls.append(address); });
}

PageDriver::~PageDriver() = default;

void PageDriver::setWaitLimitMs(int ms)
{
    m_waitLimitMs = ms;
    m_browser->setAnswerLimitMs(ms);
}

void PageDriver::cancel()
{
    m_cancelled = true;
    if (m_activeWait)
        m_activeWait->quit();
}

bool PageDriver::isQuotaPage(const QStringList &addresses) const
{
    return !m_quotaPage.isEmpty() && pageLoadedIn(addresses, m_quotaPage);
}

bool PageDriver::pageLoaded(const QString &addressPart) const
{
    return pageLoadedIn(m_loadedUrls, addressPart);
}

PageWait PageDriver::navigate(const QUrl &address, const QString &addressPart)
{
    m_browser->navigate(address);
    return waitForPage(addressPart);
}

void PageDriver::stop()
{
    m_browser->stop();
}

bool PageDriver::stoppedElsewhere(const QString &addressPart) const
{
    if (m_browser->isLoading())
        return false;
    const QUrl top = m_browser->url();
    if (top.isEmpty())
        return false;  // nothing loaded yet
    const QStringList address{top.toString(QUrl::FullyEncoded)};
    return !pageLoadedIn(address, addressPart) && !isQuotaPage(address);
}

QString PageText::message() const
{
    QString text = (error.isEmpty() ? lead : error).simplified();
    if (text.size() > MessageShown)
        text = text.left(MessageShown - 1) + QChar(0x2026);
    return text;
}

PageText PageDriver::pageText()
{
    PageText page;
    QJsonObject answer;
    try {
        answer = m_browser->call(QStringLiteral("pageText"), {}).toObject();
    } catch (const Error &) {
        return page;  // a page that does not answer says nothing
    }
    page.title = answer.value(QStringLiteral("title")).toString();
    page.error = answer.value(QStringLiteral("error")).toString();
    page.lead = answer.value(QStringLiteral("lead")).toString();
    page.refreshSeconds = answer.value(QStringLiteral("refreshSeconds")).toDouble(-1);
    page.redirected = answer.value(QStringLiteral("redirected")).toBool();
    return page;
}

QString PageDriver::stoppedMessage(const QString &addressPart, const PageText &page, const QString &earlierError)
{
    QString title = page.title.simplified();
    if (title.size() > TitleShown)
        title = title.left(TitleShown - 1) + QChar(0x2026);
    const QString address = addressForDisplay(m_browser->url());
    const QString where = title.isEmpty() ? address : QStringLiteral("« %1 » (%2)").arg(title, address);
    QString message = QStringLiteral("La page attendue (%1) n'est pas venue : le site s'est arrêté sur la page %2")
                          .arg(addressPart, where);
    // The site's own words: this page's error, else one a page on the way showed
    // (a refusal that moved back to the login form), else what this page says.
    PageText said = page;
    if (said.error.isEmpty())
        said.error = earlierError;
    if (const QString words = said.message(); !words.isEmpty())
        message += QStringLiteral(" : « %1 »").arg(words);
    return message;
}

// The event loop of one wait. Besides what the wait connects itself, it ends on a
// failed load, on the page process going, at the limit, and on cancel().
class PageDriver::WaitLoop {
public:
    explicit WaitLoop(PageDriver *driver) : m_driver(driver)
    {
        using End = PageWait::End;
        BrowserHost *browser = driver->m_browser;
        endOn(connect(browser, &BrowserHost::loadFailed, &m_loop, [this](const LoadFailure &load) {
            failure = PageWait{End::LoadFailed, load.message, load.kind};
            m_loop.quit();
        }));
        endOn(connect(browser, &BrowserHost::pageProcessGone, &m_loop, [this](const QString &message) {
            failure = PageWait{End::ProcessGone, message, LoadFailure::Kind::Broken};
            m_loop.quit();
        }));
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        m_outerWait = std::exchange(driver->m_activeWait, &m_loop);
    }

    ~WaitLoop()
    {
        m_driver->m_activeWait = m_outerWait;
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            QObject::disconnect(connection);
    }

    WaitLoop(const WaitLoop &) = delete;
    WaitLoop &operator=(const WaitLoop &) = delete;

    QEventLoop *loop() { return &m_loop; }
    // A connection that ends the pass, undone with the wait.
    void endOn(const QMetaObject::Connection &connection) { m_connections.append(connection); }

    // One pass of event processing, until something ends it or the deadline.
    void runPass(const QDeadlineTimer &deadline)
    {
        m_limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        m_loop.exec();
    }

    std::optional<PageWait> failure;

private:
    PageDriver *m_driver;
    QEventLoop m_loop;
    QTimer m_limit;
    QPointer<QEventLoop> m_outerWait;
    QList<QMetaObject::Connection> m_connections;
};

PageWait PageDriver::waitForPage(const QString &addressPart)
{
    return waitForPage(addressPart, m_waitLimitMs);
}

PageWait PageDriver::waitForPage(const QString &addressPart, int limitMs)
{
    using End = PageWait::End;
    m_loadedUrls.clear();
    const QDeadlineTimer deadline(limitMs);

    // One pass of event processing lasts until something the wait cares about happens:
    // a completed document, a load started, an address changed, a failed load, the page
    // process gone, cancelling, the settle time, the limit.
    WaitLoop wait(this);
    QEventLoop *pass = wait.loop();
    bool settled = false;
    bool topDocumentCompleted = false;
    wait.endOn(connect(m_browser, &BrowserHost::documentCompleted, pass, [&](const QString &address) {
        topDocumentCompleted = topDocumentCompleted || address == m_browser->url().toString(QUrl::FullyEncoded);
        pass->quit();
    }));
    wait.endOn(connect(m_browser, &BrowserHost::loadStarted, pass, &QEventLoop::quit));
    wait.endOn(connect(m_browser, &BrowserHost::urlChanged, pass, &QEventLoop::quit));
    QTimer settle;
    settle.setSingleShot(true);
    connect(&settle, &QTimer::timeout, pass, [&] {
        settled = true;
        pass->quit();
    });

    QString earlierError;  // the last error a page on the way showed
    int settleMs = SettleMs;
    for (;;) {
        if (pageLoaded(addressPart))
            return {End::Arrived, {}, {}};
        if (m_cancelled)
            return {End::Cancelled, QStringLiteral("Attente de la page %1 interrompue").arg(addressPart), {}};
        if (std::exchange(settled, false) && stoppedElsewhere(addressPart)) {
            const PageText page = pageText();
            const qint64 refreshMs = qint64(page.refreshSeconds * 1000);
            if (page.refreshSeconds < 0 || refreshMs >= deadline.remainingTime())
                return {End::StoppedElsewhere, stoppedMessage(addressPart, page, earlierError), {}};
            // The page says it moves on by itself: it is not where the site stopped.
            settleMs = int(refreshMs) + SettleMs;
        }
        if (deadline.hasExpired())
            return {End::TimedOut, QStringLiteral("Délai dépassé en attendant la page %1").arg(addressPart), {}};
        if (std::exchange(topDocumentCompleted, false) && !isQuotaPage(m_loadedUrls)) {
            // A page on the way may be the site's refusal before it moves on.
            if (const QString error = pageText().error.simplified(); !error.isEmpty())
                earlierError = error;
            settleMs = SettleMs;
        }
        // Whatever ended the pass counts as a move of the site: the settle time starts again.
        settle.stop();
        if (stoppedElsewhere(addressPart))
            settle.start(settleMs);
        wait.runPass(deadline);
        if (wait.failure)
            return *wait.failure;
        if (isQuotaPage(m_loadedUrls))
            return {End::QuotaPage, {}, {}};
    }
}

PageWait PageDriver::waitForLoadEnd()
{
    using End = PageWait::End;
    const QDeadlineTimer deadline(m_waitLimitMs);
    WaitLoop wait(this);
    wait.endOn(connect(m_browser, &BrowserHost::loadEnded, wait.loop(), &QEventLoop::quit));
    for (;;) {
        if (const std::optional<LoadFailure> failed = pageFailure())
            return {End::LoadFailed, failed->message, failed->kind};
        if (!m_browser->isLoading())
            return {End::Arrived, {}, {}};
        if (m_cancelled)
            return {End::Cancelled, QStringLiteral("Attente de la fin du chargement interrompue"), {}};
        if (deadline.hasExpired()) {
            return {End::TimedOut,
                    QStringLiteral("Délai dépassé en attendant la fin du chargement de la page %1")
                        .arg(addressForDisplay(m_browser->url())),
                    {}};
        }
        wait.runPass(deadline);
        if (wait.failure)
            return *wait.failure;
    }
}

int PageDriver::findElement(const QString &tag, const QString &attribute, int occurrence,
                            const QString &valuePart)
{
    // Once closing is under way nothing more is acted on: no later stage can submit.
    if (m_cancelled)
        return -1;
    const auto find = [&] {
        return m_browser->call(QStringLiteral("findElement"), QJsonArray{tag, attribute, occurrence, valuePart})
            .toInt(-1);
    };
    try {
        int index = find();
        // A page may add the element by script once its own scripts are in.
        if (index == -1 && m_browser->isLoading() && waitForLoadEnd().arrived() && !m_cancelled)
            index = find();
        return m_cancelled ? -1 : index;
    } catch (const Error &) {
        // Once closing is under way the page is not waited for any more: nothing found.
        if (m_cancelled)
            return -1;
        throw;
    }
}

void PageDriver::click(int index)
{
    m_browser->call(QStringLiteral("click"), QJsonArray{index});
}

void PageDriver::setValue(int index, const QString &text)
{
    m_browser->call(QStringLiteral("setValue"), QJsonArray{index, text});
}

void PageDriver::setChecked(int index, bool state)
{
    m_browser->call(QStringLiteral("setChecked"), QJsonArray{index, state});
}

void PageDriver::attachFile(int index, const QString &path)
{
    if (!fileExists(path)) {
        // The program's one English line, kept as its first version wrote it: it names
        // the operation, as a developer's diagnostic, for the user to pass on.
        emit statusPosted(StatusLine::failure(
            QStringLiteral("WBSetFileField(%1, \"%2\") : File not found").arg(index).arg(path)));
        return;
    }
    if (index == -1)
        return;

    // The document's window, then the file input, take the keyboard focus for the key
    // press only: the control that had it gets it back as soon as the chooser is
    // answered, or whenever this ends.
    QWebEngineView *view = m_browser->view();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const auto giveFocusBack = [focused] {
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    };
    auto focusBack = qScopeGuard(giveFocusBack);
    view->setFocus(Qt::OtherFocusReason);
    bool painted = m_browser->call(QStringLiteral("focusFileInput"), QJsonArray{index}).toBool();

    // Space on the focused file input opens the engine's file chooser (a user action:
    // a script cannot open it), which gets the document. A document drops keys until
    // its first paint, so the key waits for it; a key can still be lost while the
    // engine is busy: press again until the input asks for a file.
    bool answered = false;
    QEventLoop chooserEvent;
    const QMetaObject::Connection connections[] = {
        connect(m_browser, &BrowserHost::uploadAnswered, &chooserEvent,
                [&] {
                    answered = true;
                    chooserEvent.quit();
                }),
        connect(m_browser, &BrowserHost::documentPainted, &chooserEvent,
                [&] {
                    painted = true;
                    chooserEvent.quit();
                }),
    };
    m_browser->expectUpload(index, path);
    const auto disarm = qScopeGuard([&] {
        m_browser->cancelUpload();
        for (const auto &connection : connections)
            disconnect(connection);
    });
    const QDeadlineTimer deadline(m_waitLimitMs);
    QTimer pressAgain;
    pressAgain.setSingleShot(true);
    connect(&pressAgain, &QTimer::timeout, &chooserEvent, &QEventLoop::quit);
    QEventLoop *const outerWait = std::exchange(m_activeWait, &chooserEvent);
    const auto restore = qScopeGuard([&] { m_activeWait = outerWait; });
    const auto waitAtMost = [&](int ms) {
        pressAgain.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, ms)));
        chooserEvent.exec();
    };
    // A page that never reports its paint gets the key after a moment all the same.
    if (!painted)
        waitAtMost(PressAgainMs);
    for (int presses = 0; !answered && !deadline.hasExpired() && !m_cancelled;) {
        if (presses++ > 0)
            m_browser->call(QStringLiteral("focusFileInput"), QJsonArray{index});
        Keyboard::pressKey(view->window(), Qt::Key_Space, QStringLiteral(" "));
        waitAtMost(PressAgainMs);
    }
    giveFocusBack();  // at once, not after the events below
    focusBack.dismiss();
    if (!answered && m_cancelled)
        return;  // nothing attached: the caller's check ends the run
    if (!answered)
        throw Error(QStringLiteral("Impossible de joindre le document : le sélecteur de fichier ne s'est pas ouvert"));
    QCoreApplication::processEvents();
}

bool PageDriver::fileInputHolds(int index, const QString &path)
{
    if (index == -1 || m_cancelled)
        return false;
    const QJsonArray names = m_browser->call(QStringLiteral("fileNames"), QJsonArray{index}).toArray();
    return names.size() == 1 && names.first().toString() == QFileInfo(path).fileName();
}
