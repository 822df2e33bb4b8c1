#pragma once
// Text rules of the program: pure functions, no engine, no widgets.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// "+33 1 23 45 67 89" -> "0123456789": spaces removed, then every "+33" becomes "0".
QString normalizeFaxNumber(const QString &text);

// Whether a recipient as typed is a fax number rather than a name of the address
// book: it holds no letter.
bool isFaxNumberText(const QString &text);

// A number for reading: "0123456789" -> "01 23 45 67 89". Other than ten digits
// it comes back as it is.
QString faxNumberForDisplay(const QString &number);

// True when one of the addresses holds addressPart, ignoring case.
bool pageLoadedIn(const QStringList &addresses, const QString &addressPart);

// Percent-encodes the UTF-8 bytes of a query value: everything but A-Z a-z 0-9 - . _ ~.
QByteArray percentEncodeQueryValue(const QString &value);

// The site address (scheme and host, optionally port) checked: http or https with a host.
// Nothing otherwise, with why in errorString.
std::optional<QUrl> checkedSiteAddress(const QString &address, QString *errorString);
// The same, throwing Error for an address refused.
QUrl parseSiteAddress(const QString &address);

// <site>/login/login.pl?login=<login>&pass=<password>, both values percent-encoded.
QUrl buildLoginAddress(const QUrl &site, const QString &login, const QString &password);

// What may be shown of an address: no user info, no query, no fragment (after #).
QString addressForDisplay(const QUrl &address);

// True when the text holds a C0 control character or DEL (a line break, a tab...).
bool hasControlCharacter(const QString &text);

// The document the program is started with (arguments[0] being the program): the
// first argument when it names an existing file with the extension ".pdf" in any
// case, else an empty string. Further arguments are not looked at.
QString documentArgument(const QStringList &arguments);
