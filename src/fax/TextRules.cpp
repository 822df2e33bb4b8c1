/*
 * Text helpers for the submission: replacing text, normalising numbers, checking versions and site
 * addresses, building the login address. Only ParseSiteAddress throws.
 */
#include "fax/TextRules.h"

#include "platform/Error.h"

#include <algorithm>

QString ReplaceAll(const QString &text, const QString &pattern, const QString &replacement)
{
    // An empty pattern returns the text unchanged; indexOf would otherwise match it at every
    // position and never advance.
    if (pattern.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(pattern, from);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        // The scan resumes past the match, so ReplaceAll("aaa", "aa", "b") gives "ba".
        from = at + pattern.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString NormaliseFaxNumber(const QString &text)
{
    // Only U+0020 is removed, not other whitespace: "+33 6 12" becomes "+33612", then "0612".
    return ReplaceAll(ReplaceAll(text, QStringLiteral(" "), QString()), QStringLiteral("+33"),
                      QStringLiteral("0"));
}

bool PageLoaded(const QStringList &addresses, const QString &fragment)
{
    for (const QString &address : addresses) {
        if (address.contains(fragment, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool IsOldBrowserVersion(const QString &version)
{
    const qsizetype dot = version.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    bool ok = false;
    const int major = version.left(dot).toInt(&ok);
    // "10.2" gives 10, which is not old; "x.1" fails to parse, counts as 0 and is old.
    return (ok ? major : 0) < 8;
}

QByteArray PercentEncodeQueryValue(const QString &value)
{
    // toPercentEncoding leaves exactly the unreserved characters alone.
    return QUrl::toPercentEncoding(value);
}

QUrl ParseSiteAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The address is trimmed before the check, and the message quotes at most 200 of its
    // characters.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        throw Error(QStringLiteral("Adresse du site invalide : « %1 » (attendu : http:// ou https:// suivi du nom du site)")
                        .arg(address.left(200)));
    return url;
}

QUrl BuildLoginAddress(const QUrl &site, const QString &login, const QString &password)
{
    QUrl url = site;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/login/login.pl"));
    const QByteArray query = "login=" + PercentEncodeQueryValue(login) + "&pass=" + PercentEncodeQueryValue(password);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString AddressForDisplay(const QUrl &address)
{
    return address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

bool HasControlCharacter(const QString &text)
{
    // Checks UTF-16 code units; C1 controls (0x80 to 0x9F) are not counted.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
