#pragma once
// Text rules of the fax submission: pure functions, no engine, no widgets.
#include <QString>
#include <QStringList>
#include <QUrl>

// Every occurrence replaced, left to right; a replacement is never rescanned.
QString ReplaceAll(const QString &text, const QString &pattern, const QString &replacement);

// "+33 1 23 45 67 89" -> "0123456789": spaces removed, then every "+33" becomes "0".
QString NormaliseFaxNumber(const QString &text);

// True when one of the addresses holds the fragment, ignoring case.
bool PageLoaded(const QStringList &addresses, const QString &fragment);

// True when the major version (before the first ".") is below 8, unreadable, or has no ".".
bool IsOldBrowserVersion(const QString &version);

// Percent-encodes the UTF-8 bytes of a query value: everything but A-Z a-z 0-9 - . _ ~.
QByteArray PercentEncodeQueryValue(const QString &value);

// The site address (scheme and host, optionally port) checked: http or https with a host.
// Throws Error otherwise.
QUrl ParseSiteAddress(const QString &address);

// <site>/login/login.pl?login=<login>&pass=<password>, both values percent-encoded.
QUrl BuildLoginAddress(const QUrl &site, const QString &login, const QString &password);

// What may be shown of an address: no user info, no query, no fragment.
QString AddressForDisplay(const QUrl &address);

// True when the text holds a C0 control character or DEL (a line break, a tab...).
bool HasControlCharacter(const QString &text);
