#pragma once
// The desktop's keyring, through QtKeychain: the Secret Service on Linux (GNOME's
// keyring, KDE's wallet...), the Credential Manager on Windows. One entry per
// login, of the service "Zirired", holding the password and nothing else.
// Every call waits for the keyring's answer in an event loop of its own, bounded:
// a keyring that never answers (a bus nobody serves, an unlock dialog left open)
// costs at most the bound, and the caller goes on with the settings file.
#include <QString>

class PasswordStore {
public:
    static constexpr int DefaultWaitMs = 3000;

    // What ended the wait.
    enum class Answer {
        Done,       // the keyring answered: read (the password found), written, removed
        NoEntry,    // it answered that it holds no entry for the login, or one that is
                    // no password (empty, or not UTF-8): treated as none
        NoKeyring,  // none answered: no session bus, no keyring service, access refused
        TimedOut,   // no answer within the bound
    };

    struct Result {
        Answer answer = Answer::NoKeyring;
        QString password;     // read: the password, when Done
        QString errorString;  // the keyring's own words when it failed; never a secret
    };

    explicit PasswordStore(int waitMs = DefaultWaitMs) : m_waitMs(waitMs) {}

    Result read(const QString &login) const;
    Result write(const QString &login, const QString &password) const;
    Result remove(const QString &login) const;

    int waitMs() const { return m_waitMs; }
    static QString serviceName() { return QStringLiteral("Zirired"); }
    // The entry's name in the keyring's own manager: « Zirired — Nubo 0123456789 ».
    static QString entryLabel(const QString &login);

    // Whether an entry's bytes are a password: not empty, and UTF-8 throughout.
    static bool isUsablePassword(const QByteArray &bytes);

private:
    int m_waitMs;
};
