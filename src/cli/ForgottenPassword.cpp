/*
 * Removes a login's password from the desktop keyring and then from the settings file, telling
 * each result on standard output. forgetPassword makes its own QCoreApplication so the settings
 * file can be located from the application's path. The login comes from --login, or else from the
 * settings file. A keyring that times out or a file that cannot be written sets the exit status to
 * 1, but the other step still runs.
 */
#include "cli/ForgottenPassword.h"

#include "cli/StatusPrinter.h"
#include "core/Error.h"
#include "core/ExitStatusAndFolders.h"
#include "core/Settings.h"
#include "keyring/PasswordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int forgetPassword(const CommandLineOptions &options, char *program)
{
    // Only the program's name is passed, so none of the real arguments reach QCoreApplication.
    int argc = 1;
    char *argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zirired"));
    const QString settingsPath = settingsFileLocation(QCoreApplication::applicationFilePath());
    const QString shownPath = QDir::toNativeSeparators(settingsPath);
    const ConnectionSettings stored = readConnectionSettings(settingsPath);
    // A --login given on the command line wins; only an unset one falls back to the settings
    // file's Login.
    const QString login = options.login.value_or(stored.login);
    int status = zirired::ExitSent;

    const PasswordStore store;
    if (login.isEmpty()) {
        writeLine(stdout, QStringLiteral("Aucun identifiant (ni --login, ni Login dans le fichier de réglages) : "
                                         "rien à retirer du trousseau du bureau."));
    } else {
        const PasswordStore::Result removed = store.remove(login);
        switch (removed.answer) {
        case PasswordStore::Answer::Done:
        // A missing entry is reported like a removal: either way the keyring holds no password for
        // this login afterwards.
        case PasswordStore::Answer::NoEntry:
            writeLine(stdout, QStringLiteral("Le trousseau du bureau ne garde plus de mot de passe pour %1.").arg(login));
            break;
        case PasswordStore::Answer::NoKeyring:
            writeLine(stdout, QStringLiteral("Aucun trousseau du bureau ne répond : rien à y retirer."));
            break;
        case PasswordStore::Answer::TimedOut:
            writeLine(stderr, QStringLiteral("error: Le trousseau du bureau n'a pas répondu en %1 s : "
                                             "le mot de passe de %2 y est peut-être encore.")
                                  .arg(store.waitMs() / 1000)
                                  .arg(login));
            // This status stays 1 even when the settings file step below succeeds.
            status = zirired::ExitFailed;
            break;
        }
    }

    // Not made when missing; an empty Password line goes too, as a save would leave it.
    try {
        if (QFileInfo::exists(settingsPath))
            writeConnectionSettings(settingsPath, stored, PasswordPlace::Elsewhere);
        // The message depends on the password as it was read before the rewrite, so it says
        // whether the file had held one.
        writeLine(stdout, stored.password.isEmpty()
                              ? QStringLiteral("Le fichier de réglages %1 ne contient pas de mot de passe.").arg(shownPath)
                              : QStringLiteral("Mot de passe retiré du fichier de réglages %1.").arg(shownPath));
    } catch (const Error &error) {
        writeLine(stderr, QStringLiteral("error: ") + error.message());
        status = zirired::ExitFailed;
    }
    return status;
}
