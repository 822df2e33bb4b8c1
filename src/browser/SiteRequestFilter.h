#pragma once
// Which requests the hidden browser lets through. The procedure reads a page's
// document and acts on its form: it never looks at an image, a font or a video,
// and a request to another site (statistics, advertising) must never hold a wait
// when that site hangs. So top-level pages go wherever the site sends the browser,
// and besides them only the site's own style sheets, scripts, frames and requests;
// everything else is refused before it leaves. What goes is reported: the page's
// requests on their way are counted, and a form's POST is seen leaving.
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

class SiteRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

signals:
    // A request let through: a page's own resource or request, or (topLevel) a
    // document of the top frame; post says whether it sends data (a POST).
    void requestAllowed(bool topLevel, bool post);

public:

    // Whether a sub-resource of a page at firstParty, of the given type, may be fetched.
    static bool allows(const QUrl &request, const QUrl &firstParty,
                       QWebEngineUrlRequestInfo::ResourceType type);
    // The site an address belongs to: its IP address, or the last two labels of its
    // host name ("abonne.nubo.fr" and "static.nubo.fr" are both "nubo.fr").
    static QString siteOf(const QUrl &address);
};
