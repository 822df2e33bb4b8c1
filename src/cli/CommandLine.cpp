#include "cli/CommandLine.h"

#include "browser/BrowserHost.h"
#include "core/Error.h"
#include "core/Settings.h"
#include "fax/FaxSubmission.h"
#include "fax/PageDriver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QWebEngineView>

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

enum ExitStatus { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitQuota = 3 };

const char HelpText[] =
    "Usage : zirired --send --to NUMÉRO [--hide-sender | --show-sender]\n"
    "                [--login IDENTIFIANT --password-stdin] [--timings] [--verbose] DOCUMENT\n"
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
    "--help ou --version. Dans tous les autres cas, zirired ouvre sa fenêtre.\n"
    "\n"
    "Options :\n"
    "  --send                envoie DOCUMENT par fax\n"
    "  --to NUMÉRO           numéro du destinataire, par exemple \"+33 1 23 45 67 89\"\n"
    "  --hide-sender         masque le numéro de l'expéditeur\n"
    "  --show-sender         montre le numéro de l'expéditeur\n"
    "  --login IDENTIFIANT   identifiant d'abonné\n"
    "  --password-stdin      lit le mot de passe sur la première ligne de l'entrée\n"
    "                        standard ; le mot de passe n'est jamais accepté en\n"
    "                        argument, où les autres utilisateurs le verraient\n"
    "  --timings             écrit sur la sortie d'erreur des lignes\n"
    "                        « zirired-timing: <ms> <événement> », <ms> comptées\n"
    "                        depuis le lancement du programme\n"
    "  --verbose             montre aussi les messages de Qt et du moteur web, pour\n"
    "                        un rapport d'anomalie (QT_LOGGING_RULES les montre aussi)\n"
    "  --help                affiche cette aide\n"
    "  --version             affiche la version\n"
    "  --                    fin des options (pour un DOCUMENT commençant par « - »)\n"
    "\n"
    "Les messages de l'envoi s'affichent sur la sortie d'erreur ; les échecs y sont\n"
    "précédés de « error: », ou écrits en rouge sur un terminal.\n"
    "\n"
    "Codes de sortie :\n"
    "  0  fax envoyé\n"
    "  1  échec de l'envoi (connexion, identifiants refusés, page inattendue,\n"
    "     délai dépassé...)\n"
    "  2  erreur d'utilisation, ou vérification refusée avant tout envoi (champ\n"
    "     vide, document introuvable, vide ou dont le chemin contient un caractère\n"
    "     de contrôle)\n"
    "  3  limite d'envoi de fax atteinte\n";

struct Request {
    enum class Mode { Help, Version, Send } mode = Mode::Send;
    QString to;
    QString document;
    std::optional<QString> login;
    std::optional<bool> hideSender;
    bool passwordStdin = false;
    bool timings = false;
    bool verbose = false;
};

// The problem in French, empty when the arguments make a valid request.
// A value is never echoed: it could be a password typed in the wrong place.
QString parseArguments(const QStringList &arguments, Request &request)
{
    bool send = false, help = false, version = false, hide = false, show = false, toGiven = false;
    bool optionsEnded = false;
    QStringList documents;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
            documents.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (name == QLatin1String("--password"))
            return QStringLiteral("le mot de passe n'est pas accepté en argument, où les autres "
                                  "utilisateurs de la machine pourraient le lire ; "
                                  "donnez-le sur l'entrée standard avec --password-stdin");

        if (name == QLatin1String("--to") || name == QLatin1String("--login")) {
            QString value;
            if (equals >= 0)
                value = argument.mid(equals + 1);
            else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                value = arguments.at(++i);
            else
                return QStringLiteral("valeur manquante après %1").arg(name);
            if (name == QLatin1String("--to")) {
                request.to = value;
                toGiven = true;
            } else {
                request.login = value;
            }
            continue;
        }

        bool *flag = nullptr;
        if (name == QLatin1String("--send"))
            flag = &send;
        else if (name == QLatin1String("--help"))
            flag = &help;
        else if (name == QLatin1String("--version"))
            flag = &version;
        else if (name == QLatin1String("--hide-sender"))
            flag = &hide;
        else if (name == QLatin1String("--show-sender"))
            flag = &show;
        else if (name == QLatin1String("--password-stdin"))
            flag = &request.passwordStdin;
        else if (name == QLatin1String("--timings"))
            flag = &request.timings;
        else if (name == QLatin1String("--verbose"))
            flag = &request.verbose;
        if (!flag)
            return QStringLiteral("option inconnue : %1").arg(name);
        if (equals >= 0)
            return QStringLiteral("l'option %1 ne prend pas de valeur").arg(name);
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
    if (!send)
        return QStringLiteral("indiquez --send, --help ou --version");
    if (!toGiven)
        return QStringLiteral("l'option --to (numéro du destinataire) est obligatoire");
    if (hide && show)
        return QStringLiteral("--hide-sender et --show-sender s'excluent");
    if (documents.isEmpty())
        return QStringLiteral("document à envoyer manquant");
    if (documents.size() > 1)
        return QStringLiteral("un seul document à la fois");
    request.mode = Request::Mode::Send;
    request.document = documents.first();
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

int send(const Request &request, char *program, const ProcessClock &clock)
{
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
    BrowserHost::prepareApplication(request.verbose);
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
    fax.recipient = request.to;
    fax.hideSender = request.hideSender.value_or(stored.hideSender);
    fax.document = request.document;  // made absolute by the submission
    fax.site = readSiteSettings(settingsPath);

    // The page lives in a view that is shown, for the engine to give it the keyboard
    // focus the file chooser needs, yet never on screen. Declared after the host: the
    // view goes first.
    std::unique_ptr<BrowserHost> host;
    QWebEngineView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(41, 41);
    host = std::make_unique<BrowserHost>(&view, nullptr);
    PageDriver driver(host.get());
    FaxSubmission submission(&driver);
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
    mark(QStringLiteral("window-shown"));

    int status = ExitFailed;
    try {
        const FaxOutcome outcome = submission.run(fax);
        switch (outcome.result) {
        case FaxOutcome::Result::Sent:
            status = ExitOk;
            break;
        case FaxOutcome::Result::QuotaReached:
            status = ExitQuota;
            break;
        case FaxOutcome::Result::Refused:
            printError(outcome.message);
            status = ExitUsage;
            break;
        case FaxOutcome::Result::Failed:
            status = ExitFailed;
            break;
        }
    } catch (const Error &error) {
        printError(error.message());
    } catch (const std::exception &error) {
        printError(QString::fromLocal8Bit(error.what()));
    }
    mark(QStringLiteral("finished %1").arg(status));
    return status;
}

} // namespace

bool isCommandLineInvocation(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const char *first = argv[1];
    return std::strcmp(first, "--send") == 0 || std::strcmp(first, "--help") == 0
        || std::strcmp(first, "--version") == 0;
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
        const QCoreApplication app(appArgc, appArgv);
        writeLine(stdout, QStringLiteral("\nFichier de réglages de ce programme : %1")
                              .arg(QDir::toNativeSeparators(settingsFileLocation(QCoreApplication::applicationFilePath()))));
        return ExitOk;
    }
    case Request::Mode::Version:
        writeLine(stdout, QStringLiteral("zirired " ZIRIRED_VERSION));
        return ExitOk;
    case Request::Mode::Send:
        break;
    }
    return send(request, argv[0], clock);
}
