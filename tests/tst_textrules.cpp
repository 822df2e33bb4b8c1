/*
 * Checks the free functions that shape what the user types and what the form sends. A typed fax
 * number is normalised for sending and laid out for display, and a list of loaded page addresses
 * is searched for a fragment. A site address is validated, then turned into a login address whose
 * query carries the login and password, and shown again without them. Each check is data-driven: a
 * _data slot lists rows, and the slot of the same name fetches one row and compares the function's
 * result with it. A refused site address must throw Error.
 */
#include "core/TextRules.h"
#include "core/Error.h"

#include <QTest>

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    void normaliseFaxNumber_data();
    void normaliseFaxNumber();
    void numberOrName_data();
    void numberOrName();
    void pageLoaded_data();
    void pageLoaded();
    void loginAddress_data();
    void loginAddress();
    void loginAddressKeepsTheSitePath_data();
    void loginAddressKeepsTheSitePath();
    void loginAddressRoundTrip_data();
    void loginAddressRoundTrip();
    void siteAddressRejected_data();
    void siteAddressRejected();
    void addressForDisplayDropsSecrets();
};

// Spaces are removed first; then each "+33" becomes "0", scanning left to right without rescanning
// the replacement. For example, "+3+333" has no "+33" at index 0 but has one at index 2, giving
// "+3" + "0" + "3" = "+303".
void TestTextRules::normaliseFaxNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("international with spaces") << "+33 1 23 45 67 89" << "0123456789";
    QTest::newRow("national with spaces") << "01 23 45 67 89" << "0123456789";
    // The prefix is replaced wherever it stands: "1" + "0" + "2".
    QTest::newRow("plus 33 anywhere") << "1+332" << "102";
    QTest::newRow("every plus 33, none rescanned") << "+33+33" << "00";
    QTest::newRow("left to right, no overlap") << "+3+333" << "+303";
    // The space goes before the scan, so "+3 3123" becomes "+33123" and then "0123".
    QTest::newRow("space splitting the prefix still joins") << "+3 3123" << "0123";
    // Only the plus form is a prefix here; "0033" is kept, just losing its spaces.
    QTest::newRow("double zero prefix left alone") << "0033 1 23" << "0033123";
    QTest::newRow("only spaces becomes empty") << "   " << "";
    // Only the space character is removed; a tab stays.
    QTest::newRow("tabs are not spaces") << "\t01" << "\t01";
}

void TestTextRules::normaliseFaxNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(normalizeFaxNumber(typed), sent);
}

// isFaxNumberText accepts digits mixed with spaces, a plus, dots and dashes, and a single letter
// makes the text a name. faxNumberForDisplay groups ten bare digits in pairs and leaves other text
// as typed, including eleven digits.
void TestTextRules::numberOrName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ten digits") << "0123456789" << true << "01 23 45 67 89";
    QTest::newRow("spaced and international") << "+33 1 23 45 67 89" << true << "+33 1 23 45 67 89";
    QTest::newRow("dots and dashes") << "01.23-45" << true << "01.23-45";
    QTest::newRow("a name") << QString::fromUtf8("Étude Dupont") << false << QString::fromUtf8("Étude Dupont");
    QTest::newRow("one letter among digits") << "01234x6789" << false << "01234x6789";
    QTest::newRow("eleven digits kept as they are") << "01234567890" << true << "01234567890";
}

void TestTextRules::numberOrName()
{
    QFETCH(QString, typed);
    QFETCH(bool, number);
    QFETCH(QString, shown);
    QCOMPARE(isFaxNumberText(typed), number);
    QCOMPARE(faxNumberForDisplay(typed), shown);
}

// pageLoadedIn is true when the fragment occurs, ignoring case, anywhere in any address of the
// list, query included. An empty list is false.
void TestTextRules::pageLoaded_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("loaded");
    const QStringList pages{"http://h/console.pl", "http://h/TEL_FAX.PL?x=1"};
    QTest::newRow("empty list") << QStringList() << "console.pl" << false;
    QTest::newRow("found") << pages << "console.pl" << true;
    QTest::newRow("address case ignored") << pages << "tel_fax.pl" << true;
    QTest::newRow("fragment case ignored") << pages << "CONSOLE.PL" << true;
    // "tel_ulfax.pl" does not contain "tel_fax.pl": the "ul" breaks the match, so a similar name
    // is not taken for the fax page.
    QTest::newRow("quota page is not the fax page")
        << QStringList{"http://h/tel_ulfax.pl"} << "tel_fax.pl" << false;
    QTest::newRow("query counts") << QStringList{"http://h/console.pl?sommaire=telephone"}
                                  << "sommaire=telephone" << true;
}

void TestTextRules::pageLoaded()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, fragment);
    QFETCH(bool, loaded);
    QCOMPARE(pageLoadedIn(addresses, fragment), loaded);
}

// The login path is the site's path with its trailing slashes dropped, followed by
// "/login/login.pl". For example, "/abonne//" becomes "/abonne/login/login.pl". Paths are compared
// fully encoded, so an escape given in the site address must come out unchanged.
void TestTextRules::loginAddressKeepsTheSitePath_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("path");  // of the login address, encoded
    QTest::newRow("no path") << "https://h" << "/login/login.pl";
    QTest::newRow("trailing slashes dropped") << "https://h/abonne//" << "/abonne/login/login.pl";
    QTest::newRow("escaped space") << "https://h/a%20b" << "/a%20b/login/login.pl";
    // "%BB" does not decode as UTF-8, yet it must stay the same escape rather than be replaced or
    // re-escaped.
    QTest::newRow("escaped byte that is no UTF-8") << "https://h/a%BB" << "/a%BB/login/login.pl";
}

void TestTextRules::loginAddressKeepsTheSitePath()
{
    QFETCH(QString, site);
    QFETCH(QString, path);
    QCOMPARE(buildLoginAddress(parseSiteAddress(site), "l", "p").path(QUrl::FullyEncoded), path);
}

// The query is "login=…&pass=…" with each value percent-encoded, so "&", "=", "#", "+" and "%"
// typed by the user stay data and non-ASCII goes as UTF-8 bytes. For example, "a&admin=1" becomes
// "a%26admin%3D1": one pass key and no admin key.
void TestTextRules::loginAddress_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("plain") << "0123456789" << "secret" << QByteArray("login=0123456789&pass=secret");
    QTest::newRow("ampersand cannot add a key") << "0123" << "a&admin=1" << QByteArray("login=0123&pass=a%26admin%3D1");
    QTest::newRow("hash cannot cut the query") << "0123" << "a#b" << QByteArray("login=0123&pass=a%23b");
    QTest::newRow("space") << "0123" << "a b" << QByteArray("login=0123&pass=a%20b");
    // A plus left raw would read as a space where a query is form-decoded, so it goes as %2B.
    QTest::newRow("plus stays a plus") << "0123" << "a+b" << QByteArray("login=0123&pass=a%2Bb");
    // The typed percent is itself escaped, so "%41" arrives as those three characters and not as
    // "A".
    QTest::newRow("typed percent stays literal") << "0123" << "%41" << QByteArray("login=0123&pass=%2541");
    QTest::newRow("accent as UTF-8") << "0123" << "é" << QByteArray("login=0123&pass=%C3%A9");
    QTest::newRow("login encoded too") << "a&b=c" << "x" << QByteArray("login=a%26b%3Dc&pass=x");
}

void TestTextRules::loginAddress()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QByteArray, query);
    const QUrl url = buildLoginAddress(parseSiteAddress("https://abonne.nubo.example"), login, password);
    QCOMPARE(url.toEncoded(), "https://abonne.nubo.example/login/login.pl?" + query);
}

void TestTextRules::loginAddressRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("reserved") << "&#=?/;:@ +%";
    QTest::newRow("accents") << "éèàç°";
    QTest::newRow("percent sequences") << "%41%2B%%";
}

// Splitting the encoded query on "&" must give exactly two pairs, which holds only if every "&" in
// the password was escaped. mid(5) skips "pass=", and one percent-decoding followed by UTF-8 must
// give back the password exactly.
void TestTextRules::loginAddressRoundTrip()
{
    QFETCH(QString, password);
    const QUrl url = buildLoginAddress(parseSiteAddress("http://127.0.0.1:8080"), "0123", password);
    // A site decodes each value once, as it would have decoded a raw one.
    const QByteArray query = url.toEncoded(QUrl::FullyEncoded).split('?').at(1);
    const QList<QByteArray> pairs = query.split('&');
    QCOMPARE(pairs.size(), 2);
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(pairs.at(1).mid(5))), password);
}

// Refused: no scheme, a scheme other than http or https, a query, user info, and an empty address.
void TestTextRules::siteAddressRejected_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no scheme") << "abonne.nubo.example";
    QTest::newRow("ftp") << "ftp://abonne.nubo.example";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("query") << "http://h/?a=1";
    QTest::newRow("user info") << "http://u:p@h";
    QTest::newRow("empty") << "";
}

void TestTextRules::siteAddressRejected()
{
    QFETCH(QString, address);
    // Any other exception type, or none, fails the row.
    QVERIFY_THROWS_EXCEPTION(Error, parseSiteAddress(address));
}

// The shown address keeps scheme, host, port and path and drops the query that carries the login
// and password.
void TestTextRules::addressForDisplayDropsSecrets()
{
    const QUrl url = buildLoginAddress(parseSiteAddress("http://127.0.0.1:81"), "0123", "topsecret");
    const QString shown = addressForDisplay(url);
    QCOMPARE(shown, QStringLiteral("http://127.0.0.1:81/login/login.pl"));
    // Checked on its own as a substring, so the secret is absent from any part of the shown text.
    QVERIFY(!shown.contains("topsecret"));
}

QTEST_GUILESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
