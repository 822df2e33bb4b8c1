// The page driver: navigation, waits and document operations on the hidden browser.
#include "fax/TextRules.h"
#include "platform/BrowserHost.h"
#include "platform/Error.h"
#include "platform/Keyboard.h"
#include "shell/UnitMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

void TFormMain::WebBrowserDocumentComplete(const QString &address)
{
    FLoadedUrls.append(address);
}

bool TFormMain::WBPageLoaded(const QString &fragment) const
{
    return PageLoaded(FLoadedUrls, fragment);
}

void TFormMain::WBNavigate(const QUrl &address, const QString &fragment)
{
    m_browser->navigate(address);
    WBWaitForPage(fragment);
}

void TFormMain::WBWaitForPage(const QString &fragment)
{
    FLoadedUrls.clear();
    const int limitMs = waitLimitMs();
    const QDeadlineTimer deadline(limitMs);

    // One pass of event processing lasts until something the wait cares about happens:
    // a completed document, a failed load, the page process gone, hiding, closing, the limit.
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

    QEventLoop *const outerWait = std::exchange(m_activeWait, &pass);
    const auto restore = qScopeGuard([&] {
        m_activeWait = outerWait;
        for (const auto &connection : connections)
            disconnect(connection);
    });

    for (;;) {
        if (WBPageLoaded(fragment))
            return;
        if (!isVisible() || FCloseRequested)
            return;
        if (deadline.hasExpired())
            throw Error(QStringLiteral("Délai dépassé en attendant la page %1").arg(fragment));
        limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        pass.exec();
        if (!failure.isEmpty())
            throw Error(failure);
        if (WBPageLoaded(QuotaPage)) {
            FLimitReached = true;
            return;
        }
    }
}

int TFormMain::WBFindElement(const QString &tag, const QString &attribute, int occurrence,
                             const QString &fragment)
{
    // Once closing is under way nothing more is acted on: no later stage can submit.
    if (FCloseRequested)
        return -1;
    try {
        return m_browser->call(QStringLiteral("WBFindElement"),
                               QJsonArray{tag, attribute, occurrence, fragment})
            .toInt(-1);
    } catch (const Error &) {
        // Once closing is under way the page is not waited for any more: nothing found.
        if (FCloseRequested)
            return -1;
        throw;
    }
}

void TFormMain::WBClick(int index)
{
    if (index == -1) {
        AddStatus(QStringLiteral("errWBClick(%1) : Invalid index").arg(index));
        return;
    }
    m_browser->call(QStringLiteral("WBClick"), QJsonArray{index});
}

void TFormMain::WBSetValue(int index, const QString &text)
{
    m_browser->call(QStringLiteral("WBSetValue"), QJsonArray{index, text});
}

void TFormMain::WBSetChecked(int index, bool state)
{
    m_browser->call(QStringLiteral("WBSetChecked"), QJsonArray{index, state});
}

void TFormMain::WBSetFileField(int index, const QString &path)
{
    if (!fileExists(path)) {
        AddStatus(QStringLiteral("errWBSetFileField(%1, \"%2\") : File not found").arg(index).arg(path));
        return;
    }
    if (index == -1)
        return;

    // The document's window, then the file input, take the keyboard focus.
    webBrowser()->setFocus(Qt::OtherFocusReason);
    m_browser->call(QStringLiteral("WBSetFileField"), QJsonArray{index});

    if (IsOldIE()) {
        Keyboard::TypeText(this, path);
    } else {
        // Space on the focused file input opens the browser's file chooser (a user
        // action: a script cannot open it); the path is typed there and Enter confirms.
        // A key can be lost while the engine is busy: press again until the chooser
        // opens, never while it is open (the key would land in the path).
        bool opened = false;
        bool closed = false;
        bool accepted = false;
        QEventLoop chooserEvent;
        const QMetaObject::Connection connections[] = {
            connect(m_browser, &BrowserHost::uploadChooserOpened, &chooserEvent, [&] { opened = true; }),
            connect(m_browser, &BrowserHost::uploadChooserClosed, &chooserEvent, [&](bool ok) {
                closed = true;
                accepted = ok;
                chooserEvent.quit();
            }),
        };
        m_browser->expectUpload(index, path, [this, path] {
            Keyboard::TypeText(this, path);
            PressKey(Keyboard::VirtualKeyEnter);
        });
        const auto disarm = qScopeGuard([this] { m_browser->cancelUpload(); });
        const QDeadlineTimer deadline(waitLimitMs());
        QTimer pressAgain;
        pressAgain.setSingleShot(true);
        connect(&pressAgain, &QTimer::timeout, &chooserEvent, &QEventLoop::quit);
        for (int presses = 0; !closed && !deadline.hasExpired() && !FCloseRequested;) {
            if (!opened) {
                if (presses++ > 0)
                    m_browser->call(QStringLiteral("WBSetFileField"), QJsonArray{index});
                PressKey(Keyboard::VirtualKeySpace);
            }
            pressAgain.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)));
            chooserEvent.exec();
        }
        for (const auto &connection : connections)
            disconnect(connection);
        if (!closed && FCloseRequested)
            return;  // nothing attached: the caller's check ends the run
        if (!closed)
            throw Error(QStringLiteral("WBSetFileField : le sélecteur de fichier ne s'est pas ouvert"));
        if (!accepted)
            throw Error(QStringLiteral("WBSetFileField : le document n'a pas été joint"));
    }
    QCoreApplication::processEvents();
}

bool TFormMain::WBFileFieldHolds(int index, const QString &path)
{
    if (index == -1 || FCloseRequested)
        return false;
    const QJsonArray names = m_browser->call(QStringLiteral("fileNames"), QJsonArray{index}).toArray();
    return names.size() == 1 && names.first().toString() == QFileInfo(path).fileName();
}

QString TFormMain::IEVersion()
{
    return BrowserHost::engineVersion();
}

bool TFormMain::IsOldIE()
{
    return IsOldBrowserVersion(IEVersion());
}

void TFormMain::PressKey(int virtualKey)
{
    Keyboard::PressKey(this, virtualKey);
}
