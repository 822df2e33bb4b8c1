#include "fax/PageDriver.h"

#include "browser/BrowserHost.h"
#include "browser/Keyboard.h"
#include "core/TextRules.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// How long a key press may take to open the file chooser before it is pressed again.
constexpr int PressAgainMs = 1000;

// A title or a page's message longer than this is cut between two words: it goes
// into a status line.
constexpr int TitleShown = 120;
constexpr int MessageShown = 200;

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The text on one line, cut at the last space before limit (or at limit, for a
// text without one late enough), « … » marking the cut.
QString oneLine(const QString &text, int limit)
{
    QString line = text.simplified();
    if (line.size() <= limit)
        return line;
    int cut = line.lastIndexOf(QLatin1Char(' '), limit - 1);
    if (cut < limit * 3 / 4)
        cut = limit - 1;
    return line.left(cut).trimmed() + QChar(0x2026);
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

PageWait PageDriver::cancelled(const QString &what) const
{
    return {PageWait::End::Cancelled, QStringLiteral("Attente %1 interrompue").arg(what)};
}

bool PageDriver::isQuotaPage(const QStringList &addresses) const
{
    return !m_quotaPage.isEmpty() && pageLoadedIn(addresses, m_quotaPage);
}

bool PageDriver::pageLoaded(const QString &addressPart) const
{
    return pageLoadedIn(m_loadedUrls, addressPart);
}

bool PageDriver::pageAtRest() const
{
    return !m_browser->isLoading() && m_browser->requestsInFlight() == 0
        && m_browser->msSinceActivity() >= QuietMs;
}

void PageDriver::startLoading(const QUrl &address)
{
    m_browser->navigate(address);
}

PageWait PageDriver::navigate(const QUrl &address, const QString &addressPart)
{
    startLoading(address);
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
    return oneLine(error.isEmpty() ? lead : error, MessageShown);
}

QString PageText::shownTitle() const
{
    return oneLine(title, TitleShown);
}

PageText PageDriver::pageText(QString *errorString)
{
    PageText page;
    const PageCall answered = m_browser->call(QStringLiteral("pageText"), {});
    if (!answered.ok()) {
        if (errorString)
            *errorString = answered.errorString;
        return page;  // a page that does not answer says nothing
    }
    const QJsonObject answer = answered.value.toObject();
    page.title = answer.value(QStringLiteral("title")).toString();
    page.error = answer.value(QStringLiteral("error")).toString();
    page.lead = answer.value(QStringLiteral("lead")).toString();
    page.refreshSeconds = answer.value(QStringLiteral("refreshSeconds")).toDouble(-1);
    page.redirected = answer.value(QStringLiteral("redirected")).toBool();
    page.scripted = answer.value(QStringLiteral("scripted")).toBool();
    return page;
}

QString PageDriver::stoppedMessage(const QString &addressPart, const PageText &page, const QString &earlierError)
{
    const QString title = page.shownTitle();
    const QString address = addressForDisplay(m_browser->url());
    const QString where = title.isEmpty() ? address : QStringLiteral("« %1 », %2").arg(title, address);
    // The site's own words first: this page's error, else one a page on the way showed
    // (a refusal that moved back to the login form), else what this page says.
    PageText said = page;
    if (said.error.isEmpty())
        said.error = earlierError;
    if (const QString words = said.message(); !words.isEmpty())
        return QStringLiteral("Le site indique : « %1 » (page %2)").arg(words, where);
    return QStringLiteral("Le site s'est arrêté sur la page %1 au lieu de la page attendue (%2)")
        .arg(where, addressPart);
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
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, &m_loop, &QEventLoop::quit);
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
    // The pass also ends when the page has been quiet for quietMs, counted from its
    // last activity.
    void endOnceQuietFor(int quietMs)
    {
        m_quiet.start(int(std::clamp<qint64>(quietMs - m_driver->m_browser->msSinceActivity(), 1, quietMs)));
    }

    // One pass of event processing, until something ends it or the deadline.
    void runPass(const QDeadlineTimer &deadline)
    {
        m_limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        m_loop.exec();
        m_quiet.stop();
    }

    std::optional<PageWait> failure;

private:
    PageDriver *m_driver;
    QEventLoop m_loop;
    QTimer m_limit;
    QTimer m_quiet;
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
    // process gone, cancelling, the page quiet long enough, the limit.
    WaitLoop wait(this);
    QEventLoop *pass = wait.loop();
    bool topDocumentCompleted = false;
    wait.endOn(connect(m_browser, &BrowserHost::documentCompleted, pass, [&](const QString &address) {
        topDocumentCompleted = topDocumentCompleted || address == m_browser->url().toString(QUrl::FullyEncoded);
        pass->quit();
    }));
    wait.endOn(connect(m_browser, &BrowserHost::loadStarted, pass, &QEventLoop::quit));
    wait.endOn(connect(m_browser, &BrowserHost::urlChanged, pass, &QEventLoop::quit));

    QString earlierError;  // the last error a page on the way showed
    int quietMs = QuietMs;  // longer for a page that announces a refresh
    for (;;) {
        if (pageLoaded(addressPart))
            return {End::Arrived, {}, {}};
        if (m_cancelled)
            return cancelled(QStringLiteral("de la page %1").arg(addressPart));
        if (stoppedElsewhere(addressPart) && m_browser->msSinceActivity() >= quietMs
            && m_browser->requestsInFlight() == 0) {
            const PageText page = pageText();
            const qint64 refreshMs = qint64(page.refreshSeconds * 1000);
            if (page.refreshSeconds < 0 || refreshMs >= deadline.remainingTime()
                || m_browser->msSinceActivity() >= refreshMs + QuietMs)
                return {End::StoppedElsewhere, stoppedMessage(addressPart, page, earlierError), {}};
            // The page says it moves on by itself: it is not where the site stopped.
            quietMs = int(refreshMs) + QuietMs;
        }
        if (deadline.hasExpired())
            return {End::TimedOut, QStringLiteral("Délai dépassé en attendant la page %1").arg(addressPart), {}};
        if (std::exchange(topDocumentCompleted, false) && !isQuotaPage(m_loadedUrls)) {
            // A page on the way may be the site's refusal before it moves on.
            if (const QString error = pageText().error.simplified(); !error.isEmpty())
                earlierError = error;
            quietMs = QuietMs;
        }
        if (stoppedElsewhere(addressPart))
            wait.endOnceQuietFor(quietMs);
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
            return cancelled(QStringLiteral("de la fin du chargement"));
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

PageWait PageDriver::waitForElement(const ElementQuery &query)
{
    using End = PageWait::End;
    const QDeadlineTimer deadline(m_waitLimitMs);
    WaitLoop wait(this);
    // Whatever moves in the page may have brought the element.
    wait.endOn(connect(m_browser, &BrowserHost::activity, wait.loop(), &QEventLoop::quit));
    for (;;) {
        if (m_cancelled)
            return cancelled(QStringLiteral("de l'élément %1").arg(query.tag));
        const PageCall found = m_browser->call(
            QStringLiteral("findElement"), QJsonArray{query.tag, query.attribute, query.occurrence, query.valuePart});
        const int index = found.ok() ? found.value.toInt(-1) : -1;
        bool usable = index != -1;
        if (usable && query.usable)
            usable = m_browser->call(QStringLiteral("usable"), QJsonArray{index}).value.toBool();
        if (m_cancelled)
            return cancelled(QStringLiteral("de l'élément %1").arg(query.tag));
        if (usable) {
            PageWait arrived;
            arrived.element = index;
            return arrived;
        }
        // A page on its way answers nothing yet; a page at rest that does not answer is broken.
        if (!found.ok() && !m_browser->isLoading() && m_browser->msSinceActivity() >= QuietMs)
            return {End::PageError, found.errorString};
        if (found.ok() && pageAtRest()) {
            PageWait missing{index == -1 ? End::NotThere : End::Unusable, {}};
            missing.page = pageText();
            missing.element = index;
            return missing;
        }
        if (deadline.hasExpired()) {
            return {End::TimedOut, QStringLiteral("Délai dépassé en attendant l'élément %1 de la page %2")
                                       .arg(query.tag, addressForDisplay(m_browser->url()))};
        }
        wait.endOnceQuietFor(QuietMs);
        wait.runPass(deadline);
        if (wait.failure)
            return *wait.failure;
    }
}

void PageDriver::forgetSubmission()
{
    m_browser->forgetSubmission();
}

PageWait PageDriver::waitForSubmission()
{
    using End = PageWait::End;
    const QDeadlineTimer deadline(m_waitLimitMs);
    WaitLoop wait(this);
    wait.endOn(connect(m_browser, &BrowserHost::submissionLeft, wait.loop(), &QEventLoop::quit));
    wait.endOn(connect(m_browser, &BrowserHost::activity, wait.loop(), &QEventLoop::quit));
    for (;;) {
        if (m_browser->submissionStarted())
            return {End::Arrived, {}};
        if (m_cancelled)
            return cancelled(QStringLiteral("de l'envoi du formulaire"));
        if (pageAtRest())
            return {End::NotThere, {}};
        if (deadline.hasExpired())
            return {End::TimedOut, QStringLiteral("Délai dépassé en attendant l'envoi du formulaire")};
        wait.endOnceQuietFor(QuietMs);
        wait.runPass(deadline);
        if (wait.failure && !m_browser->submissionStarted())
            return *wait.failure;
    }
}

int PageDriver::findElement(const QString &tag, const QString &attribute, int occurrence,
                            const QString &valuePart)
{
    // Once closing is under way nothing more is acted on: no later stage can submit.
    if (m_cancelled)
        return -1;
    const PageCall found =
        m_browser->call(QStringLiteral("findElement"), QJsonArray{tag, attribute, occurrence, valuePart});
    return m_cancelled || !found.ok() ? -1 : found.value.toInt(-1);
}

PageCall PageDriver::click(int index)
{
    return m_browser->call(QStringLiteral("click"), QJsonArray{index});
}

PageCall PageDriver::setValue(int index, const QString &text)
{
    return m_browser->call(QStringLiteral("setValue"), QJsonArray{index, text});
}

PageCall PageDriver::setChecked(int index, bool state)
{
    return m_browser->call(QStringLiteral("setChecked"), QJsonArray{index, state});
}

PageWait PageDriver::attachFile(int index, const QString &path)
{
    using End = PageWait::End;
    if (!fileExists(path)) {
        // The program's one English line, kept as its first version wrote it: it names
        // the operation, as a developer's diagnostic, for the user to pass on.
        return {End::PageError, QStringLiteral("WBSetFileField(%1, \"%2\") : File not found").arg(index).arg(path)};
    }
    if (m_cancelled)
        return cancelled(QStringLiteral("du sélecteur de fichier"));

    // The document's window, then the file input, take the keyboard focus for the key
    // press only: the control that had it gets it back as soon as the chooser is
    // answered, or whenever this ends.
    QWidget *view = m_browser->view();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const auto giveFocusBack = [focused] {
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    };
    auto focusBack = qScopeGuard(giveFocusBack);
    view->setFocus(Qt::OtherFocusReason);
    const PageCall focusedInput = m_browser->call(QStringLiteral("focusFileInput"), QJsonArray{index});
    if (!focusedInput.ok())
        return {End::PageError, focusedInput.errorString};
    bool painted = focusedInput.value.toBool();

    // Space on the focused file input opens the engine's file chooser (a user action:
    // a script cannot open it), which gets the document. A document drops keys until
    // its first paint, so the key waits for it; a key can still be lost while the
    // engine is busy: press again until the input asks for a file.
    bool answered = false;
    WaitLoop wait(this);
    QEventLoop *pass = wait.loop();
    wait.endOn(connect(m_browser, &BrowserHost::uploadAnswered, pass, [&] {
        answered = true;
        pass->quit();
    }));
    wait.endOn(connect(m_browser, &BrowserHost::documentPainted, pass, [&] {
        painted = true;
        pass->quit();
    }));
    m_browser->expectUpload(index, path);
    const auto disarm = qScopeGuard([&] { m_browser->cancelUpload(); });
    const QDeadlineTimer deadline(m_waitLimitMs);
    const auto waitAtMost = [&](int ms) {
        wait.runPass(QDeadlineTimer(std::clamp<qint64>(deadline.remainingTime(), 1, ms)));
    };
    // A page that never reports its paint gets the key after a moment all the same.
    if (!painted)
        waitAtMost(PressAgainMs);
    for (int presses = 0; !answered && !deadline.hasExpired() && !m_cancelled && !wait.failure;) {
        if (presses++ > 0)
            m_browser->call(QStringLiteral("focusFileInput"), QJsonArray{index});
        Keyboard::pressKey(view->window(), Qt::Key_Space, QStringLiteral(" "));
        waitAtMost(PressAgainMs);
    }
    giveFocusBack();  // at once, not after the events below
    focusBack.dismiss();
    if (answered) {
        QCoreApplication::processEvents();
        return {End::Arrived, {}};
    }
    if (m_cancelled)
        return cancelled(QStringLiteral("du sélecteur de fichier"));
    if (wait.failure)
        return *wait.failure;
    return {End::TimedOut, QStringLiteral("Impossible de joindre le document : le sélecteur de fichier ne s'est pas ouvert")};
}

bool PageDriver::fileInputHolds(int index, const QString &path)
{
    if (index == -1 || m_cancelled)
        return false;
    const QJsonArray names = m_browser->call(QStringLiteral("fileNames"), QJsonArray{index}).value.toArray();
    return names.size() == 1 && names.first().toString() == QFileInfo(path).fileName();
}
