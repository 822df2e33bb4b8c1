/*
 * Turns command-line words into CommandLineOptions or a usage error, in three passes.
 * wordUsageError first checks each word against the declared table before QCommandLineParser sees
 * it. The parser then reads the words. Finally readOptions applies the rules across options: it
 * picks the mode and hands over to the reader for listing, forgetting the password, or sending.
 * Each reader fills options as it goes and returns its first usage error as a French message, or
 * an empty string. isDeclaredOption exposes the same table so that misspelled options can be told
 * apart from others.
 */
#include "cli/CommandLineOptions.h"

#include "core/TextRules.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace {

// These are names without dashes, shared by the declaration, by declaredOption's lookup and by
// parser.isSet.
const QString Send = QStringLiteral("send");
const QString Journal = QStringLiteral("journal");
const QString Contacts = QStringLiteral("contacts");
const QString Help = QStringLiteral("help");
const QString Version = QStringLiteral("version");
const QString Verbose = QStringLiteral("verbose");
const QString To = QStringLiteral("to");
const QString Login = QStringLiteral("login");
const QString Name = QStringLiteral("name");
const QString HideSender = QStringLiteral("hide-sender");
const QString ShowSender = QStringLiteral("show-sender");
const QString PasswordStdin = QStringLiteral("password-stdin");
const QString Timings = QStringLiteral("timings");
const QString Limit = QStringLiteral("limit");
const QString Json = QStringLiteral("json");
const QString FromPrintQueue = QStringLiteral("from-print-queue");
const QString Cover = QStringLiteral("cover");
const QString NoCover = QStringLiteral("no-cover");
const QString Subject = QStringLiteral("subject");
const QString Message = QStringLiteral("message");
const QString MessageFile = QStringLiteral("message-file");
const QString Preview = QStringLiteral("preview");
const QString ForgetPassword = QStringLiteral("forget-password");

// Said by the print queue's backend, never by a user: left out of the help.
QCommandLineOption hiddenFlag(const QString &name)
{
    // HiddenFromHelp only affects the parser's generated help. The option is still accepted like
    // any other.
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// Every option, long only; those with a value name take a value. Their help is
// HelpText's, written by hand.
const QList<QCommandLineOption> &declaredOptions()
{
    // A function-local static built on the first call. declaredOption returns pointers into it,
    // and they stay valid for the rest of the program.
    static const QList<QCommandLineOption> options{
        QCommandLineOption(Send),
        QCommandLineOption(Journal),
        QCommandLineOption(Contacts),
        QCommandLineOption(Help),
        QCommandLineOption(Version),
        QCommandLineOption(Verbose),
        QCommandLineOption(To, QString(), QStringLiteral("NUMÉRO")),
        QCommandLineOption(Login, QString(), QStringLiteral("IDENTIFIANT")),
        QCommandLineOption(Name, QString(), QStringLiteral("NOM")),
        QCommandLineOption(HideSender),
        QCommandLineOption(ShowSender),
        QCommandLineOption(PasswordStdin),
        QCommandLineOption(Timings),
        QCommandLineOption(Limit, QString(), QStringLiteral("N")),
        QCommandLineOption(Json),
        QCommandLineOption(Cover),
        QCommandLineOption(NoCover),
        QCommandLineOption(Subject, QString(), QStringLiteral("TEXTE")),
        QCommandLineOption(Message, QString(), QStringLiteral("TEXTE")),
        QCommandLineOption(MessageFile, QString(), QStringLiteral("FICHIER")),
        QCommandLineOption(Preview, QString(), QStringLiteral("FICHIER")),
        QCommandLineOption(ForgetPassword),
        hiddenFlag(FromPrintQueue),
    };
    return options;
}

// The options that belong to some modes only; --verbose goes with all.
const QStringList SendOnly{To,     Login,   Name,    HideSender,  ShowSender, PasswordStdin, Timings,
                           FromPrintQueue, Cover, NoCover, Subject, Message, MessageFile, Preview};
// firstGiven checks these lists so that an option given in the wrong mode is named in the error.
// Limit belongs to --journal only; Json belongs to --journal or --contacts.
const QStringList JournalOnly{Limit};
const QStringList ListingOnly{Json};

// Takes the option as spelled, with its dashes. A word such as "-v" lacks the "--" and gets
// nullptr, so it is reported as unknown.
const QCommandLineOption *declaredOption(const QString &spelled)
{
    if (!spelled.startsWith(QLatin1String("--")))
        return nullptr;
    // names() holds names without dashes, so "--to" is compared as "to".
    const QString name = spelled.mid(2);
    const auto &options = declaredOptions();
    const auto found = std::find_if(options.cbegin(), options.cend(),
                                    [&](const QCommandLineOption &option) { return option.names().contains(name); });
    return found == options.cend() ? nullptr : &*found;
}

// What QCommandLineParser would read otherwise than we do, refused before it reads:
// a word of one dash (an option for it, never for us, but "-", standard input), the
// password as an argument, an unknown option, a value missing or taken from the next
// option, a value given to a flag. The first one, in the order given.
QString wordUsageError(const QStringList &arguments)
{
    // Returns the first fault in argument order. Later words are not looked at.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--" every word is positional, so checking stops there.
        if (argument == QLatin1String("--"))
            break;
        // Words without a leading dash, and "-" alone (the document on standard input), are
        // documents and are skipped.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        // For example, "--to=0123" gives spelled "--to" with a value attached. "--to=" also counts
        // as attached, because the word is longer than spelled.
        const QString spelled = argument.section(QLatin1Char('='), 0, 0);
        const bool valueAttached = argument.size() > spelled.size();
        // "--password" is not in the table. It is caught here so that it gets this guidance
        // instead of the unknown-option message.
        if (spelled == QLatin1String("--password"))
            return QStringLiteral("le mot de passe n'est pas accepté en argument, où les autres "
                                  "utilisateurs de la machine pourraient le lire ; "
                                  "donnez-le sur l'entrée standard avec --password-stdin");
        const QCommandLineOption *option = declaredOption(spelled);
        if (!option)
            return QStringLiteral("option inconnue : %1").arg(spelled);
        if (option->valueName().isEmpty()) {
            if (valueAttached)
                return QStringLiteral("l'option %1 ne prend pas de valeur").arg(spelled);
        } else if (!valueAttached) {
            // A value option without "=" takes the next word unless there is none or that word
            // starts with "--". So "--to --send" reports a missing value instead of using "--send"
            // as the number.
            if (i + 1 == arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--")))
                return QStringLiteral("valeur manquante après %1").arg(spelled);
            // Skips the consumed value so it is not checked as an option. For example, with
            // ["--to", "0123", "doc.pdf"], the loop goes from 0 straight to 2.
            ++i;
        }
    }
    return QString();
}

// The first of the options given that is one of names, with its dashes.
QString firstGiven(const QCommandLineParser &parser, const QStringList &names)
{
    // optionNames() lists options in the order given, so the match found is the earliest of them
    // on the command line.
    const QStringList given = parser.optionNames();
    const auto found = std::find_if(given.cbegin(), given.cend(), [&](const QString &n) { return names.contains(n); });
    return found == given.cend() ? QString() : QStringLiteral("--") + *found;
}

// A name the temporary copy can take as it is, in its folder and no other.
bool isPlainFileName(const QString &name)
{
    // For example, "fax.pdf" passes, while "a/b.pdf", "..", or an empty name fail.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !hasControlCharacter(name);
}

// The options of --journal and --contacts, read into options: the usage error, or empty.
QString readListingOptions(const QCommandLineParser &parser, const QString &mode, CommandLineOptions &options)
{
    // Send options are refused in a listing mode, and --limit is refused with --contacts.
    if (const QString option = firstGiven(parser, SendOnly); !option.isEmpty())
        return QStringLiteral("l'option %1 ne s'emploie pas avec %2").arg(option, mode);
    if (parser.isSet(Contacts)) {
        if (const QString option = firstGiven(parser, JournalOnly); !option.isEmpty())
            return QStringLiteral("l'option %1 ne s'emploie qu'avec --journal").arg(option);
    }
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("%1 ne prend pas de document").arg(mode);
    // "0", "-3" and "abc" all fail. toInt also clears ok on overflow.
    if (parser.isSet(Limit)) {
        bool ok = false;
        options.limit = parser.value(Limit).toInt(&ok);
        if (!ok || options.limit <= 0)
            return QStringLiteral("--limit attend un nombre entier supérieur à zéro");
    }
    options.json = parser.isSet(Json);
    // The mode is set only after every check above has passed.
    options.mode = parser.isSet(Contacts) ? CommandLineOptions::Mode::Contacts : CommandLineOptions::Mode::Journal;
    return QString();
}

// The cover page's options and --preview, read into options: the usage error, or
// empty. A subject or a message asks for a cover page.
QString readCoverOptions(const QCommandLineParser &parser, CommandLineOptions &options)
{
    const bool wordsGiven = parser.isSet(Subject) || parser.isSet(Message) || parser.isSet(MessageFile);
    if (parser.isSet(Cover) && parser.isSet(NoCover))
        return QStringLiteral("--cover et --no-cover s'excluent");
    if (parser.isSet(NoCover) && wordsGiven)
        return QStringLiteral("--subject, --message et --message-file vont sur la page de garde, "
                              "que --no-cover retire");
    if (parser.isSet(Message) && parser.isSet(MessageFile))
        return QStringLiteral("--message et --message-file s'excluent");
    // When neither option is given and no words are given, cover keeps the value
    // CommandLineOptions starts with.
    if (parser.isSet(Cover) || wordsGiven)
        options.cover = true;
    else if (parser.isSet(NoCover))
        options.cover = false;
    // Options that were not set read as empty strings.
    options.subject = parser.value(Subject);
    options.message = parser.value(Message);
    options.messageFile = parser.value(MessageFile);
    if (parser.isSet(Preview)) {
        options.previewPath = parser.value(Preview);
        // "-" is refused because the preview is written to a file path.
        if (options.previewPath.isEmpty() || options.previewPath == QLatin1String("-"))
            return QStringLiteral("--preview attend le chemin du fichier PDF à écrire");
        // This relies on readSendOptions having filled recipients before calling here.
        if (options.recipients.size() > 1)
            return QStringLiteral("--preview montre le fax d'un seul destinataire");
        if (options.documentFromStandardInput())
            return QStringLiteral("--preview ne s'emploie pas avec le document « - »");
    }
    return QString();
}

// The options of --forget-password (--login alone), read into options: the usage
// error, or empty.
QString readForgetOptions(const QCommandLineParser &parser, CommandLineOptions &options)
{
    // The options of every other mode, except --login, which --forget-password accepts.
    QStringList others = SendOnly + JournalOnly + ListingOnly;
    others.removeAll(Login);
    if (const QString option = firstGiven(parser, others); !option.isEmpty())
        return QStringLiteral("l'option %1 ne s'emploie pas avec --forget-password").arg(option);
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("--forget-password ne prend pas de document");
    if (parser.isSet(Login))
        options.login = parser.value(Login);
    options.mode = CommandLineOptions::Mode::ForgetPassword;
    return QString();
}

// The options of --send, read into options: the usage error, or empty.
QString readSendOptions(const QCommandLineParser &parser, CommandLineOptions &options)
{
    // mid(2) drops the dashes so the name can be matched against the unprefixed lists.
    if (const QString option = firstGiven(parser, JournalOnly + ListingOnly); !option.isEmpty()) {
        return JournalOnly.contains(option.mid(2))
            ? QStringLiteral("l'option %1 ne s'emploie qu'avec --journal").arg(option)
            : QStringLiteral("l'option %1 ne s'emploie qu'avec --journal ou --contacts").arg(option);
    }
    const QStringList documents = parser.positionalArguments();
    // Every --to is kept in order, so "--to A --to B" gives two recipients, sent in turn.
    options.recipients = parser.values(To);
    if (options.recipients.isEmpty())
        return QStringLiteral("l'option --to (numéro du destinataire) est obligatoire");
    const bool hide = parser.isSet(HideSender);
    const bool show = parser.isSet(ShowSender);
    if (hide && show)
        return QStringLiteral("--hide-sender et --show-sender s'excluent");
    if (documents.isEmpty())
        return QStringLiteral("document à envoyer manquant");
    // "-" is allowed only as the sole document.
    if (documents.size() > 1 && documents.contains(QStringLiteral("-")))
        return QStringLiteral("le document « - » (l'entrée standard) s'envoie seul");
    // Mode and documents are set before readCoverOptions, which tests documentFromStandardInput
    // and the number of recipients.
    options.mode = CommandLineOptions::Mode::Send;
    options.documents = documents;
    if (const QString error = readCoverOptions(parser, options); !error.isEmpty())
        return error;
    options.passwordFromStandardInput = parser.isSet(PasswordStdin);
    if (options.documentFromStandardInput() && options.passwordFromStandardInput)
        return QStringLiteral("--password-stdin et le document « - » liraient tous deux l'entrée standard ; "
                              "mettez le mot de passe dans le fichier de réglages, ou envoyez un fichier");
    // --name is accepted only with "-", where no file name is otherwise known.
    if (parser.isSet(Name)) {
        if (!options.documentFromStandardInput())
            return QStringLiteral("--name ne s'emploie qu'avec le document « - » (lu sur l'entrée standard)");
        options.documentName = parser.value(Name);
        if (!isPlainFileName(options.documentName))
            return QStringLiteral("--name attend un simple nom de fichier : ni vide, ni « . » ou « .. », "
                                  "sans « / », « \\ » ni caractère de contrôle");
    }
    if (parser.isSet(Login))
        options.login = parser.value(Login);
    // When neither option is given, hideSender keeps its initial value.
    if (hide || show)
        options.hideSender = hide;
    options.timings = parser.isSet(Timings);
    options.fromPrintQueue = parser.isSet(FromPrintQueue);
    return QString();
}

// The rules across options, on what the parser read: the usage error, or empty.
QString readOptions(const QCommandLineParser &parser, CommandLineOptions &options)
{
    // Help and Version are checked before anything else and skip every other check, including
    // conflicts between modes.
    if (parser.isSet(Help)) {
        options.mode = CommandLineOptions::Mode::Help;
        return QString();
    }
    if (parser.isSet(Version)) {
        options.mode = CommandLineOptions::Mode::Version;
        return QString();
    }
    options.verbose = parser.isSet(Verbose);
    const QStringList modes{Send, Journal, Contacts, ForgetPassword};
    QStringList given;
    for (const QString &mode : modes) {
        if (parser.isSet(mode))
            given.append(QStringLiteral("--") + mode);
    }
    // The first two conflicting modes are named in the fixed order send, journal, contacts,
    // forget-password. For example, "--contacts --send" reports "--send et --contacts s'excluent".
    if (given.size() > 1)
        return QStringLiteral("%1 et %2 s'excluent").arg(given.at(0), given.at(1));
    if (given.isEmpty())
        return QStringLiteral("indiquez --send, --journal, --contacts, --help ou --version");
    // given.first() carries the mode with its dashes, for use in the messages.
    if (parser.isSet(Journal) || parser.isSet(Contacts))
        return readListingOptions(parser, given.first(), options);
    if (parser.isSet(ForgetPassword))
        return readForgetOptions(parser, options);
    return readSendOptions(parser, options);
}

} // namespace

// A leading "zirired" is added because the parser treats the first word as the program name.
ParsedArguments parseArguments(const QStringList &arguments)
{
    if (const QString usageError = wordUsageError(arguments); !usageError.isEmpty())
        return {std::nullopt, usageError};
    QCommandLineParser parser;
    parser.addOptions(declaredOptions());
    // The words checked, it reads each of them as we do: this fails no more.
    if (!parser.parse(QStringList{QStringLiteral("zirired")} + arguments))
        return {std::nullopt, parser.errorText()};
    CommandLineOptions options;
    if (const QString usageError = readOptions(parser, options); !usageError.isEmpty())
        return {std::nullopt, usageError};
    return {options, QString()};
}

// Expects the name with its dashes. For example, "--to" is declared, but "to" is not.
bool isDeclaredOption(const QString &name)
{
    return declaredOption(name) != nullptr;
}
