#include "fax/PageDriver.h"

#include "browser/BrowserHost.h"
#include "browser/Keyboard.h"
#include "core/Error.h"
#include "core/TextRules.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEngineView>

namespace {

const QString QuotaPage = QStringLiteral("tel_ulfax.pl");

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

bool PageDriver::windowShown() const
{
    const QWebEngineView *view = m_browser->view();
    return view && view->window()->isVisible();
}

bool PageDriver::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden window ends the wait under way; the next one ends at once while it stays hidden.
    if (event->type() == QEvent::Hide && m_activeWait && m_browser->view()
        && watched == m_browser->view()->window())
        m_activeWait->quit();
    return QObject::eventFilter(watched, event);
}

bool PageDriver::pageLoaded(const QString &fragment) const
{
    return pageLoadedIn(m_loadedUrls, fragment);
}

void PageDriver::navigate(const QUrl &address, const QString &fragment)
{
    m_browser->navigate(address);
    waitForPage(fragment);
}

void PageDriver::waitForPage(const QString &fragment)
{
    m_loadedUrls.clear();
    const QDeadlineTimer deadline(m_waitLimitMs);

    // One pass of event processing lasts until something the wait cares about happens:
    // a completed document, a failed load, the page process gone, hiding, cancelling, the limit.
    QEventLoop pass;
    QString failure;
    const auto endPass = [&pass] { pass.quit(); };
    const auto fail = [&](const QString &message) {
        failure = message;
        pass.quit();
    };
    const QMetaObject::Connection connections[] = {
        connect(m_browser, &BrowserHost::documentCompleted, &pass, endPass),
        connect(m_browser, &BrowserHost::loadFailed, &pass, fail),
        connect(m_browser, &BrowserHost::pageProcessGone, &pass, fail),
    };
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &pass, endPass);

    QWidget *window = m_browser->view() ? m_browser->view()->window() : nullptr;
    if (window)
        window->installEventFilter(this);
    QEventLoop *const outerWait = std::exchange(m_activeWait, &pass);
    const auto restore = qScopeGuard([&] {
        m_activeWait = outerWait;
        if (window)
            window->removeEventFilter(this);
        for (const auto &connection : connections)
            disconnect(connection);
    });

    for (;;) {
        if (pageLoaded(fragment))
            return;
        if (!windowShown() || m_cancelled)
            return;
        if (deadline.hasExpired())
            throw Error(QStringLiteral("Délai dépassé en attendant la page %1").arg(fragment));
        limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        pass.exec();
        if (!failure.isEmpty())
            throw Error(failure);
        if (pageLoaded(QuotaPage)) {
            m_limitReached = true;
            return;
        }
    }
}

int PageDriver::findElement(const QString &tag, const QString &attribute, int occurrence,
                            const QString &fragment)
{
    // Once closing is under way nothing more is acted on: no later stage can submit.
    if (m_cancelled)
        return -1;
    try {
        return m_browser->call(QStringLiteral("findElement"), QJsonArray{tag, attribute, occurrence, fragment})
            .toInt(-1);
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
        emit statusPosted(StatusLine::failure(
            QStringLiteral("WBSetFileField(%1, \"%2\") : File not found").arg(index).arg(path)));
        return;
    }
    if (index == -1)
        return;

    // The document's window, then the file input, take the keyboard focus.
    QWebEngineView *view = m_browser->view();
    view->setFocus(Qt::OtherFocusReason);
    m_browser->call(QStringLiteral("focusFileInput"), QJsonArray{index});

    // Space on the focused file input opens the engine's file chooser (a user action:
    // a script cannot open it), which gets the document. A key can be lost while the
    // engine is busy: press again until the input asks for a file.
    bool answered = false;
    QEventLoop chooserEvent;
    const QMetaObject::Connection answer = connect(m_browser, &BrowserHost::uploadAnswered, &chooserEvent, [&] {
        answered = true;
        chooserEvent.quit();
    });
    m_browser->expectUpload(index, path);
    const auto disarm = qScopeGuard([&] {
        m_browser->cancelUpload();
        disconnect(answer);
    });
    const QDeadlineTimer deadline(m_waitLimitMs);
    QTimer pressAgain;
    pressAgain.setSingleShot(true);
    connect(&pressAgain, &QTimer::timeout, &chooserEvent, &QEventLoop::quit);
    QEventLoop *const outerWait = std::exchange(m_activeWait, &chooserEvent);
    const auto restore = qScopeGuard([&] { m_activeWait = outerWait; });
    for (int presses = 0; !answered && !deadline.hasExpired() && !m_cancelled;) {
        if (presses++ > 0)
            m_browser->call(QStringLiteral("focusFileInput"), QJsonArray{index});
        Keyboard::pressKey(view->window(), Qt::Key_Space, QStringLiteral(" "));
        pressAgain.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
        chooserEvent.exec();
    }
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
