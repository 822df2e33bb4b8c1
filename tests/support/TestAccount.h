#pragma once
// The subscriber account nubo-sim accepts when it is started without --login and
// --password, and the recipient its tests send to: written once, for every suite
// that means "the simulated site's own account". A suite that needs other values
// (a password with reserved characters, a refused login) keeps its own.
#include <QString>
#include <QStringList>

namespace TestAccount {

inline const QString Login = QStringLiteral("0123456789");
inline const QString Password = QStringLiteral("secret");
// A recipient as typed and as the site records it.
inline const QString Recipient = QStringLiteral("0123456789");

} // namespace TestAccount

// The account a site is started with when its own must not do: a run that let the
// site's default password through, instead of the one stored or given, would fail.
namespace SecondAccount {

inline const QString Login = TestAccount::Login;
inline const QString Password = QStringLiteral("Zq9-secret");

// The options that make nubo-sim take this account instead of its own.
inline QStringList siteOptions()
{
    return {QStringLiteral("--login"), Login, QStringLiteral("--password"), Password};
}

} // namespace SecondAccount
