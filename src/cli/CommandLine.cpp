#include "cli/CommandLine.h"

#include "cli/CommandLineOptions.h"
#include "cli/ContactListing.h"
#include "cli/HelpText.h"
#include "cli/JournalListing.h"
#include "cli/PasswordInput.h"
#include "cli/RecipientLookup.h"
#include "cli/RecipientSummary.h"
#include "cli/SendExitStatus.h"
#include "cli/StandardInputDocument.h"
#include "cli/StatusPrinter.h"
#include "cli/TimingLines.h"
#include "core/ExitStatusAndFolders.h"
#include "core/Settings.h"
#include "fax/FaxSubmission.h"
#include "fax/SendSession.h"
#include "platform/Privileges.h"
#include "platform/Termination.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using namespace zirired;

const QString Interrupted = QStringLiteral("Envoi interrompu.");

// What Qt and the engine are given to interpret: the program's name, none of our
// arguments. Lives as long as the application object, which keeps a reference.
struct ProgramNameOnly {
    explicit ProgramNameOnly(char *program) : argv{program, nullptr} {}
    int argc = 1;
    char *argv[2];
};

void printHelp(char *program)
{
    std::fputs(QString::fromUtf8(HelpText).toLocal8Bit().constData(), stdout);
    ProgramNameOnly arguments(program);
    QCoreApplication app(arguments.argc, arguments.argv);
    app.setApplicationName(QStringLiteral("Zirired"));
    const QString programPath = QCoreApplication::applicationFilePath();
    const QString settingsPath = settingsFileLocation(programPath);
    writeLine(stdout, QStringLiteral("\nFichier de réglages de ce programme : %1\nJournal des envois : %2")
                          .arg(QDir::toNativeSeparators(settingsPath),
                               QDir::toNativeSeparators(journalFileLocation(programPath, settingsPath))));
}

// The journal beside this program's settings, once the application object exists.
QString journalOfThisProgram()
{
    const QString programPath = QCoreApplication::applicationFilePath();
    return journalFileLocation(programPath, settingsFileLocation(programPath));
}

// The latest runs of the journal, or its address book, on standard output.
int list(const CommandLineOptions &options, char *program)
{
    ProgramNameOnly arguments(program);
    QCoreApplication app(arguments.argc, arguments.argv);
    app.setApplicationName(QStringLiteral("Zirired"));
    if (options.mode == CommandLineOptions::Mode::Contacts)
        return printContacts(journalOfThisProgram(), options.json);
    return printJournal(journalOfThisProgram(), options.limit, options.json);
}

void printUsageError(const QString &usageError, const QString &hint)
{
    writeLine(stderr, QStringLiteral("zirired: ") + usageError);
    writeLine(stderr, hint);
}

int send(const CommandLineOptions &options, char *program, const ProcessClock &clock)
{
    if (const auto refusal = SendSession::startRefusal(runsAsSuperUser())) {
        writeLine(stderr, QStringLiteral("error: ") + *refusal);
        return ExitFailed;
    }
    const TimingLines timings(clock, options.timings);
    const auto finish = [&](int status) {
        timings.mark(QStringLiteral("finished %1").arg(status));
        return status;
    };
    const std::optional<QString> password =
        options.passwordFromStandardInput ? std::optional<QString>(readPasswordLine()) : std::nullopt;

    // Nothing is shown: no display is needed, unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProgramNameOnly arguments(program);
    SendSession::prepareApplication(options.verbose);
    QApplication app(arguments.argc, arguments.argv);
    app.setApplicationName(QStringLiteral("Zirired"));
    app.setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
    timings.mark(QStringLiteral("app-ready"));
    const StatusPrinter printer(stderr);

    const QString settingsPath = settingsFileLocation(QCoreApplication::applicationFilePath());
    const QString journalPath = journalOfThisProgram();
    // Names before anything else: a usage error starts no browser and journals nothing.
    const RecipientResolution resolution = resolveRecipients(options.recipients, addressBookSearch(journalPath));
    if (!resolution.usageError.isEmpty()) {
        printUsageError(resolution.usageError, QStringLiteral("Les contacts du carnet : « zirired --contacts »."));
        return finish(ExitUsage);
    }
    if (!resolution.errorString.isEmpty()) {
        printer.printError(QStringLiteral("Impossible de lire le carnet d'adresses : ") + resolution.errorString);
        return finish(ExitFailed);
    }
    const ConnectionSettings stored = readConnectionSettings(settingsPath);
    FaxRequest fax;
    fax.login = options.login.value_or(stored.login);
    fax.password = password.value_or(stored.password);
    fax.hideSender = options.hideSender.value_or(stored.hideSender);
    fax.document = options.document;  // made absolute by the submission
    fax.site = readSiteSettings(settingsPath);

    // The page lives in a view that is shown, for the engine to give it the keyboard
    // focus the file chooser needs, yet never on screen.
    const auto session = std::make_unique<SendSession>(
        SendSession::Presentation::OffScreen, nullptr, journalPath,
        options.fromPrintQueue ? JournalEntry::Origin::PrintQueue : JournalEntry::Origin::CommandLine);
    FaxSubmission &submission = *session->submission();
    timings.mark(QStringLiteral("window-created"));
    QObject::connect(&submission, &FaxSubmission::statusPosted, &submission, [&](const StatusLine &line) {
        timings.mark(QStringLiteral("status ") + line.prefixed());
        printer.print(line);
    });
    session->showView();
    // Watched once the engine has started, whatever it sets up for itself: until
    // now nothing needed cleaning up.
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &submission,
                     [&submission] { submission.interrupt(); });
    timings.mark(QStringLiteral("window-shown"));

    StandardInputDocument input;
    if (options.documentFromStandardInput()) {
        switch (input.receive(options.documentName, [&](QIODevice &copy, QString *errorString) {
            return termination.copyStandardInput(copy, fax.site.waitLimitMs, errorString);
        })) {
        case StandardInputCopy::Interrupted:
            printer.printFailure(Interrupted);
            return finish(TerminationWatcher::exitStatus(termination.received()));
        case StandardInputCopy::Failed:
            printer.printError(input.errorString());
            return finish(ExitFailed);
        case StandardInputCopy::Whole:
            fax.document = input.filePath();
            fax.documentFromStandardInput = true;
            break;
        }
    }

    QList<FaxRequest> faxes;
    for (const ResolvedRecipient &recipient : resolution.recipients) {
        faxes.append(fax);
        faxes.last().recipient = recipient.number;
        faxes.last().recipientTyped = recipient.typed;
    }
    // Nothing goes unless everyone can be sent to: the first refusal is run for the
    // journal to record it, and ends the send.
    for (const FaxRequest &one : std::as_const(faxes)) {
        if (!FaxSubmission::refusal(one))
            continue;
        printer.printError(submission.run(one).message);
        return finish(ExitUsage);
    }

    const bool several = faxes.size() > 1;
    QList<RecipientResult> results;
    QList<FaxResult> tried;
    bool quotaReached = false;
    bool interrupted = false;
    for (qsizetype i = 0; i < faxes.size(); ++i) {
        // A request to stop between two runs, not delivered yet, starts no other.
        if (!quotaReached && !interrupted && termination.received()) {
            interrupted = true;
            printer.printFailure(Interrupted);
        }
        // The quota holds for every later fax; a request to stop, for the whole send.
        if (quotaReached || interrupted) {
            results.append({std::nullopt, quotaReached});
            continue;
        }
        if (several)
            timings.mark(QStringLiteral("recipient-start %1").arg(i + 1));
        // A number says who it is; a name, which number it stood for.
        if (const ResolvedRecipient &recipient = resolution.recipients.at(i); !recipient.contactName.isEmpty())
            printer.print(StatusLine::info(QStringLiteral("Destinataire : ") + recipient.label()));
        const FaxOutcome outcome = submission.run(faxes.at(i));
        if (outcome.result == FaxResult::Refused)  // checked above: only a file changed meanwhile
            printer.printError(outcome.message);
        else if (outcome.result == FaxResult::Interrupted)
            printer.printFailure(Interrupted);  // the submission leaves it to whoever stopped it to say so
        quotaReached = outcome.result == FaxResult::QuotaReached;
        // Stopped by a signal, whatever the outcome: an upload cut short is uncertain.
        interrupted = termination.received() != 0;
        results.append({outcome, false});
        tried.append(outcome.result);
        timings.mark(QStringLiteral("journal-us %1 %2")
                         .arg(submission.journalWaitedMicroseconds())
                         .arg(submission.journalMicroseconds()));
        if (several)
            timings.mark(QStringLiteral("recipient-end %1").arg(i + 1));
    }

    if (several) {
        for (qsizetype i = 0; i < results.size(); ++i)
            writeLine(stderr, recipientSummary(resolution.recipients.at(i).label(), results.at(i)));
    }
    return finish(sendExitStatus(tried, interrupted ? termination.received() : 0));
}

} // namespace

bool isCommandLineInvocation(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const char *first = argv[1];
    // --history and --address-book open windows: not ours.
    return std::strcmp(first, "--send") == 0 || std::strcmp(first, "--journal") == 0
        || std::strcmp(first, "--contacts") == 0 || std::strcmp(first, "--help") == 0
        || std::strcmp(first, "--version") == 0;
}

int runCommandLine(int argc, char **argv)
{
    const ProcessClock clock;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.options) {
        printUsageError(parsed.usageError, QStringLiteral("Essayez « zirired --help »."));
        return ExitUsage;
    }
    const CommandLineOptions &options = *parsed.options;
    switch (options.mode) {
    case CommandLineOptions::Mode::Help:
        printHelp(argv[0]);
        return ExitSent;
    case CommandLineOptions::Mode::Version:
        writeLine(stdout, QStringLiteral("zirired " ZIRIRED_VERSION));
        return ExitSent;
    case CommandLineOptions::Mode::Journal:
    case CommandLineOptions::Mode::Contacts:
        return list(options, argv[0]);
    case CommandLineOptions::Mode::Send:
        break;
    }
    return send(options, argv[0], clock);
}
