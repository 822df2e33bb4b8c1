// The text rules on any input: the login address for any login and password keeps
// the site and its path and carries exactly the two values, which decode back as
// typed; the fax number agrees with a plain left-to-right scan;
// the site address check never accepts anything but http or https with a host.
//
// Input: site address NUL login NUL password NUL fax number.
#include "FuzzInput.h"

#include "core/TextRules.h"
#include "core/Error.h"

#include <QUrl>

#include <optional>
#include <string>

namespace {

// Left to right, a replacement never looked at again.
std::u16string ReplaceReference(const std::u16string &text, const std::u16string &pattern,
                                const std::u16string &replacement)
{
    // An empty pattern is returned unchanged, because comparing it matches at every position
    // without moving i, and the loop would never end.
    if (pattern.empty())
        return text;
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        // compare clamps the length to what is left of the text, so a tail shorter than the
        // pattern compares unequal. For "+3" against "+33", the two characters are copied as they
        // are.
        if (text.compare(i, pattern.size(), pattern) == 0) {
            out += replacement;
            // Jumping past the match keeps the replacement from ever being scanned again, and
            // overlapping matches count once. "+33+33" gives "00", and "+333" gives "03".
            i += pattern.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The reference for normalizeFaxNumber: spaces go first, so a split prefix still matches. "+33 1
// 23" becomes "+33123", then "0123".
std::u16string NormaliseReference(const std::u16string &typed)
{
    std::u16string joined;
    for (const char16_t c : typed) {
        // Only U+0020 is dropped. Tabs and other blanks stay.
        if (c != u' ')
            joined += c;
    }
    return ReplaceReference(joined, u"+33", u"0");
}

std::u16string U16(const QString &text)
{
    return text.toStdU16String();
}

bool IsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

// Lower-case digits are refused, so "%2f" fails the check where "%2F" passes.
bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Only unreserved characters and %XX in upper case, and "=" "&" where allowed.
bool OnlyEncoded(const QByteArray &text, const QByteArray &allowed = QByteArray())
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '%') {
            // A "%" needs two characters after it. For "%4" (size 2, i 0), 0 + 2 >= 2 rejects it,
            // while "%41" passes.
            if (i + 2 >= text.size() || !IsUpperHex(text.at(i + 1)) || !IsUpperHex(text.at(i + 2)))
                return false;
            // Skips the two hex digits so the loop resumes after the escape.
            i += 2;
        } else if (!IsUnreserved(c) && !allowed.contains(c)) {
            return false;
        }
    }
    return true;
}

void CheckEncoding(const QString &value)
{
    const QByteArray encoded = percentEncodeQueryValue(value);
    FUZZ_CHECK(OnlyEncoded(encoded), "a query value is unreserved characters and %XX only");
    // Comparing bytes rather than QStrings checks that the encoding kept every UTF-8 byte of the
    // value.
    FUZZ_CHECK(QByteArray::fromPercentEncoding(encoded) == value.toUtf8(),
               "a query value decodes to the UTF-8 of what was typed");
}

void CheckLoginAddress(const QUrl &site, const QString &login, const QString &password, const QString &shownSite)
{
    const QUrl url = buildLoginAddress(site, login, password);
    FUZZ_CHECK(url.isValid(), "the login address is valid");
    // port() is -1 when there is none, so a site without a port only passes if the login address
    // has none either.
    FUZZ_CHECK(url.scheme() == site.scheme() && url.host() == site.host() && url.port() == site.port(),
               "the login address keeps the site's scheme, host and port");
    FUZZ_CHECK(url.userInfo().isEmpty() && !url.hasFragment(), "the login address has no user and no fragment");
    QString sitePath = site.path(QUrl::FullyEncoded);
    // Trailing slashes are dropped, so "/a//" leads to "/a/login/login.pl" and an empty path to
    // "/login/login.pl".
    while (sitePath.endsWith(QLatin1Char('/')))
        sitePath.chop(1);
    FUZZ_CHECK(url.path(QUrl::FullyEncoded) == sitePath + QStringLiteral("/login/login.pl"),
               "the login address's path is the site's, then /login/login.pl");

    // What a site sees: one query after the one "?", two keys in order, each value
    // decoded once.
    const QByteArray encoded = url.toEncoded();
    FUZZ_CHECK(encoded.count('?') == 1 && !encoded.contains('#'), "the address has one query and no fragment");
    const QByteArray query = encoded.mid(encoded.indexOf('?') + 1);
    FUZZ_CHECK(query == url.query(QUrl::FullyEncoded).toLatin1(), "the query is the address's tail");
    FUZZ_CHECK(OnlyEncoded(query, "=&"), "the query is encoded");
    const QList<QByteArray> pairs = query.split('&');
    // Splitting on "&" gives exactly two pairs only if neither value holds a raw "&". An encoded
    // one, "%26", does not split.
    FUZZ_CHECK(pairs.size() == 2, "exactly two query keys");
    FUZZ_CHECK(pairs.at(0).startsWith("login=") && pairs.at(1).startsWith("pass="),
               "the keys are login then pass");
    // mid(6) skips "login=" and, below, mid(5) skips "pass=", so only the value is decoded.
    FUZZ_CHECK(QString::fromUtf8(QByteArray::fromPercentEncoding(pairs.at(0).mid(6))) == login,
               "the login decodes back as typed");
    FUZZ_CHECK(QString::fromUtf8(QByteArray::fromPercentEncoding(pairs.at(1).mid(5))) == password,
               "the password decodes back as typed");

    // StrictMode makes the re-read fail on any text QUrl would only accept leniently.
    const QUrl again = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    FUZZ_CHECK(again.isValid() && again == url, "the address reads back from its text as the same address");

    const QString shown = addressForDisplay(url);
    FUZZ_CHECK(!QUrl(shown).hasQuery(), "the address shown has no query");
    // The shown text is checked against the site only for the fixed addresses, whose text is
    // known. For a parsed site the caller passes an empty string.
    if (!shownSite.isEmpty())
        FUZZ_CHECK(shown == shownSite + QStringLiteral("/login/login.pl"), "the address shown is the site and the path");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Four fields in the input's order: site, login, password, fax number.
    const QList<QByteArray> fields = SplitFields(data, size, 4);
    const QString siteText = QString::fromUtf8(fields.at(0));
    const QString login = QString::fromUtf8(fields.at(1));
    const QString password = QString::fromUtf8(fields.at(2));
    const QString number = QString::fromUtf8(fields.at(3));

    FUZZ_CHECK(U16(normalizeFaxNumber(number)) == NormaliseReference(U16(number)),
               "the fax number: spaces removed, then each +33 becomes 0, left to right");

    CheckEncoding(login);
    CheckEncoding(password);

    std::optional<QUrl> site;
    // A rejected site address throws Error and is skipped. Only Error is caught, so any other
    // exception still reaches the fuzzer.
    try {
        site = parseSiteAddress(siteText);
    } catch (const Error &) {
    }
    if (site) {
        FUZZ_CHECK(site->isValid(), "an accepted site address is valid");
        FUZZ_CHECK(site->scheme() == QLatin1String("http") || site->scheme() == QLatin1String("https"),
                   "an accepted site address is http or https");
        FUZZ_CHECK(!site->host().isEmpty(), "an accepted site address has a host");
        FUZZ_CHECK(site->userInfo().isEmpty() && !site->hasQuery() && !site->hasFragment(),
                   "an accepted site address has no user, query or fragment");
        CheckLoginAddress(*site, login, password, QString());
    }
    // These run outside the try, so both must parse. Together they cover https without a port, and
    // http with an IP host and an explicit port.
    for (const QString &fixed : {QStringLiteral("https://abonne.nubo.example"),
                                 QStringLiteral("http://127.0.0.1:8080")})
        CheckLoginAddress(parseSiteAddress(fixed), login, password, fixed);
    return 0;
}
