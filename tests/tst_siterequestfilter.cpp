// Which requests the hidden browser lets through: the site's own documents, style
// sheets and scripts; never an image, a font, a video, nor anything of another site.
#include "browser/SiteRequestFilter.h"

#include <QTest>

using Type = QWebEngineUrlRequestInfo::ResourceType;
// Declaring the enum as a metatype lets it serve as a column type for QTest::addColumn and be read
// back by QFETCH.
Q_DECLARE_METATYPE(QWebEngineUrlRequestInfo::ResourceType)

class TestSiteRequestFilter : public QObject {
    Q_OBJECT
private slots:
    void allows_data();
    void allows();
    void siteOf_data();
    void siteOf();
};

// Each row gives the requested address, the address of the page that asked for it, the resource
// type and the expected verdict. Together the rows show that both the resource type and whether
// the request shares the page's site decide the answer. A top-level page and an inline data
// address are let through apart from that.
void TestSiteRequestFilter::allows_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("page");
    QTest::addColumn<Type>("type");
    QTest::addColumn<bool>("allowed");
    const QString page = QStringLiteral("https://abonne.nubo.fr/console.pl");
    QTest::newRow("the site's own style sheet") << "https://abonne.nubo.fr/static/a.css" << page
                                                << Type::ResourceTypeStylesheet << true;
    // The host differs from the page's host, but siteOf reduces both to the same site, as the
    // "host under the site" row below shows, so the script passes.
    QTest::newRow("a script of the site's other host") << "https://static.nubo.fr/site.js" << page
                                                       << Type::ResourceTypeScript << true;
    QTest::newRow("the site's own request from a script") << "https://abonne.nubo.fr/api" << page
                                                          << Type::ResourceTypeXhr << true;
    QTest::newRow("a frame of the site") << "https://abonne.nubo.fr/bandeau.pl" << page
                                         << Type::ResourceTypeSubFrame << true;
    // Refused on its type alone: the host is the page's own.
    QTest::newRow("the site's own image") << "https://abonne.nubo.fr/logo.png" << page
                                          << Type::ResourceTypeImage << false;
    QTest::newRow("the site's own font") << "https://abonne.nubo.fr/f.woff2" << page
                                         << Type::ResourceTypeFontResource << false;
    QTest::newRow("a video") << "https://abonne.nubo.fr/pub.mp4" << page << Type::ResourceTypeMedia << false;
    QTest::newRow("a statistics script of another site") << "https://stats.example.com/s.js" << page
                                                         << Type::ResourceTypeScript << false;
    QTest::newRow("an advertising frame") << "https://ads.example.net/f.html" << page
                                          << Type::ResourceTypeSubFrame << false;
    // A ping is refused even on the page's own host.
    QTest::newRow("a beacon") << "https://abonne.nubo.fr/ping" << page << Type::ResourceTypePing << false;
    // Where the site sends the browser is the site's choice, redirects included.
    QTest::newRow("a top-level page of another host") << "https://auth.example.org/login" << page
                                                       << Type::ResourceTypeMainFrame << true;
    // A data address has no host, yet an inline style sheet is let through.
    QTest::newRow("an inline address") << "data:text/css,a{}" << page << Type::ResourceTypeStylesheet << true;
    // The simulated site is 127.0.0.1: "localhost" on another port is another site.
    QTest::newRow("an address by name beside one by number")
        << "http://localhost:9/stats.js" << "http://127.0.0.1:8080/console.pl" << Type::ResourceTypeScript << false;
    QTest::newRow("the same address on another port")
        << "http://127.0.0.1:9/a.css" << "http://127.0.0.1:8080/console.pl" << Type::ResourceTypeStylesheet << true;
    // With no page address yet, nothing passes, even a style sheet that would pass once a page is
    // there.
    QTest::newRow("no page yet") << "https://abonne.nubo.fr/a.css" << QString() << Type::ResourceTypeStylesheet
                                 << false;
}

// The row's strings become QUrl values on the spot, so a row also tests how QUrl parses what it
// holds.
void TestSiteRequestFilter::allows()
{
    QFETCH(QString, request);
    QFETCH(QString, page);
    QFETCH(Type, type);
    QFETCH(bool, allowed);
    QCOMPARE(SiteRequestFilter::allows(QUrl(request), QUrl(page), type), allowed);
}

// siteOf keeps a host name's last two labels and lower-cases them. It keeps an IP address whole,
// with the port dropped, and keeps a single label as it is.
void TestSiteRequestFilter::siteOf_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("site");
    QTest::newRow("host under the site") << "https://abonne.nubo.fr/x" << "nubo.fr";
    QTest::newRow("the site itself") << "https://nubo.fr/" << "nubo.fr";
    QTest::newRow("case ignored") << "https://Abonne.NUBO.fr/" << "nubo.fr";
    QTest::newRow("IPv4 address whole") << "http://127.0.0.1:80/" << "127.0.0.1";
    // QUrl::host returns an IPv6 address without its brackets, so the expected site is "::1".
    QTest::newRow("IPv6 address whole") << "http://[::1]:80/" << "::1";
    QTest::newRow("single label") << "http://localhost/" << "localhost";
}

void TestSiteRequestFilter::siteOf()
{
    QFETCH(QString, address);
    QFETCH(QString, site);
    QCOMPARE(SiteRequestFilter::siteOf(QUrl(address)), site);
}

QTEST_MAIN(TestSiteRequestFilter)
#include "tst_siterequestfilter.moc"
