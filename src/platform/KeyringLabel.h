#pragma once
// The name a keyring entry shows in the keyring's own manager. QtKeychain names the
// Secret Service's items after the account and the service ("0123456789@Zirired"),
// which a user does not recognise; on Linux this relabels the items of QtKeychain's
// schema for that service and account. Windows' Credential Manager shows QtKeychain's
// own target name, and there is nothing to do.
#include <QString>

// Waits for the keyring's answers at most timeoutMs each, in an event loop of QtDBus's
// own. False, with nothing changed, when there is no session bus, no such item, or no
// answer in time; the entry keeps its name then and works all the same.
bool setKeyringEntryLabel(const QString &service, const QString &account, const QString &label, int timeoutMs);
