#include "cli/CommandLine.h"

#include "cli/JournalListing.h"
#include "core/Error.h"
#include "core/ExitStatusAndFolders.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "fax/FaxSubmission.h"
#include "fax/SendSession.h"
#include "platform/Privileges.h"
#include "platform/Termination.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace zirired;

const char HelpText[] =
    "Usage : zirired --send --to NUMÉRO [--to NUMÉRO]... [--hide-sender | --show-sender]\n"
    "                [--login IDENTIFIANT --password-stdin] [--timings] [--verbose]\n"
    "                [--name NOM] DOCUMENT\n"
    "        zirired --journal [--limit N] [--json]\n"
    "        zirired --help\n"
    "        zirired --version\n"
    "\n"
    "Envoie DOCUMENT par fax au NUMÉRO par le site d'abonné Nubo, sans afficher de\n"
    "fenêtre. Le fichier de réglages donne l'adresse du site, et l'identifiant, le\n"
    "mot de passe et le masquage du numéro quand les options ne les donnent pas ;\n"
    "la ligne de commande ne le modifie jamais. C'est le fichier à côté du\n"
    "programme (son chemin avec l'extension .ini) s'il existe ou si le programme\n"
    "n'est pas lancé de son dossier d'installation ; sinon\n"
    "$XDG_CONFIG_HOME/zirired/zirired.ini (par défaut ~/.config/zirired/zirired.ini).\n"
    "\n"
    "La ligne de commande ne prend la main que si le premier argument est --send,\n"
    "--journal, --help ou --version. Dans tous les autres cas, zirired ouvre sa\n"
    "fenêtre.\n"
    "\n"
    "Options :\n"
    "  --send                envoie DOCUMENT par fax\n"
    "  --to NUMÉRO           numéro du destinataire, par exemple \"+33 1 23 45 67 89\" ;\n"
    "                        répétée, envoie DOCUMENT à chacun, dans l'ordre, après\n"
    "                        les avoir tous vérifiés, puis écrit une ligne de bilan\n"
    "                        par destinataire\n"
    "  --hide-sender         masque le numéro de l'expéditeur\n"
    "  --show-sender         montre le numéro de l'expéditeur\n"
    "  --login IDENTIFIANT   identifiant d'abonné\n"
    "  --password-stdin      lit le mot de passe sur la première ligne de l'entrée\n"
    "                        standard ; le mot de passe n'est jamais accepté en\n"
    "                        argument, où les autres utilisateurs le verraient\n"
    "  --name NOM            nom sous lequel le site reçoit le document lu sur\n"
    "                        l'entrée standard (DOCUMENT « - ») ; par défaut\n"
    "                        document.pdf ; un simple nom de fichier\n"
    "  --timings             écrit sur la sortie d'erreur des lignes\n"
    "                        « zirired-timing: <ms> <événement> », <ms> comptées\n"
    "                        depuis le lancement du programme\n"
    "  --verbose             montre aussi les messages de Qt et du moteur web, pour\n"
    "                        un rapport d'anomalie (QT_LOGGING_RULES les montre aussi)\n"
    "  --journal             liste les derniers envois du journal, le plus récent\n"
    "                        d'abord, en tableau sur la sortie standard\n"
    "  --limit N             nombre d'envois listés par --journal (par défaut 20)\n"
    "  --json                avec --journal, un objet JSON par ligne au lieu du\n"
    "                        tableau\n"
    "  --help                affiche cette aide\n"
    "  --version             affiche la version\n"
    "  --                    fin des options (pour un DOCUMENT commençant par « - »)\n"
    "\n"
    "DOCUMENT « - » : le document est lu sur l'entrée standard et copié dans un\n"
    "dossier temporaire privé, effacé à la fin de l'envoi, quelle qu'elle soit ; le\n"
    "mot de passe doit alors venir du fichier de réglages. La lecture est abandonnée\n"
    "quand rien n'arrive pendant le délai d'attente du site (WaitSeconds).\n"
    "\n"
    "Les messages de l'envoi s'affichent sur la sortie d'erreur ; les échecs y sont\n"
    "précédés de « error: », ou écrits en rouge sur un terminal. SIGINT (Ctrl+C) ou\n"
    "SIGTERM arrête l'envoi en cours, noté interrompu au journal.\n"
    "\n"
    "Chaque envoi est noté au journal des envois : à côté du fichier de réglages\n"
    "(zirired-journal.sqlite) quand c'est celui du programme, sinon\n"
    "~/.local/share/Zirired/journal.sqlite. Le mot de passe n'y est jamais écrit.\n"
    "\n"
    "Codes de sortie :\n"
    "  0    fax envoyé (à chaque destinataire)\n"
    "  1    échec de l'envoi (connexion, identifiants refusés, page inattendue,\n"
    "       erreur du site, fax refusé par le site...) pour au moins un\n"
    "       destinataire ; ou journal illisible\n"
    "  2    erreur d'utilisation, ou vérification refusée avant tout envoi (champ\n"
    "       vide, document introuvable, vide ou dont le chemin contient un\n"
    "       caractère de contrôle) : rien n'est envoyé à personne\n"
    "  3    limite d'envoi de fax atteinte ; les destinataires suivants ne sont pas\n"
    "       tentés\n"
    "  4    le document est parti mais le site n'a pas répondu (délai dépassé,\n"
    "       connexion coupée) : le fax a peut-être été envoyé ; vérifiez-le sur le\n"
    "       site avant de le renvoyer. Les destinataires suivants sont tentés\n"
    "  130  envoi interrompu par SIGINT (Ctrl+C)\n"
    "  143  envoi interrompu par SIGTERM\n";

struct Request {
    enum class Mode { Help, Version, Send, Journal } mode = Mode::Send;
    QStringList recipients;
    QString document;  // "-": standard input
    QString documentName = QStringLiteral("document.pdf");  // of a document from standard input
    std::optional<QString> login;
    std::optional<bool> hideSender;
    bool passwordStdin = false;
    bool timings = false;
    bool verbose = false;
    int limit = 20;
    bool json = false;

    bool fromStandardInput() const { return document == QLatin1String("-"); }
};

const QString StandardInput = QStringLiteral("-");
const QString Interrupted = QStringLiteral("Envoi interrompu.");

// A name the temporary copy can take as it is, in its folder and no other.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !hasControlCharacter(name);
}

// The problem in French, empty when the arguments make a valid request.
// A value is never echoed: it could be a password typed in the wrong place.
QString parseArguments(const QStringList &arguments, Request &request)
{
    bool send = false, help = false, version = false, journal = false, hide = false, show = false;
    bool optionsEnded = false;
    QStringList documents;
    // The options given that belong to one of the two modes only, in the order given.
    QStringList sendOnly, journalOnly;
    std::optional<QString> documentName, limit;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == StandardInput) {
            documents.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString option = equals < 0 ? argument : argument.left(equals);
        if (option == QLatin1String("--password"))
            return QStringLiteral("le mot de passe n'est pas accepté en argument, où les autres "
                                  "utilisateurs de la machine pourraient le lire ; "
                                  "donnez-le sur l'entrée standard avec --password-stdin");

        if (option == QLatin1String("--to") || option == QLatin1String("--login") || option == QLatin1String("--name")
            || option == QLatin1String("--limit")) {
            QString value;
            if (equals >= 0)
                value = argument.mid(equals + 1);
            else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                value = arguments.at(++i);
            else
                return QStringLiteral("valeur manquante après %1").arg(option);
            if (option == QLatin1String("--to"))
                request.recipients.append(value);
            else if (option == QLatin1String("--login"))
                request.login = value;
            else if (option == QLatin1String("--name"))
                documentName = value;
            else
                limit = value;
            (option == QLatin1String("--limit") ? journalOnly : sendOnly).append(option);
            continue;
        }

        bool *flag = nullptr;
        bool forSend = true;
        if (option == QLatin1String("--send")) {
            flag = &send;
            forSend = false;
        } else if (option == QLatin1String("--journal")) {
            flag = &journal;
            forSend = false;
        } else if (option == QLatin1String("--help")) {
            flag = &help;
            forSend = false;
        } else if (option == QLatin1String("--version")) {
            flag = &version;
            forSend = false;
        } else if (option == QLatin1String("--verbose")) {
            flag = &request.verbose;
            forSend = false;
        } else if (option == QLatin1String("--json")) {
            flag = &request.json;
            journalOnly.append(option);
            forSend = false;
        } else if (option == QLatin1String("--hide-sender")) {
            flag = &hide;
        } else if (option == QLatin1String("--show-sender")) {
            flag = &show;
        } else if (option == QLatin1String("--password-stdin")) {
            flag = &request.passwordStdin;
        } else if (option == QLatin1String("--timings")) {
            flag = &request.timings;
        }
        if (!flag)
            return QStringLiteral("option inconnue : %1").arg(option);
        if (equals >= 0)
            return QStringLiteral("l'option %1 ne prend pas de valeur").arg(option);
        if (forSend)
            sendOnly.append(option);
        *flag = true;
    }

    if (help) {
        request.mode = Request::Mode::Help;
        return QString();
    }
    if (version) {
        request.mode = Request::Mode::Version;
        return QString();
    }
    if (send && journal)
        return QStringLiteral("--send et --journal s'excluent");
    if (journal) {
        if (!sendOnly.isEmpty())
            return QStringLiteral("l'option %1 ne s'emploie pas avec --journal").arg(sendOnly.first());
        if (!documents.isEmpty())
            return QStringLiteral("--journal ne prend pas de document");
        if (limit) {
            bool ok = false;
            request.limit = limit->toInt(&ok);
            if (!ok || request.limit <= 0)
                return QStringLiteral("--limit attend un nombre entier supérieur à zéro");
        }
        request.mode = Request::Mode::Journal;
        return QString();
    }
    if (!send)
        return QStringLiteral("indiquez --send, --journal, --help ou --version");
    if (!journalOnly.isEmpty())
        return QStringLiteral("l'option %1 ne s'emploie qu'avec --journal").arg(journalOnly.first());
    if (request.recipients.isEmpty())
        return QStringLiteral("l'option --to (numéro du destinataire) est obligatoire");
    if (hide && show)
        return QStringLiteral("--hide-sender et --show-sender s'excluent");
    if (documents.isEmpty())
        return QStringLiteral("document à envoyer manquant");
    if (documents.size() > 1)
        return QStringLiteral("un seul document à la fois");
    request.mode = Request::Mode::Send;
    request.document = documents.first();
    if (request.fromStandardInput() && request.passwordStdin)
        return QStringLiteral("--password-stdin et le document « - » liraient tous deux l'entrée standard ; "
                              "mettez le mot de passe dans le fichier de réglages, ou envoyez un fichier");
    if (documentName) {
        if (!request.fromStandardInput())
            return QStringLiteral("--name ne s'emploie qu'avec le document « - » (lu sur l'entrée standard)");
        if (!isPlainFileName(*documentName))
            return QStringLiteral("--name attend un simple nom de fichier : ni vide, ni « . » ou « .. », "
                                  "sans « / », « \\ » ni caractère de contrôle");
        request.documentName = *documentName;
    }
    if (hide || show)
        request.hideSender = hide;
    return QString();
}

void writeLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool isTerminal(std::FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream));
#else
    return isatty(fileno(stream));
#endif
}

// Milliseconds since the process started. On Linux the start is the kernel's start
// time of the process (/proc/self/stat, in clock ticks since boot, against
// /proc/uptime), so the dynamic loading before main() is counted, within 10-20 ms;
// elsewhere, or when it cannot be read, the clock starts when made.
class ProcessClock {
public:
    ProcessClock() : m_offsetMs(SinceProcessStartMs()) { m_timer.start(); }
    qint64 elapsedMs() const { return m_offsetMs + m_timer.elapsed(); }

private:
    static QByteArray ReadAll(const char *path)
    {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static qint64 SinceProcessStartMs()
    {
#ifdef Q_OS_LINUX
        const QByteArray stat = ReadAll("/proc/self/stat");
        // The command name, in parentheses, may hold spaces: count fields after it.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        constexpr int StartTimeField = 22 - 3;  // field 3 (state) comes first
        bool startOk = false;
        bool uptimeOk = false;
        const qint64 startTicks = fields.value(StartTimeField).toLongLong(&startOk);
        const double uptimeSeconds = ReadAll("/proc/uptime").split(' ').value(0).toDouble(&uptimeOk);
        if (!startOk || !uptimeOk)
            return 0;
        const qint64 startMs = startTicks * 1000 / sysconf(_SC_CLK_TCK);
        return qMax<qint64>(0, qint64(uptimeSeconds * 1000) - startMs);
#else
        return 0;
#endif
    }

    qint64 m_offsetMs;
    QElapsedTimer m_timer;
};

// One line of standard input, its line ending removed; not echoed on a terminal.
QString readPasswordLine()
{
#ifndef Q_OS_WIN
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fputs(QStringLiteral("Mot de passe : ").toLocal8Bit().constData(), stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const auto restore = qScopeGuard([&] {
        if (terminal) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            std::fputc('\n', stderr);
        }
    });
#endif
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

// What became of one recipient of the send: its outcome, or why it was not tried.
struct RecipientResult {
    std::optional<FaxOutcome> outcome;
    bool notTriedForQuota = false;  // when not tried: the quota, else a request to stop

    QString summary(const QString &recipient) const
    {
        if (!outcome) {
            return QStringLiteral("%1 : non tenté (%2)")
                .arg(recipient, notTriedForQuota ? QStringLiteral("limite atteinte") : QStringLiteral("envoi interrompu"));
        }
        const QString words = faxResultText(outcome->result);
        const bool explained = outcome->result == FaxResult::Failed || outcome->result == FaxResult::Rejected
            || outcome->result == FaxResult::Refused;
        if (!explained || outcome->message.isEmpty())
            return QStringLiteral("%1 : %2").arg(recipient, words);
        return QStringLiteral("%1 : %2 (%3)").arg(recipient, words, outcome->message.simplified());
    }
};

int send(const Request &request, char *program, const ProcessClock &clock)
{
    if (const auto refusal = SendSession::startRefusal(runsAsSuperUser())) {
        writeLine(stderr, QStringLiteral("error: ") + *refusal);
        return ExitFailed;
    }
    const auto mark = [&](const QString &event) {
        if (request.timings)
            writeLine(stderr, QStringLiteral("zirired-timing: %1 %2").arg(QString::number(clock.elapsedMs()), event));
    };
    const std::optional<QString> password =
        request.passwordStdin ? std::optional<QString>(readPasswordLine()) : std::nullopt;

    // Nothing is shown: no display is needed, unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt and the engine get none of our arguments to interpret.
    int appArgc = 1;
    char *appArgv[] = {program, nullptr};
    SendSession::prepareApplication(request.verbose);
    QApplication app(appArgc, appArgv);
    app.setApplicationName(QStringLiteral("Zirired"));
    app.setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
    mark(QStringLiteral("app-ready"));

    const bool colour = isTerminal(stderr);
    const auto printFailure = [colour](const QString &text) {
        writeLine(stderr, colour ? QStringLiteral("\x1b[31m%1\x1b[0m").arg(text)
                                 : QStringLiteral("error: ") + text);
    };
    const auto printError = [colour](const QString &text) {
        writeLine(stderr, colour ? QStringLiteral("\x1b[31merror: %1\x1b[0m").arg(text)
                                 : QStringLiteral("error: ") + text);
    };

    const QString settingsPath = settingsFileLocation(QCoreApplication::applicationFilePath());
    const ConnectionSettings stored = readConnectionSettings(settingsPath);
    FaxRequest fax;
    fax.login = request.login.value_or(stored.login);
    fax.password = password.value_or(stored.password);
    fax.hideSender = request.hideSender.value_or(stored.hideSender);
    fax.document = request.document;  // made absolute by the submission
    fax.site = readSiteSettings(settingsPath);

    // The page lives in a view that is shown, for the engine to give it the keyboard
    // focus the file chooser needs, yet never on screen. Declared after the session:
    // the view goes first.
    std::unique_ptr<SendSession> session;
    QWebEngineView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(41, 41);
    session = std::make_unique<SendSession>(
        &view, journalFileLocation(QCoreApplication::applicationFilePath(), settingsPath),
        JournalEntry::Origin::CommandLine);
    FaxSubmission &submission = *session->submission();
    mark(QStringLiteral("window-created"));
    QObject::connect(&submission, &FaxSubmission::statusPosted, &submission, [&](const StatusLine &line) {
        mark(QStringLiteral("status ") + line.prefixed());
        switch (line.kind) {
        case StatusKind::Failure:
            printFailure(line.text);
            break;
        case StatusKind::Command:
            writeLine(stderr, colour ? QStringLiteral("\x1b[32m%1\x1b[0m").arg(line.text) : line.text);
            break;
        case StatusKind::Info:
            writeLine(stderr, line.text);
            break;
        }
    });
    view.show();
    // Watched once the engine has started, whatever it sets up for itself: until
    // now nothing needed cleaning up.
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &submission,
                     [&submission] { submission.interrupt(); });
    mark(QStringLiteral("window-shown"));

    // A document from standard input is a private copy, gone with this folder
    // however the send ends.
    std::unique_ptr<QTemporaryDir> inputFolder;
    if (request.fromStandardInput()) {
        inputFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zirired-XXXXXX"));
        try {
            if (!inputFolder->isValid())
                throw Error(QStringLiteral("Impossible de créer un dossier temporaire pour le document : %1")
                                .arg(inputFolder->errorString()));
            QFile::setPermissions(inputFolder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile copy(inputFolder->filePath(request.documentName));
            if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw Error(QStringLiteral("Impossible de créer la copie du document : %1").arg(copy.errorString()));
            copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            QString readError;
            const StandardInputCopy copied = termination.copyStandardInput(copy, fax.site.waitLimitMs, &readError);
            if (copied == StandardInputCopy::Failed)
                throw Error(readError);
            const bool whole = copied == StandardInputCopy::Whole;
            if (!copy.flush())
                throw Error(QStringLiteral("Impossible d'écrire la copie du document : %1").arg(copy.errorString()));
            if (!whole) {
                printFailure(Interrupted);
                const int status = TerminationWatcher::exitStatus(termination.received());
                mark(QStringLiteral("finished %1").arg(status));
                return status;
            }
            fax.document = copy.fileName();
            fax.documentFromStandardInput = true;
        } catch (const Error &error) {
            printError(error.message());
            mark(QStringLiteral("finished %1").arg(ExitFailed));
            return ExitFailed;
        }
    }

    QList<FaxRequest> faxes;
    for (const QString &recipient : request.recipients) {
        faxes.append(fax);
        faxes.last().recipient = recipient;
    }
    // Nothing goes unless everyone can be sent to: the first refusal is run for the
    // journal to record it, and ends the send.
    for (const FaxRequest &one : std::as_const(faxes)) {
        if (!FaxSubmission::refusal(one))
            continue;
        printError(submission.run(one).message);
        mark(QStringLiteral("finished %1").arg(ExitUsage));
        return ExitUsage;
    }

    const bool several = faxes.size() > 1;
    QList<RecipientResult> results;
    bool quotaReached = false;
    bool interrupted = false;
    for (qsizetype i = 0; i < faxes.size(); ++i) {
        // A request to stop between two runs, not delivered yet, starts no other.
        if (!quotaReached && !interrupted && termination.received()) {
            interrupted = true;
            printFailure(Interrupted);
        }
        // The quota holds for every later fax; a request to stop, for the whole send.
        if (quotaReached || interrupted) {
            results.append({std::nullopt, quotaReached});
            continue;
        }
        if (several)
            mark(QStringLiteral("recipient-start %1").arg(i + 1));
        const FaxOutcome outcome = submission.run(faxes.at(i));
        if (outcome.result == FaxResult::Refused)  // checked above: only a file changed meanwhile
            printError(outcome.message);
        else if (outcome.result == FaxResult::Interrupted)
            printFailure(Interrupted);  // the submission leaves it to whoever stopped it to say so
        quotaReached = outcome.result == FaxResult::QuotaReached;
        // Stopped by a signal, whatever the outcome: an upload cut short is uncertain.
        interrupted = termination.received() != 0;
        results.append({outcome, false});
        mark(QStringLiteral("journal-us %1 %2")
                 .arg(submission.journalWaitedMicroseconds())
                 .arg(submission.journalMicroseconds()));
        if (several)
            mark(QStringLiteral("recipient-end %1").arg(i + 1));
    }

    if (several) {
        for (qsizetype i = 0; i < results.size(); ++i)
            writeLine(stderr, results.at(i).summary(faxes.at(i).recipient));
    }
    const auto any = [&](FaxResult wanted) {
        return std::any_of(results.cbegin(), results.cend(), [wanted](const RecipientResult &r) {
            return r.outcome && r.outcome->result == wanted;
        });
    };
    int status = ExitSent;
    if (interrupted)
        status = TerminationWatcher::exitStatus(termination.received());
    else if (quotaReached)
        status = ExitQuota;
    else if (any(FaxResult::Uncertain))
        status = ExitUncertain;
    else if (any(FaxResult::Failed) || any(FaxResult::Rejected) || any(FaxResult::Refused)
             || any(FaxResult::Interrupted))
        status = ExitFailed;
    mark(QStringLiteral("finished %1").arg(status));
    return status;
}

// The latest runs of the journal beside this program's settings, on standard output.
int listJournal(const Request &request, char *program)
{
    int appArgc = 1;
    char *appArgv[] = {program, nullptr};
    QCoreApplication app(appArgc, appArgv);
    app.setApplicationName(QStringLiteral("Zirired"));
    const QString programPath = QCoreApplication::applicationFilePath();
    const QString path = journalFileLocation(programPath, settingsFileLocation(programPath));
    const auto fail = [&](const QString &problem) {
        writeLine(stderr, QStringLiteral("error: Impossible de lire le journal des envois : %1").arg(problem));
        return int(ExitFailed);
    };

    QList<JournalEntry> entries;
    // A journal not yet written is an empty one: listing it creates nothing.
    if (QFileInfo::exists(path)) {
        Journal journal(path);
        entries = journal.latest(request.limit);
        if (!journal.movedAsidePath().isEmpty()) {
            return fail(QStringLiteral("le fichier était endommagé ; il a été mis de côté sous le nom %1")
                            .arg(QDir::toNativeSeparators(journal.movedAsidePath())));
        }
        if (!journal.problem().isEmpty())
            return fail(journal.problem());
    }
    if (request.json) {
        const QByteArray text = journalJsonLines(entries);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        for (const QString &line : journalTable(entries))
            writeLine(stdout, line);
    }
    return ExitSent;
}

} // namespace

bool isCommandLineInvocation(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const char *first = argv[1];
    return std::strcmp(first, "--send") == 0 || std::strcmp(first, "--journal") == 0
        || std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0;
}

int runCommandLine(int argc, char **argv)
{
    const ProcessClock clock;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    Request request;
    const QString problem = parseArguments(arguments, request);
    if (!problem.isEmpty()) {
        writeLine(stderr, QStringLiteral("zirired: ") + problem);
        writeLine(stderr, QStringLiteral("Essayez « zirired --help »."));
        return ExitUsage;
    }
    switch (request.mode) {
    case Request::Mode::Help: {
        std::fputs(QString::fromUtf8(HelpText).toLocal8Bit().constData(), stdout);
        int appArgc = 1;
        char *appArgv[] = {argv[0], nullptr};
        QCoreApplication app(appArgc, appArgv);
        app.setApplicationName(QStringLiteral("Zirired"));
        const QString programPath = QCoreApplication::applicationFilePath();
        const QString settingsPath = settingsFileLocation(programPath);
        writeLine(stdout, QStringLiteral("\nFichier de réglages de ce programme : %1\nJournal des envois : %2")
                              .arg(QDir::toNativeSeparators(settingsPath),
                                   QDir::toNativeSeparators(journalFileLocation(programPath, settingsPath))));
        return ExitSent;
    }
    case Request::Mode::Version:
        writeLine(stdout, QStringLiteral("zirired " ZIRIRED_VERSION));
        return ExitSent;
    case Request::Mode::Journal:
        return listJournal(request, argv[0]);
    case Request::Mode::Send:
        break;
    }
    return send(request, argv[0], clock);
}
