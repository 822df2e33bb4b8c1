#pragma once
// Where the subscriber's password is kept, for the window and `zirired --send`: in
// the desktop's keyring wherever one answers, the settings file then holding no
// Password line; else in the file, scrambled, as always. A password found in the
// file where a keyring answers moves into it at the first start, the line leaving
// the file.
#include "core/Settings.h"
#include "keyring/PasswordStore.h"

#include <QString>

// Said once, where the password went: the window's log, or standard error.
namespace PasswordPlaceText {
inline const QString MovedToKeyring =
    QStringLiteral("Le mot de passe est désormais conservé dans le trousseau du bureau.");
inline const QString StaysInFile =
    QStringLiteral("Pas de trousseau : le mot de passe reste dans le fichier de réglages.");
// The keyring's wait ended by its bound, in seconds.
inline QString keyringSilent(int seconds)
{
    return QStringLiteral("Le trousseau du bureau n'a pas répondu en %1 s : "
                          "le mot de passe du fichier de réglages sert à cet envoi.").arg(seconds);
}
} // namespace PasswordPlaceText

class PasswordKeeper {
public:
    explicit PasswordKeeper(QString settingsFile, PasswordStore store = PasswordStore());

    struct Loaded {
        ConnectionSettings settings;  // the password from the keyring or the file
        bool movedToKeyring = false;  // from the file, just now
        bool keptInFile = false;      // the file holds it, and no keyring answered
    };
    // The settings of the file, the password from the keyring when the file holds
    // none. One in the file goes into the keyring if one answers, and leaves the
    // file (which a failed rewrite leaves as it was). Never throws.
    Loaded load();

    struct Saved {
        bool madePrivate = false;  // as writeConnectionSettings() says
    };
    // Saves the fields: the password into the keyring when one answers (if it is not
    // there already), the others into the file; else the four into the file. An
    // empty password removes the login's entry. Throws Error as
    // writeConnectionSettings(), the keyring's entry then written already.
    Saved save(const ConnectionSettings &settings);

    // The password a send uses when none is given: the keyring's entry for login,
    // else the file's (moved into the keyring, as load() does, when the keyring
    // answers and login is the file's own). Never throws.
    struct ForSend {
        QString password;
        PasswordStore::Answer keyring = PasswordStore::Answer::NoKeyring;
        bool movedToKeyring = false;
    };
    ForSend passwordForSend(const QString &login);

    // Whether the keyring answered the last time it was asked.
    bool keyringAnswers() const { return m_keyring == Keyring::Answers; }
    const PasswordStore &store() const { return m_store; }

private:
    enum class Keyring { Unknown, Answers, Silent };
    // Moves the file's password of settings.login into the keyring: true when it is
    // there and no longer in the file.
    bool moveToKeyring(const ConnectionSettings &settings);
    void noteAnswer(PasswordStore::Answer answer);

    QString m_settingsFile;
    PasswordStore m_store;
    Keyring m_keyring = Keyring::Unknown;
    // What the keyring holds, as far as this run knows: nothing is written twice.
    QString m_keptLogin;
    QString m_keptPassword;
};
