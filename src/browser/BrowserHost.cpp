#include "browser/BrowserHost.h"

#include "browser/ScriptLiteral.h"
#include "browser/SiteRequestFilter.h"
#include "core/TextRules.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

QString processGoneMessage()
{
    return QStringLiteral("Le processus de la page web s'est arrêté de façon inattendue");
}

// Net error -3 (ERR_ABORTED): the load was replaced by another navigation.
constexpr int LoadReplaced = -3;

// The engine's text for the failures users meet, in their language; the others keep
// the engine's name for them.
QString networkFailureReason(int code, const QString &engineText)
{
    switch (code) {
    case -6: return QStringLiteral("fichier introuvable");
    case -7: case -118: return QStringLiteral("le site ne répond pas");
    case -100: case -101: case -324: return QStringLiteral("la connexion a été coupée");
    case -102: return QStringLiteral("connexion refusée");
    case -105: return QStringLiteral("nom du site introuvable");
    case -106: return QStringLiteral("pas de connexion à Internet");
    case -109: return QStringLiteral("site injoignable");
    case -310: return QStringLiteral("le site redirige sans fin");
    case -354: case -355: return QStringLiteral("réponse incomplète, la connexion a été coupée");
    default: return engineText;
    }
}

// What happened and what to do, before the detail: said of what the user can act
// on. A connection broken off after it began gets none, as the fax may have gone.
const QString SiteUnreachableText =
    QStringLiteral("Le site Nubo ne répond pas : vérifiez votre connexion à Internet, puis réessayez.");
const QString CertificateRefusedText = QStringLiteral(
    "La connexion au site Nubo n'est pas sûre : vérifiez que la date et l'heure de l'ordinateur sont justes, "
    "puis réessayez.");
const QString SiteErrorText = QStringLiteral("Le site Nubo a renvoyé une erreur : réessayez plus tard.");

QString advised(const QString &advice, const QString &detail)
{
    return advice.isEmpty() ? detail : QStringLiteral("%1 %2").arg(advice, detail);
}

// Errors that prove the request never left for the site: no connection was made.
bool neverReachedSite(int code)
{
    switch (code) {
    case -102:  // connection refused
    case -104:  // connection failed
    case -105:  // name not resolved
    case -106:  // no connection to the Internet
    case -109:  // address unreachable
    case -118:  // connection timed out (while connecting)
    case -137:  // name resolution failed
        return true;
    default:
        return false;
    }
}

} // namespace

QWebEngineView *BrowserHost::createView(QWidget *parent, ViewKind kind)
{
    auto *view = new QWebEngineView(parent);
    if (kind == ViewKind::OffScreen)
        view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(41, 41);
    return view;
}

BrowserHost::BrowserHost(QWebEngineView *view, QObject *parent) : QObject(parent), m_view(view)
{
    // No storage name: an off-the-record profile, nothing written to disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    auto *filter = new SiteRequestFilter(m_profile);
    m_profile->setUrlRequestInterceptor(filter);
    // Queued: the engine may call the filter on a thread of its own.
    connect(filter, &SiteRequestFilter::requestAllowed, this, [this](bool topLevel, bool post) {
        if (!topLevel)
            ++m_requestsInFlight;
        // Whatever sends data to the site may carry the fax: a form of the top frame,
        // or a site script's own request.
        if (post)
            noteSubmission();
        noteActivity();
    }, Qt::QueuedConnection);
    m_sinceActivity.start();

    m_page = new BrowserPage(m_profile, this);
    connect(m_page, &BrowserPage::frameCompleted, this,
            [this](const QString &address) { post(EventKind::DocumentCompleted, address); });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &BrowserHost::loadingChanged);
    connect(m_page, &BrowserPage::processGone, this,
            [this] { post(EventKind::PageProcessGone, processGoneMessage()); });
    // The upload in progress ends with the page it was meant for.
    connect(m_page, &QWebEnginePage::loadStarted, this, &BrowserHost::cancelUpload);
    connect(m_page, &QWebEnginePage::loadStarted, this, &BrowserHost::loadStarted);
    connect(m_page, &QWebEnginePage::urlChanged, this, &BrowserHost::urlChanged);
    connect(m_page, &BrowserPage::documentPainted, this, &BrowserHost::documentPainted);
    connect(m_page, &BrowserPage::documentChanged, this, &BrowserHost::noteActivity);
    connect(m_page, &BrowserPage::requestsEnded, this, [this](int count) {
        m_requestsInFlight = std::max(0, m_requestsInFlight - count);
        noteActivity();
    });
    connect(m_page, &BrowserPage::formSubmitted, this, &BrowserHost::noteSubmission);
    connect(m_page, &QWebEnginePage::urlChanged, this, &BrowserHost::noteActivity);
    m_view->setPage(m_page);
}

BrowserHost::~BrowserHost()
{
    // The page must go before its profile. The view is its owner's to delete, before this.
    Q_ASSERT(!m_view);
    delete m_page;
    delete m_profile;
}

void BrowserHost::navigate(const QUrl &address)
{
    m_loadFailure.reset();
    // The engine may report the load's start later: until then it counts as under way.
    m_navigationRequested = true;
    m_page->load(address);
}

void BrowserHost::stop()
{
    m_navigationRequested = false;
    m_page->triggerAction(QWebEnginePage::Stop);
}

bool BrowserHost::isLoading() const
{
    return m_navigationRequested || m_page->isLoading();
}

QUrl BrowserHost::url() const
{
    return m_page->url();
}

void BrowserHost::noteActivity()
{
    m_sinceActivity.restart();
    emit activity();
}

void BrowserHost::noteSubmission()
{
    if (!std::exchange(m_submissionStarted, true))
        emit submissionLeft();
}

void BrowserHost::loadingChanged(const QWebEngineLoadingInfo &info)
{
    noteActivity();
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        m_requestsInFlight = 0;  // the documents that counted them are going
    // From its start on, the engine's own state tells whether the load is under way;
    // a load it ended without a start (an address it refused) is over too.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || !m_page->isLoading())
        m_navigationRequested = false;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        m_loadFailure.reset();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        // The top document reported itself complete once parsed (loaded.js); the load's
        // end, after its style sheets and scripts, only says it was served whole.
        post(EventKind::LoadEnded, QString());
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    const QString shown = addressForDisplay(info.url());
    // Known at once to whoever asks; told by loadFailed() once no call is under way.
    const auto failLoad = [this](const QString &message, LoadFailure::Kind kind = LoadFailure::Kind::Broken) {
        m_loadFailure = LoadFailure{kind, message};
        post(EventKind::LoadFailed, message, kind);
    };
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::NoErrorDomain:
        return;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        // An error page of the site is not the page asked for, even at its address.
        failLoad(advised(SiteErrorText,
                         tr("Le site a renvoyé l'erreur HTTP %1 pour la page %2").arg(info.errorCode()).arg(shown)),
                 LoadFailure::Kind::HttpStatus);
        return;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        failLoad(advised(CertificateRefusedText,
                         tr("Certificat du site refusé pour la page %1 : %2")
                             .arg(shown, m_page->certificateProblem().isEmpty() ? info.errorString()
                                                                             : m_page->certificateProblem())),
                 LoadFailure::Kind::NotReached);
        return;
    case QWebEngineLoadingInfo::InternalErrorDomain:
        if (info.errorCode() == LoadReplaced)
            return;
        break;
    default:
        break;
    }
    const bool neverReached = neverReachedSite(info.errorCode());
    failLoad(advised(neverReached ? SiteUnreachableText : QString(),
                     tr("Impossible de charger la page %1 : %2 (erreur %3)")
                         .arg(shown, networkFailureReason(info.errorCode(), info.errorString()))
                         .arg(info.errorCode())),
             neverReached ? LoadFailure::Kind::NotReached : LoadFailure::Kind::Broken);
}

void BrowserHost::post(EventKind kind, const QString &text, LoadFailure::Kind failure)
{
    if (kind == EventKind::DocumentCompleted)
        noteActivity();
    if (m_callDepth > 0 || !m_held.isEmpty()) {
        // Keep the order: held notifications go out first, at the next event processing.
        m_held.append({kind, text, failure});
        if (m_callDepth == 0 && !m_deliveryScheduled) {
            m_deliveryScheduled = true;
            QMetaObject::invokeMethod(this, &BrowserHost::deliverHeld, Qt::QueuedConnection);
        }
        return;
    }
    switch (kind) {
    case EventKind::DocumentCompleted:
        emit documentCompleted(text);
        break;
    case EventKind::LoadFailed:
        emit loadFailed(LoadFailure{failure, text});
        break;
    case EventKind::PageProcessGone:
        emit pageProcessGone(text);
        break;
    case EventKind::LoadEnded:
        emit loadEnded();
        break;
    }
}

void BrowserHost::deliverHeld()
{
    m_deliveryScheduled = false;
    if (m_callDepth > 0)
        return;  // rescheduled when that call ends
    const auto held = std::exchange(m_held, {});
    for (const HeldEvent &event : held)
        post(event.kind, event.text, event.failure);
}

std::optional<QVariant> BrowserHost::evaluate(const QString &source, int limitMs, bool *processGone)
{
    struct Answer {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    ++m_callDepth;
    m_page->runJavaScript(source, QWebEngineScript::ApplicationWorld, [answer](const QVariant &value) {
        answer->done = true;
        answer->value = value;
        if (answer->loop)
            answer->loop->quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    *processGone = false;
    auto gone = connect(m_page, &QWebEnginePage::renderProcessTerminated, &loop, [&] {
        *processGone = true;
        loop.quit();
    });
    if (!answer->done) {
        limit.start(limitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(gone);
    answer->loop = nullptr;
    if (--m_callDepth == 0 && !m_held.isEmpty() && !m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QMetaObject::invokeMethod(this, &BrowserHost::deliverHeld, Qt::QueuedConnection);
    }
    if (!answer->done)
        return std::nullopt;
    return answer->value;
}

PageCall BrowserHost::call(const QString &operation, const QJsonArray &arguments)
{
    const QString source = QStringLiteral("typeof zirired === 'undefined' ? null : zirired.run(%1, %2)")
                               .arg(jsonLiteral(operation),
                                    QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    bool processGone = false;
    const std::optional<QVariant> value = evaluate(source, m_answerLimitMs, &processGone);
    if (!value && processGone)
        return {{}, processGoneMessage()};
    if (!value)
        return {{}, tr("La page web ne répond pas (%1)").arg(operation)};
    const QJsonObject result = QJsonValue::fromVariant(*value).toObject();
    if (result.isEmpty())
        return {{}, tr("La page web n'est pas prête (%1)").arg(operation)};
    if (!result.value(QStringLiteral("ok")).toBool()) {
        const QString code = result.value(QStringLiteral("error")).toString();
        const QString tag = result.value(QStringLiteral("tag")).toString();
        if (code == QLatin1String("noElement"))
            return {{}, tr("%1 : aucun élément à cette position du document").arg(operation)};
        if (code == QLatin1String("notInput"))
            return {{}, tr("%1 : l'élément %2 n'est pas un champ de saisie").arg(operation, tag)};
        if (code == QLatin1String("notFileInput"))
            return {{}, tr("%1 : l'élément n'est pas un champ de fichier").arg(operation)};
        return {{}, tr("%1 : erreur de script dans la page").arg(operation)};
    }
    return {result.value(QStringLiteral("value")), {}};
}

void BrowserHost::expectUpload(int index, const QString &path)
{
    auto answered = std::make_shared<bool>(false);
    m_page->uploadChooser = [this, index, path, answered]() -> std::optional<QStringList> {
        if (*answered)
            return QStringList();  // one answer: a second key press must not reach the user
        emit uploadRequested();
        const bool ours = call(QStringLiteral("chooserIsFor"), QJsonArray{index}).value.toBool();
        if (!ours)
            return std::nullopt;
        *answered = true;
        emit uploadAnswered();
        return QStringList{path};
    };
}

void BrowserHost::cancelUpload()
{
    m_page->uploadChooser = nullptr;
}

std::optional<QString> BrowserHost::startRefusal(bool superUser)
{
    const bool sandboxOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
    if (!superUser || sandboxOff)
        return std::nullopt;
    return QStringLiteral("Le navigateur intégré de Zirired ne fonctionne pas sous le compte root : "
                          "lancez zirired sous votre propre compte (ou, en connaissance de cause, avec "
                          "QTWEBENGINE_DISABLE_SANDBOX=1, qui retire au navigateur sa protection).");
}

void BrowserHost::prepareApplication(bool verbose)
{
    // The engine shares its OpenGL context with the widgets; without this it warns at start-up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (verbose || qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        return;
    // The engine's start-up report is for its own developers.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Chromium writes its log to standard error by itself, in every process it starts.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            previous(type, context, text);
    });
}
