#pragma once
// The subscriber account nubo-sim accepts when it is started without --login and
// --password, and the recipient its tests send to: written once, for every suite
// that means "the simulated site's own account". A suite that needs other values
// (a password with reserved characters, a refused login) keeps its own.
#include <QString>

namespace TestAccount {

inline const QString Login = QStringLiteral("0123456789");
inline const QString Password = QStringLiteral("secret");
// A recipient as typed and as the site records it.
inline const QString Recipient = QStringLiteral("0123456789");

} // namespace TestAccount
