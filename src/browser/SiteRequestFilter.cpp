#include "browser/SiteRequestFilter.h"

#include <QHostAddress>

QString SiteRequestFilter::siteOf(const QUrl &address)
{
    const QString host = address.host().toLower();
    if (QHostAddress(host).protocol() != QAbstractSocket::UnknownNetworkLayerProtocol)
        return host;
    // Two labels: the provider's sites sit under a national or generic top-level
    // domain (.fr, .com), with no public suffix of two labels to tell apart.
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.size() <= 2 ? host : labels.mid(labels.size() - 2).join(QLatin1Char('.'));
}

bool SiteRequestFilter::allows(const QUrl &request, const QUrl &firstParty,
                               QWebEngineUrlRequestInfo::ResourceType type)
{
    using Type = QWebEngineUrlRequestInfo;
    switch (type) {
    case Type::ResourceTypeMainFrame:
        return true;  // where the site sends the browser, redirects to other hosts included
    case Type::ResourceTypeImage:
    case Type::ResourceTypeFontResource:
    case Type::ResourceTypeMedia:
    case Type::ResourceTypeFavicon:
    case Type::ResourceTypePing:
    case Type::ResourceTypePrefetch:
    case Type::ResourceTypeCspReport:
    case Type::ResourceTypePluginResource:
    case Type::ResourceTypeObject:
        return false;  // nothing the procedure reads
    default:
        break;
    }
    // A page's own style sheets, scripts, frames and requests, from its own site; data:
    // and blob: addresses never leave the engine.
    if (request.scheme() == QLatin1String("data") || request.scheme() == QLatin1String("blob"))
        return true;
    return !firstParty.isEmpty() && siteOf(request) == siteOf(firstParty);
}

void SiteRequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(info.requestUrl(), info.firstPartyUrl(), info.resourceType())) {
        info.block(true);
        return;
    }
    emit requestAllowed(info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame,
                        info.requestMethod() == "POST");
}
