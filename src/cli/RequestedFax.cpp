/*
 * Builds the fax request of a send before it has a recipient, then swaps in standard input as the
 * document when the options ask for it. requestedFax takes each field from the options and falls
 * back on the settings file beside the program. It takes the password from the value given, else
 * the keyring, else the file. receiveDocument must run after it, because the copy's time limit is
 * read from fax.site.
 */
#include "cli/RequestedFax.h"

#include "cli/StandardInputDocument.h"
#include "cli/StatusPrinter.h"
#include "core/IniFileEncoding.h"
#include "core/Settings.h"
#include "fax/FaxSubmission.h"
#include "keyring/PasswordKeeper.h"
#include "platform/Termination.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// A message file's text: UTF-8, else Windows-1252, as the settings file is read.
bool readMessageFile(const QString &path, QString *message, QString *errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorString = QStringLiteral("Impossible de lire le message de la page de garde %1 : %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    *message = QString::fromUtf8(ini::decode(file.readAll(), false).utf8);
    return true;
}

} // namespace

bool requestedFax(const CommandLineOptions &options, const std::optional<QString> &password,
                  const StatusPrinter &printer, FaxRequest *fax, QString *errorString)
{
    // applicationFilePath() needs the application object, so this can only run once that object
    // exists.
    const QString settingsPath = settingsFileLocation(QCoreApplication::applicationFilePath());
    const ConnectionSettings stored = readConnectionSettings(settingsPath);
    fax->login = options.login.value_or(stored.login);
    if (password) {
        fax->password = *password;  // standard input first: the keyring is not asked
    } else {
        // The keyring, else the file.
        PasswordKeeper keeper(settingsPath);
        const PasswordKeeper::ForSend kept = keeper.passwordForSend(fax->login);
        fax->password = kept.password;
        // At most one notice is printed, and a move into the keyring comes before a keyring that
        // timed out. A timeout with no password found prints nothing here. The wait shows in whole
        // seconds: 2500 ms prints as 2.
        if (kept.movedToKeyring)
            printer.print(StatusLine::info(PasswordPlaceText::MovedToKeyring));
        else if (kept.keyring == PasswordStore::Answer::TimedOut && !kept.password.isEmpty())
            printer.print(StatusLine::info(PasswordPlaceText::keyringSilent(keeper.store().waitMs() / 1000)));
    }
    fax->hideSender = options.hideSender.value_or(stored.hideSender);
    fax->documents = options.documents;  // made absolute by the submission
    fax->site = readSiteSettings(settingsPath);
    const CoverSettings cover = readCoverSettings(settingsPath);
    // If reading the message file fails, the request ends here before fax->cover is set, and the
    // file's text replaces the --message text.
    if (options.cover.value_or(cover.byDefault)) {
        CoverRequest request{cover.senderName, options.subject, options.message};
        if (!options.messageFile.isEmpty() && !readMessageFile(options.messageFile, &request.message, errorString))
            return false;
        fax->cover = request;
    }
    return true;
}

std::optional<SendEnd> receiveDocument(const CommandLineOptions &options, StandardInputDocument &input,
                                       const TerminationWatcher &termination, const StatusPrinter &printer,
                                       FaxRequest &fax)
{
    if (!options.documentFromStandardInput())
        return std::nullopt;
    switch (input.receive(options.documentName, [&](QIODevice &copy, QString *errorString) {
        return termination.copyStandardInput(copy, fax.site.waitLimitMs, errorString);
    })) {
    case StandardInputCopy::Interrupted: {
        // Stopped before any run, in the words of a run stopped.
        const FaxOutcome stopped = FaxSubmission::interruptedOutcome();
        printer.printFailure(stopped.message);
        // The signal received goes along, so the exit status becomes the signal's own.
        return SendEnd::before(stopped.result, termination.received());
    }
    case StandardInputCopy::Failed:
        printer.printError(input.errorString());
        return SendEnd::before(FaxResult::Failed);
    case StandardInputCopy::Whole:
        break;
    }
    // Only a whole copy gets this far; the temporary file replaces any documents named on the
    // command line.
    fax.documents = QStringList{input.filePath()};
    fax.documentFromStandardInput = true;
    return std::nullopt;
}
