/*
 * Keeps the subscriber's password in the desktop keyring when one answers, else in the settings
 * file, and remembers for the run what the keyring holds so that nothing is written twice. load()
 * reads the file, then either moves a password found there into the keyring or fills an empty one
 * from the keyring's entry. save() writes or removes the keyring's entry before rewriting the
 * file, with or without its Password line. Every keyring call goes through noteAnswer(), whose
 * state decides where later saves put the password.
 */
#include "keyring/PasswordKeeper.h"

#include "core/Error.h"

#include <utility>

PasswordKeeper::PasswordKeeper(QString settingsFile, PasswordStore store)
    : m_settingsFile(std::move(settingsFile)), m_store(store)
{
}

void PasswordKeeper::noteAnswer(PasswordStore::Answer answer)
{
    // NoEntry counts as an answer because the keyring replied and only lacks the entry; NoKeyring
    // and TimedOut make it Silent.
    const bool answered = answer == PasswordStore::Answer::Done || answer == PasswordStore::Answer::NoEntry;
    m_keyring = answered ? Keyring::Answers : Keyring::Silent;
}

bool PasswordKeeper::moveToKeyring(const ConnectionSettings &settings)
{
    const PasswordStore::Result written = m_store.write(settings.login, settings.password);
    noteAnswer(written.answer);
    if (written.answer != PasswordStore::Answer::Done)
        return false;
    // Noted before the rewrite: the keyring holds the password even if the file keeps its copy, so
    // a later save of the same password writes nothing.
    m_keptLogin = settings.login;
    m_keptPassword = settings.password;
    try {
        writeConnectionSettings(m_settingsFile, settings, PasswordPlace::Elsewhere);
    } catch (const Error &) {
        return false;  // in both places until a save succeeds
    }
    return true;
}

PasswordKeeper::Loaded PasswordKeeper::load()
{
    Loaded loaded;
    loaded.settings = readConnectionSettings(m_settingsFile);
    ConnectionSettings &settings = loaded.settings;
    // The entry is the login's: without one, nothing to look up or file under.
    if (settings.login.isEmpty())
        return loaded;
    if (!settings.password.isEmpty()) {
        loaded.movedToKeyring = moveToKeyring(settings);
        // True only when the keyring gave no answer; an entry written but a failed file rewrite
        // leaves both flags false.
        loaded.keptInFile = m_keyring == Keyring::Silent;
        return loaded;
    }
    const PasswordStore::Result read = m_store.read(settings.login);
    noteAnswer(read.answer);
    if (read.answer == PasswordStore::Answer::Done) {
        settings.password = read.password;
        m_keptLogin = settings.login;
        m_keptPassword = read.password;
    }
    return loaded;
}

PasswordKeeper::Saved PasswordKeeper::save(const ConnectionSettings &settings)
{
    Saved saved;
    // Still Unknown only when neither load() nor passwordForSend() has asked the keyring in this
    // run.
    if (m_keyring == Keyring::Unknown) {
        // Asked once: a new file gets no Password line where a keyring answers.
        const PasswordStore::Result read = m_store.read(settings.login);
        noteAnswer(read.answer);
        if (read.answer == PasswordStore::Answer::Done && !settings.login.isEmpty()) {
            m_keptLogin = settings.login;
            m_keptPassword = read.password;
        }
    }
    if (m_keyring == Keyring::Answers && !settings.login.isEmpty()) {
        const bool known = m_keptLogin == settings.login;
        PasswordStore::Result result;
        // Example: with login "0123" kept with password "a", saving "0123" with "a" writes
        // nothing, with "b" writes, and with "" removes the entry.
        if (!settings.password.isEmpty() && !(known && m_keptPassword == settings.password)) {
            result = m_store.write(settings.login, settings.password);
        } else if (settings.password.isEmpty() && known && !m_keptPassword.isEmpty()) {
            result = m_store.remove(settings.login);  // the field emptied: forgotten, as the file did
        } else {
            result.answer = PasswordStore::Answer::Done;  // the keyring holds it already
        }
        // A write or remove left unanswered makes the keyring Silent, so the branch below puts the
        // password back in the file.
        noteAnswer(result.answer);
        if (result.answer == PasswordStore::Answer::Done) {
            m_keptLogin = settings.login;
            m_keptPassword = settings.password;
        }
    }
    if (m_keyring == Keyring::Answers) {
        // Without a login the password waits in its field: the entry is the login's.
        saved.madePrivate = writeConnectionSettings(m_settingsFile, settings, PasswordPlace::Elsewhere);
        return saved;
    }
    saved.madePrivate = writeConnectionSettings(m_settingsFile, settings, PasswordPlace::SettingsFile);
    return saved;
}

PasswordKeeper::ForSend PasswordKeeper::passwordForSend(const QString &login)
{
    ForSend forSend;
    const ConnectionSettings stored = readConnectionSettings(m_settingsFile);
    forSend.password = stored.password;
    if (login.isEmpty())
        return forSend;
    const PasswordStore::Result read = m_store.read(login);
    noteAnswer(read.answer);
    forSend.keyring = read.answer;
    if (read.answer == PasswordStore::Answer::Done) {
        forSend.password = read.password;
        return forSend;
    }
    // Moved only under the file's own login, so a password is never filed under another one; after
    // TimedOut or NoKeyring the file's password serves the send.
    if (read.answer == PasswordStore::Answer::NoEntry && !stored.password.isEmpty() && login == stored.login)
        forSend.movedToKeyring = moveToKeyring(stored);
    return forSend;
}
