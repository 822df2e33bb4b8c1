/*
 * Builds the page object that the hidden browser drives. At construction it loads three helper
 * scripts from compiled-in resources, writes a separate random token into each, and installs them
 * in the application world; it also turns off plugins, icon and image loading, DNS prefetch,
 * windows opened by scripts, and local access to remote URLs. The scripts report back through
 * console messages, which javaScriptConsoleMessage sorts by token into signals. Certificate errors
 * are rejected, and their reason is kept until the next load starts. When a render process ends,
 * the scripts are installed again. File-chooser requests go first to uploadChooser, then to the
 * test hook, and reach the engine's dialog only on an interactive page.
 */
#include "browser/BrowserPage.h"

#include "browser/ScriptLiteral.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebEngineCertificateError>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

// The scripts live in a static library: their resources must be registered by hand.
static void initScriptResources()
{
    // This is kept outside the anonymous namespace below because Qt documents Q_INIT_RESOURCE as
    // unusable inside a namespace.
    Q_INIT_RESOURCE(scripts);
}

namespace {

// Reads a script under the ":/zirired/" resource prefix as UTF-8. If the resource is missing,
// qFatal aborts the program, so a page never runs without its scripts.
QString resourceText(const QString &name)
{
    QFile file(QStringLiteral(":/zirired/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing built-in script %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// Four 32-bit words from the system generator make 16 bytes, which hex-encode to 32 characters.
// Each page draws three such tokens, one per kind of report.
QByteArray randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

// ApplicationWorld keeps the script's globals apart from the page's own scripts, so page code
// cannot read the tokens written into the source.
QWebEngineScript makeScript(const QString &name, const QString &source,
                            QWebEngineScript::InjectionPoint at, bool subFrames)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(at);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(subFrames);
    return script;
}

// Gives the user a French reason for the refusal. Error types other than the four listed fall back
// to the engine's own description.
QString certificateProblemText(const QWebEngineCertificateError &error)
{
    switch (error.type()) {
    case QWebEngineCertificateError::CertificateAuthorityInvalid:
        return QStringLiteral("il n'est pas délivré par une autorité reconnue");
    case QWebEngineCertificateError::CertificateDateInvalid:
        return QStringLiteral("il est expiré ou pas encore valide");
    case QWebEngineCertificateError::CertificateCommonNameInvalid:
        return QStringLiteral("il est établi pour un autre site");
    case QWebEngineCertificateError::CertificateRevoked:
        return QStringLiteral("il a été révoqué");
    default:
        return error.description();
    }
}

} // namespace

// This hook is shared by every page. chooseFiles asks it only when no uploadChooser is set and the
// page is interactive.
DialogHook<QStringList> BrowserPage::fileDialogHook;

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_token(QString::fromLatin1(randomToken())),
      m_paintToken(QString::fromLatin1(randomToken())), m_activityToken(QString::fromLatin1(randomToken()))
{
    initScriptResources();
    // Every document, top and frames, reports itself parsed with a per-page secret
    // that page scripts cannot see, so they cannot fake a completed document.
    QString loaded = resourceText(QStringLiteral("loaded.js"));
    // jsonLiteral quotes the token, so the placeholder becomes a JavaScript string literal rather
    // than bare text.
    loaded.replace(QStringLiteral("ZIRIRED_TOKEN"), jsonLiteral(m_token));
    QString bridge = resourceText(QStringLiteral("bridge.js"));
    bridge.replace(QStringLiteral("ZIRIRED_PAINT_TOKEN"), jsonLiteral(m_paintToken));
    QString activity = resourceText(QStringLiteral("activity.js"));
    activity.replace(QStringLiteral("ZIRIRED_ACTIVITY_TOKEN"), jsonLiteral(m_activityToken));
    // loaded runs at DocumentReady in every frame. activity runs at DocumentCreation in every
    // frame. bridge runs at DocumentCreation in the main frame only.
    m_scripts = {makeScript(QStringLiteral("zirired-loaded"), loaded, QWebEngineScript::DocumentReady, true),
                 makeScript(QStringLiteral("zirired-activity"), activity, QWebEngineScript::DocumentCreation, true),
                 makeScript(QStringLiteral("zirired-bridge"), bridge, QWebEngineScript::DocumentCreation, false)};
    // This must follow the filling of m_scripts, because installScripts inserts exactly what that
    // list holds.
    installScripts();

    QWebEngineSettings *pageSettings = settings();
    pageSettings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    pageSettings->setAttribute(QWebEngineSettings::AutoLoadImages, false);  // the procedure reads none
    pageSettings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    pageSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    // Clearing at each loadStarted keeps certificateProblem() about the current load only.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_certificateProblem.clear(); });
    connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
        // Never accepted on our own: the load fails and says why.
        m_certificateProblem = certificateProblemText(error);
        error.rejectCertificate();
    });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) {
                // The page process that replaces it would start without our scripts.
                installScripts();
                // A normal exit reinstalls the scripts without a signal. Any other status emits
                // processGone as well.
                if (status != NormalTerminationStatus)
                    emit processGone();
            });
}

// For each script, every entry already carrying its name is removed before the insert. Calling
// this again, as after a render process ends, therefore leaves one copy of each script instead of
// duplicates.
void BrowserPage::installScripts()
{
    QWebEngineScriptCollection &collection = scripts();
    for (const QWebEngineScript &script : std::as_const(m_scripts)) {
        for (const QWebEngineScript &old : collection.find(script.name()))
            collection.remove(old);
        collection.insert(script);
    }
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                     const QStringList &acceptedMimeTypes)
{
    if (uploadChooser) {
        const auto chooser = uploadChooser;  // a navigation may clear it meanwhile
        // A chooser that answers nullopt yields an empty list, which refuses the request.
        return chooser().value_or(QStringList());
    }
    // On a non-interactive page without an uploadChooser, the request is refused with an empty
    // list and no dialog opens.
    if (!m_interactive)
        return {};
    // The hook is asked with an empty string. Only when it holds an answer does that list replace
    // the engine's dialog.
    if (const auto answer = fileDialogHook.answer(QString()))
        return *answer;
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                           int, const QString &)
{
    // Page messages are not logged: they may quote addresses holding credentials.
    if (message.startsWith(m_token)) {
        // The text after the token is passed on as the frame's address. Messages that match none
        // of the three tokens are dropped.
        emit frameCompleted(message.mid(m_token.size()));
    } else if (message == m_paintToken) {
        emit documentPainted();
    } else if (message.startsWith(m_activityToken)) {
        // The text after the activity token decides the signal. For example, "ended 3" gives
        // requestsEnded(3), since mid(6) skips "ended ", and any other text gives documentChanged.
        const QStringView what = QStringView(message).mid(m_activityToken.size());
        if (what.startsWith(u"ended "))
            emit requestsEnded(what.mid(6).toInt());
        else
            emit documentChanged();
    }
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The form's submission leaves now: from here on the site may get the fax.
    if (isMainFrame && type == NavigationTypeFormSubmitted)
        emit formSubmitted();
    // The request is always handed on to the base class, so the submission itself goes ahead.
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    // Returning nullptr means the engine opens no page for the request.
    return nullptr;  // no pop-ups or new windows from the site
}
