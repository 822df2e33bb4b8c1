#include "cli/CommandLine.h"

#include "cli/CommandLineOptions.h"
#include "cli/ContactListing.h"
#include "cli/ForgottenPassword.h"
#include "cli/HelpText.h"
#include "cli/JournalListing.h"
#include "cli/PasswordInput.h"
#include "cli/PreviewFile.h"
#include "cli/RecipientLookup.h"
#include "cli/RecipientRun.h"
#include "cli/RequestedFax.h"
#include "cli/SendExitStatus.h"
#include "cli/StandardInputDocument.h"
#include "cli/StatusPrinter.h"
#include "cli/TimingLines.h"
#include "core/ExitStatusAndFolders.h"
#include "core/Settings.h"
#include "fax/FaxSubmission.h"
#include "fax/SendSession.h"
#include "platform/Privileges.h"
#include "platform/SessionBus.h"
#include "platform/Termination.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using namespace zirired;

// What Qt and the engine are given to interpret: the program's name, none of our
// arguments. Lives as long as the application object, which keeps a reference.
struct ProgramNameOnly {
    explicit ProgramNameOnly(char *program) : argv{program, nullptr} {}
    int argc = 1;
    char *argv[2];
};

// The journal beside this program's settings, once the application object exists.
QString journalOfThisProgram()
{
    const QString programPath = QCoreApplication::applicationFilePath();
    return journalFileLocation(programPath, settingsFileLocation(programPath));
}

// The help, the latest runs of the journal, or its address book, on standard output.
int list(const CommandLineOptions &options, char *program)
{
    ProgramNameOnly arguments(program);
    QCoreApplication app(arguments.argc, arguments.argv);
    app.setApplicationName(QStringLiteral("Zirired"));
    if (options.mode == CommandLineOptions::Mode::Help) {
        printHelp();
        return ExitSent;
    }
    if (options.mode == CommandLineOptions::Mode::Contacts)
        return printContacts(journalOfThisProgram(), options.json);
    return printJournal(journalOfThisProgram(), options.limit, options.json);
}

void printUsageError(const QString &usageError, const QString &hint)
{
    writeLine(stderr, QStringLiteral("zirired: ") + usageError);
    writeLine(stderr, hint);
}

// The status of a send that ended so, given to the timings first.
int finish(const TimingLines &timings, const SendEnd &end)
{
    const int status = sendExitStatus(end);
    timings.mark(QStringLiteral("finished %1").arg(status));
    return status;
}

// The send, once the application is up: the recipients, the browser, the document,
// then the faxes. Each end is timed before the browser goes.
int sendInApplication(const CommandLineOptions &options, const std::optional<QString> &password,
                      const TimingLines &timings)
{
    const StatusPrinter printer(stderr);
    const QString journalPath = journalOfThisProgram();
    // Names before anything else: a usage error starts no browser and journals nothing.
    const RecipientResolution resolution = resolveRecipients(options.recipients, addressBookSearch(journalPath));
    if (!resolution.usageError.isEmpty()) {
        printUsageError(resolution.usageError, QStringLiteral("Les contacts du carnet : « zirired --contacts »."));
        return finish(timings, SendEnd::usage());
    }
    if (!resolution.errorString.isEmpty()) {
        printer.printError(QStringLiteral("Impossible de lire le carnet d'adresses : ") + resolution.errorString);
        return finish(timings, SendEnd::before(FaxResult::Failed));
    }
    FaxRequest fax;
    if (QString errorString; !requestedFax(options, password, printer, &fax, &errorString)) {
        printer.printError(errorString);
        return finish(timings, SendEnd::before(FaxResult::Failed));
    }
    if (!options.previewPath.isEmpty()) {
        return finish(timings,
                      writePreview(fax, resolution.recipients.first(), journalPath, options.previewPath, printer));
    }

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
    if (const std::optional<SendEnd> ended = receiveDocument(options, input, termination, printer, fax))
        return finish(timings, *ended);
    return finish(timings, RecipientRun(submission, termination, printer, timings).send(fax, resolution.recipients));
}

int send(const CommandLineOptions &options, char *program, const ProcessClock &clock)
{
    if (const auto refusal = SendSession::startRefusal(runsAsSuperUser())) {
        writeLine(stderr, QStringLiteral("error: ") + *refusal);
        return sendExitStatus(SendEnd::before(FaxResult::Failed));
    }
    const TimingLines timings(clock, options.timings);
    const std::optional<QString> password =
        options.passwordFromStandardInput ? std::optional<QString>(readPasswordLine()) : std::nullopt;
    // CUPS starts the print queue's send without the session's environment: its keyring
    // is reached through the user's own bus, when they have one.
    if (options.fromPrintQueue)
        useUserSessionBus();

    // Nothing is shown: no display is needed, unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProgramNameOnly arguments(program);
    SendSession::prepareApplication(options.verbose);
    QApplication app(arguments.argc, arguments.argv);
    app.setApplicationName(QStringLiteral("Zirired"));
    app.setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
    timings.mark(QStringLiteral("app-ready"));
    return sendInApplication(options, password, timings);
}

// An option of two dashes that neither the window nor the command line knows: a
// misspelling, which the command line reports as the usage error it is, where the
// window would ignore it.
bool isUnknownOption(const char *argument)
{
    const QString word = QString::fromLocal8Bit(argument);
    if (!word.startsWith(QLatin1String("--")) || word == QLatin1String("--"))
        return false;
    const QString spelled = word.section(QLatin1Char('='), 0, 0);
    static const QStringList windowOptions{QStringLiteral("--history"), QStringLiteral("--address-book")};
    if (windowOptions.contains(spelled))
        return false;
    return !isDeclaredOption(spelled);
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
        || std::strcmp(first, "--version") == 0 || std::strcmp(first, "--forget-password") == 0
        || isUnknownOption(first);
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
    case CommandLineOptions::Mode::Version:
        writeLine(stdout, QStringLiteral("zirired " ZIRIRED_VERSION));
        return ExitSent;
    case CommandLineOptions::Mode::Help:
    case CommandLineOptions::Mode::Journal:
    case CommandLineOptions::Mode::Contacts:
        return list(options, argv[0]);
    case CommandLineOptions::Mode::ForgetPassword:
        return forgetPassword(options, argv[0]);
    case CommandLineOptions::Mode::Send:
        break;
    }
    return send(options, argv[0], clock);
}
