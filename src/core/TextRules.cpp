/*
 * Pure text rules: fax numbers are normalized, tested and spaced for reading; site addresses are
 * checked, extended into a login address and cut down for display; the start arguments are
 * searched for a PDF. checkedSiteAddress holds the one address check, and parseSiteAddress throws
 * its message instead.
 */
#include "core/TextRules.h"

#include "core/Error.h"

#include <QFileInfo>

#include <algorithm>

// Only the ASCII space is removed, so "+33 1 23" gives "+33123" and then "0123"; tabs and other
// blanks stay.
QString normalizeFaxNumber(const QString &text)
{
    // replace() scans left to right and never rescans what it put in.
    return QString(text).remove(QLatin1Char(' ')).replace(QStringLiteral("+33"), QStringLiteral("0"));
}

bool isFaxNumberText(const QString &text)
{
    // Any text without a letter passes, the empty text included.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

QString faxNumberForDisplay(const QString &number)
{
    // Only exactly ten digits are spaced: "0123456789" becomes the pairs 01 23 45 67 89, while
    // nine digits or a leading "+" come back unchanged.
    if (number.size() != 10 || !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        return number;
    QStringList pairs;
    for (int i = 0; i < 10; i += 2)
        pairs.append(number.mid(i, 2));
    return pairs.join(QLatin1Char(' '));
}

bool pageLoadedIn(const QStringList &addresses, const QString &addressPart)
{
    for (const QString &address : addresses) {
        // A plain substring test: an empty addressPart matches any address, and an empty list
        // never matches.
        if (address.contains(addressPart, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QByteArray percentEncodeQueryValue(const QString &value)
{
    // toPercentEncoding leaves exactly the unreserved characters alone.
    return QUrl::toPercentEncoding(value);
}

std::optional<QUrl> checkedSiteAddress(const QString &address, QString *errorString)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lowercased. errorString is written with no null check, so it must
    // point to a string. The quoted address is cut to 200 characters.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        *errorString = QStringLiteral("Adresse du site invalide : « %1 » (attendu : http:// ou https:// suivi du nom du site)")
                           .arg(address.left(200));
        return std::nullopt;
    }
    return url;
}

QUrl parseSiteAddress(const QString &address)
{
    QString errorString;
    if (const std::optional<QUrl> url = checkedSiteAddress(address, &errorString))
        return *url;
    throw Error(errorString);
}

QUrl buildLoginAddress(const QUrl &site, const QString &login, const QString &password)
{
    QUrl url = site;
    // Encoded both ways: a decoded path would lose its escapes of bytes that are no UTF-8.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/login/login.pl"), QUrl::TolerantMode);
    // Both values come out as percent-encoded ASCII, so fromLatin1 loses nothing, and a "&" in a
    // password becomes "%26" instead of starting a new field.
    const QByteArray query = "login=" + percentEncodeQueryValue(login) + "&pass=" + percentEncodeQueryValue(password);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString addressForDisplay(const QUrl &address)
{
    return address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString documentArgument(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return QString();
    const QString &path = arguments.at(1);
    // The extension counts only after the last separator, so "/docs.pdf/scan" has none;
    // backslashes are separators on Windows only.
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    slash = qMax(slash, path.lastIndexOf(QLatin1Char('\\')));
#endif
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > slash ? path.mid(dot) : QString();
    if (extension.toLower() != QLatin1String(".pdf") || !QFileInfo(path).isFile())
        return QString();
    return path;
}
