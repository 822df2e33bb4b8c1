// The parts of the command line, called directly: what the arguments ask for or why
// they are refused, the lines and the exit status a send ends on, the timing lines,
// the copy of standard input and the terminal. tst_commandline runs the program.
#include "cli/CommandLineOptions.h"
#include "cli/ContactListing.h"
#include "cli/HelpText.h"
#include "cli/JournalListing.h"
#include "cli/RecipientLookup.h"
#include "cli/RecipientSummary.h"
#include "cli/SendExitStatus.h"
#include "cli/StandardInputDocument.h"
#include "cli/StatusPrinter.h"
#include "cli/TimingLines.h"
#include "platform/TerminalInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// A value that must never reach a usage error: usageErrors passes it in many forms, including as
// the value of an unknown option, and checks that no message contains it.
const QString Password = QStringLiteral("Zq9-secret");
// A recipient with a plus sign and spaces, so the rows also show that a --to value reaches the
// options exactly as typed, with nothing stripped or regrouped.
const QString Recipient = QStringLiteral("+33 1 23 45 67 89");
// A document given as a plain argument; sendArguments expects it alone in documents, while
// documentName still comes out as "document.pdf".
const QString Pdf = QStringLiteral("doc.pdf");

// What a stream was given, read back from the start.
QByteArray writtenTo(std::FILE *stream)
{
    // Flushing first puts every buffered write into the file, so ftell reports the full count:
    // after writing 12 bytes, the position is 12 and 12 bytes are read back.
    std::fflush(stream);
    const long size = std::ftell(stream);
    // Rewinding sets the position back to 0 so fread returns the bytes from the first one, not
    // from the end where the writes left it.
    std::rewind(stream);
    QByteArray bytes(size, '\0');
    // Shrinks the buffer to what fread really returned, so a short read leaves no trailing zero
    // bytes to make a comparison fail.
    bytes.resize(qsizetype(std::fread(bytes.data(), 1, size_t(size), stream)));
    return bytes;
}

// A stream for a part to write into, closed with the test row.
struct TemporaryStream {
    // tmpfile can return null, so every test that uses one checks file first, and the destructor
    // closes it only when it was opened.
    std::FILE *file = std::tmpfile();
    ~TemporaryStream()
    {
        if (file)
            std::fclose(file);
    }
    // Decoded with the local 8-bit codec, the same bytes a terminal would show; each call flushes
    // and reads the whole stream again from its start.
    QString text() const { return QString::fromLocal8Bit(writtenTo(file)); }
};

// Started before main(): what any clock counting from the process start must exceed.
QElapsedTimer sinceStaticInitialisation = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
}();

} // namespace

// QTest::addColumn and QFETCH store their values in QVariant, so each custom type used as a column
// must be declared as a metatype.
Q_DECLARE_METATYPE(CommandLineOptions::Mode)
Q_DECLARE_METATYPE(std::optional<FaxOutcome>)
Q_DECLARE_METATYPE(SendEnd)
Q_DECLARE_METATYPE(StandardInputCopy)
Q_DECLARE_METATYPE(QList<Contact>)

class TestCommandLineUnits : public QObject {
    Q_OBJECT
private slots:
    // Each name_data slot fills a table of rows, and QTest then runs the slot of the same name
    // once for each row, reading the columns back with QFETCH.
    void sendArguments_data();
    void sendArguments();
    void modeArguments_data();
    void modeArguments();
    void usageErrors_data();
    void usageErrors();
    void documentsAndCoverArguments_data();
    void documentsAndCoverArguments();
    void printQueueOrigin_data();
    void printQueueOrigin();
    void hiddenOptionLeftOutOfTheHelp();
    void recipientsByName_data();
    void recipientsByName();
    void recipientsByNameStopAtTheFirstError();
    void contactListing_data();
    void contactListing();
    void journalListingNamesContacts();
    void journalListingPages_data();
    void journalListingPages();
    void recipientSummary_data();
    void recipientSummary();
    void exitStatusOfTheSend_data();
    void exitStatusOfTheSend();
    void statusLines_data();
    void statusLines();
    void timingLines();
    void processClockCountsFromTheProcessStart();
    void standardInputCopiedIntoAPrivateFolder();
    void standardInputCopyStoppedOrFailed_data();
    void standardInputCopyStoppedOrFailed();
    void standardInputWithoutATemporaryFolder();
    void terminalEchoTurnedOffAndBack();
    void noTerminalNoEcho();
};

// Argument lists that parseArguments must accept as a send. Unset fields are coded in the columns:
// a null login means no --login, and hideSender is -1 for neither option, 0 for --show-sender and
// 1 for --hide-sender.
void TestCommandLineUnits::sendArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("documentName");
    QTest::addColumn<QString>("login");  // null: none given
    QTest::addColumn<int>("hideSender");  // -1: none given
    QTest::addColumn<bool>("passwordFromStandardInput");
    QTest::addColumn<bool>("timings");
    QTest::addColumn<bool>("verbose");
    // Every row without --name expects this name, even for a named file: the default is filled in
    // whether or not the document comes from standard input.
    const QString standardName = QStringLiteral("document.pdf");

    // The shortest accepted send: the mode, one --to and one document, with every optional field
    // left unset or false.
    QTest::newRow("the least") << QStringList{"--send", "--to", Recipient, Pdf} << QStringList{Recipient} << Pdf
                               << standardName << QString() << -1 << false << false << false;
    // Every send flag and valued option together, to show none of them excludes another;
    // --password-stdin only sets a flag here, nothing is read.
    QTest::newRow("every send option")
        << QStringList{"--send", "--to", "1", "--login", "me", "--password-stdin", "--hide-sender", "--timings",
                       "--verbose", Pdf}
        << QStringList{"1"} << Pdf << standardName << "me" << 1 << true << true << true;
    // --show-sender sets hideSender to false rather than leaving it unset, so the settings file is
    // overridden in both directions.
    QTest::newRow("--show-sender") << QStringList{"--send", "--show-sender", "--to", "1", Pdf} << QStringList{"1"}
                                   << Pdf << standardName << QString() << 0 << false << false << false;
    // --to repeats, in either the "--to value" or the "--to=value" form, and the values keep the
    // order given: 1, 2, 3.
    QTest::newRow("recipients in the order given")
        << QStringList{"--send", "--to", "1", "--to=2", "--to", "3", Pdf} << QStringList{"1", "2", "3"} << Pdf
        << standardName << QString() << -1 << false << false << false;
    // Options and documents may come in any order: the document first, then --to and --login,
    // gives the same result as the reverse.
    QTest::newRow("options after the document") << QStringList{"--send", Pdf, "--to", "1", "--login", "me"}
                                                << QStringList{"1"} << Pdf << standardName << "me" << -1 << false
                                                << false << false;
    // A repeated valued option keeps its last value: "a" then "b" leaves login "b", with no error
    // for the repeat.
    QTest::newRow("the last login given") << QStringList{"--send", "--to", "1", "--login", "a", "--login=b", Pdf}
                                          << QStringList{"1"} << Pdf << standardName << "b" << -1 << false << false
                                          << false;
    // A flag given twice is the same as given once, and no error is raised for the repeat.
    QTest::newRow("a flag given twice") << QStringList{"--send", "--hide-sender", "--to", "1", "--hide-sender", Pdf}
                                        << QStringList{"1"} << Pdf << standardName << QString() << 1 << false << false
                                        << false;
    // A value is the next argument unless that starts with "--"; after "=", anything.
    QTest::newRow("a value of one dash") << QStringList{"--send", "--to", "-3", Pdf} << QStringList{"-3"} << Pdf
                                         << standardName << QString() << -1 << false << false << false;
    // A lone "-" after --to is its value, not standard input: only an argument starting with "--"
    // is refused as a value.
    QTest::newRow("a value that is a dash") << QStringList{"--send", "--to", "-", Pdf} << QStringList{"-"} << Pdf
                                            << standardName << QString() << -1 << false << false << false;
    // After "=", the whole rest of the argument is the value, so "--to=--1" gives "--1" where
    // "--to --1" would be a missing value.
    QTest::newRow("a value after = that starts with --")
        << QStringList{"--send", "--to=--1", "--login=--me", Pdf} << QStringList{"--1"} << Pdf << standardName
        << "--me" << -1 << false << false << false;
    // The argument is split at its first "=" only: "--to=1=2" gives the option "to" with the value
    // "1=2".
    QTest::newRow("a value holding =") << QStringList{"--send", "--to=1=2", Pdf} << QStringList{"1=2"} << Pdf
                                       << standardName << QString() << -1 << false << false << false;
    // Left to the field checks, which refuse it with the window's words.
    QTest::newRow("an empty recipient after =") << QStringList{"--send", "--to=", Pdf} << QStringList{""} << Pdf
                                                << standardName << QString() << -1 << false << false << false;
    // An empty value counts as given: login is set and empty, unlike the unset login of the rows
    // above.
    QTest::newRow("an empty login") << QStringList{"--send", "--to", "1", "--login", "", Pdf} << QStringList{"1"}
                                    << Pdf << standardName << "" << -1 << false << false << false;
    // Standard input, and what ends the options.
    QTest::newRow("the document from standard input") << QStringList{"--send", "--to", "1", "-"}
                                                      << QStringList{"1"} << "-" << standardName << QString() << -1
                                                      << false << false << false;
    // The name given for standard input is kept as typed, spaces and accented letters included.
    QTest::newRow("--name for standard input") << QStringList{"--send", "--to", "1", "--name", "lettre été.pdf", "-"}
                                               << QStringList{"1"} << "-" << "lettre été.pdf" << QString() << -1
                                               << false << false << false;
    // --name may come after the "-" it names, since options and documents are collected in any
    // order.
    QTest::newRow("--name=value") << QStringList{"--send", "--to", "1", "-", "--name=a.doc"} << QStringList{"1"}
                                  << "-" << "a.doc" << QString() << -1 << false << false << false;
    // After "--", each argument is a document, even one shaped like an option.
    QTest::newRow("a document named like an option, after --")
        << QStringList{"--send", "--to", "1", "--", "--fax.pdf"} << QStringList{"1"} << "--fax.pdf" << standardName
        << QString() << -1 << false << false << false;
    // Even "--password", refused everywhere else, is only a file name after "--".
    QTest::newRow("the password option as a document, after --")
        << QStringList{"--send", "--to", "1", "--", "--password"} << QStringList{"1"} << "--password"
        << standardName << QString() << -1 << false << false << false;
    // A single-dash word, refused as an unknown option before "--", is a document after it.
    QTest::newRow("a document of one dash word, after --") << QStringList{"--send", "--to", "1", "--", "-p"}
                                                           << QStringList{"1"} << "-p" << standardName << QString()
                                                           << -1 << false << false << false;
    // Only the first "--" ends the options; a second one is a document named "--".
    QTest::newRow("a second -- is a document") << QStringList{"--send", "--to", "1", "--", "--"} << QStringList{"1"}
                                               << "--" << standardName << QString() << -1 << false << false << false;
    // An empty argument is accepted as a document name here; parsing makes no check on what a
    // document path holds.
    QTest::newRow("a document named by an empty argument") << QStringList{"--send", "--to", "1", ""}
                                                           << QStringList{"1"} << "" << standardName << QString()
                                                           << -1 << false << false << false;
}

// Parses each row's arguments and compares every send field with the columns, decoding the null
// and -1 markers of the data.
void TestCommandLineUnits::sendArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, recipients);
    QFETCH(QString, document);
    QFETCH(QString, documentName);
    QFETCH(QString, login);
    QFETCH(int, hideSender);
    QFETCH(bool, passwordFromStandardInput);
    QFETCH(bool, timings);
    QFETCH(bool, verbose);

    const ParsedArguments parsed = parseArguments(arguments);

    // On failure the message is the parser's own usage error, so a broken row shows why it was
    // refused.
    QVERIFY2(parsed.options, qPrintable(parsed.usageError));
    // A parse that succeeds carries no usage error: the options and the error are never both set.
    QCOMPARE(parsed.usageError, QString());
    const CommandLineOptions &options = *parsed.options;
    QCOMPARE(options.mode, CommandLineOptions::Mode::Send);
    QCOMPARE(options.recipients, recipients);
    QCOMPARE(options.documents, QStringList{document});
    // documentFromStandardInput is true exactly when the single document is "-", as in the
    // standard input rows; the "--" row shows a document after the end of the options does not
    // count.
    QCOMPARE(options.documentFromStandardInput(), document == QLatin1String("-"));
    QCOMPARE(options.documentName, documentName);
    // login is optional: present in the options exactly when the row gives a non-null string, the
    // empty one included.
    QCOMPARE(options.login.has_value(), !login.isNull());
    if (!login.isNull())
        QCOMPARE(*options.login, login);
    // hideSender is present only when one of the two sender options was given, and then true for
    // --hide-sender.
    QCOMPARE(options.hideSender.has_value(), hideSender >= 0);
    if (hideSender >= 0)
        QCOMPARE(*options.hideSender, hideSender == 1);
    QCOMPARE(options.passwordFromStandardInput, passwordFromStandardInput);
    QCOMPARE(options.timings, timings);
    QCOMPARE(options.verbose, verbose);
}

// Argument lists for the modes other than a send. limit defaults to 20 and json to false whenever
// they are not given.
void TestCommandLineUnits::modeArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineOptions::Mode>("mode");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("json");
    using Mode = CommandLineOptions::Mode;
    // Without --limit the journal listing is limited to 20 entries.
    QTest::newRow("--journal") << QStringList{"--journal"} << Mode::Journal << 20 << false;
    QTest::newRow("--journal --limit --json") << QStringList{"--journal", "--limit", "5", "--json"} << Mode::Journal
                                              << 5 << true;
    QTest::newRow("--limit=value") << QStringList{"--journal", "--limit=7"} << Mode::Journal << 7 << false;
    // Only the last --limit is checked: the earlier "0", refused when alone, is replaced by "3"
    // before the value is checked.
    QTest::newRow("the last --limit given") << QStringList{"--journal", "--limit", "0", "--limit", "3"}
                                            << Mode::Journal << 3 << false;
    // --verbose is accepted by the listing modes as well as by a send, unlike the send options
    // refused in usageErrors.
    QTest::newRow("--verbose with --journal") << QStringList{"--journal", "--verbose"} << Mode::Journal << 20 << false;
    QTest::newRow("--contacts") << QStringList{"--contacts"} << Mode::Contacts << 20 << false;
    QTest::newRow("--contacts --json") << QStringList{"--contacts", "--json"} << Mode::Contacts << 20 << true;
    // The mode option can come after the options that go with it.
    QTest::newRow("--json before --contacts") << QStringList{"--json", "--contacts"} << Mode::Contacts << 20 << true;
    QTest::newRow("--verbose with --contacts") << QStringList{"--contacts", "--verbose"} << Mode::Contacts << 20
                                               << false;
    QTest::newRow("--help") << QStringList{"--help"} << Mode::Help << 20 << false;
    QTest::newRow("--version") << QStringList{"--version"} << Mode::Version << 20 << false;
    // Asking for help is never a mistake, whatever else is wrong across the options.
    QTest::newRow("--help after --send") << QStringList{"--send", "--help"} << Mode::Help << 20 << false;
    // Even two modes and a listing option with a send option, each refused otherwise, give way to
    // --help.
    QTest::newRow("--help over options of both modes")
        << QStringList{"--send", "--journal", "--json", "--to", "1", "--help"} << Mode::Help << 20 << false;
    // Between --help and --version, help wins whichever comes first.
    QTest::newRow("--help over --version") << QStringList{"--version", "--help"} << Mode::Help << 20 << false;
    // --version also ends a send that lacks its document, without reporting it.
    QTest::newRow("--version over a missing document") << QStringList{"--send", "--version"} << Mode::Version << 20
                                                       << false;
}

// Checks the mode of each row; limit and json are compared only for the two listing modes, the
// only ones the rows give them for.
void TestCommandLineUnits::modeArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineOptions::Mode, mode);
    QFETCH(int, limit);
    QFETCH(bool, json);

    const ParsedArguments parsed = parseArguments(arguments);

    QVERIFY2(parsed.options, qPrintable(parsed.usageError));
    QCOMPARE(parsed.options->mode, mode);
    // Help and version rows carry 20 and false only to fill the columns; those fields are not
    // checked for them.
    if (mode == CommandLineOptions::Mode::Journal || mode == CommandLineOptions::Mode::Contacts) {
        QCOMPARE(parsed.options->limit, limit);
        QCOMPARE(parsed.options->json, json);
    }
}

// Argument lists parseArguments must refuse, each with its exact message. Groups of rows fix which
// rule is checked first when several are broken: the first word error in argument order, then the
// rules across options.
void TestCommandLineUnits::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usageError");
    // The password refusal does not quote the value, so a password typed by mistake is never
    // printed back.
    const QString asArgument = QStringLiteral(
        "le mot de passe n'est pas accepté en argument, où les autres utilisateurs de la machine pourraient le lire ; "
        "donnez-le sur l'entrée standard avec --password-stdin");
    const QString missingTo = QStringLiteral("valeur manquante après --to");

    // The password, never taken, never echoed.
    QTest::newRow("--password with a value") << QStringList{"--send", "--to", Recipient, "--password", Password, Pdf}
                                             << asArgument;
    // The "=" form is refused with the same message, and its value is not echoed either.
    QTest::newRow("--password=value") << QStringList{"--send", "--to", Recipient, "--password=" + Password, Pdf}
                                      << asArgument;
    // Refused even with no value after it: the option itself is what is refused, not a missing
    // value.
    QTest::newRow("--password alone") << QStringList{"--send", "--to", Recipient, Pdf, "--password"} << asArgument;

    // Words that are not our options.
    QTest::newRow("unknown option") << QStringList{"--send", "--to", Recipient, "--colour", Pdf}
                                    << "option inconnue : --colour";
    // The message stops at "=": "--pass=Zq9-secret" is reported as "--pass", so a mistyped
    // password option does not leak its value.
    QTest::newRow("unknown option, its value not echoed")
        << QStringList{"--send", "--pass=" + Password, "--to", Recipient, Pdf} << "option inconnue : --pass";
    // Only double-dash words are options; a single-dash word before "--" is refused rather than
    // read as a document or letters.
    QTest::newRow("single-dash option") << QStringList{"--send", "-p", "--to", Recipient, Pdf}
                                        << "option inconnue : -p";
    // QCommandLineParser would read these as letters, or as a long option.
    QTest::newRow("single-dash letters") << QStringList{"--send", "-pq", "--to", Recipient, Pdf}
                                         << "option inconnue : -pq";
    // "-to" is not a shorter spelling of "--to": single-dash words are refused even when the rest
    // is one of the options.
    QTest::newRow("single-dash word of one of ours") << QStringList{"--send", "-to", Recipient, Pdf}
                                                     << "option inconnue : -to";
    // The single-dash form is also cut at "=", so "-p=" followed by a value reports only "-p".
    QTest::newRow("single-dash option, its value not echoed")
        << QStringList{"--send", "-p=" + Password, "--to", Recipient, Pdf} << "option inconnue : -p";
    // Three dashes are not trimmed to an option name: "---to" is unknown.
    QTest::newRow("three dashes") << QStringList{"--send", "---to", Recipient, Pdf} << "option inconnue : ---to";
    // With nothing between the dash and "=", the name reported is "-" and the value after "=" is
    // dropped.
    QTest::newRow("a dash and =") << QStringList{"--send", "-=" + Password, "--to", Recipient, Pdf}
                                  << "option inconnue : -";
    // Option names are matched with their case: "--TO" is unknown.
    QTest::newRow("a name in another case") << QStringList{"--send", "--TO", Recipient, Pdf}
                                            << "option inconnue : --TO";

    // Values: missing, or the next option taken for one.
    QTest::newRow("missing value at the end") << QStringList{"--send", Pdf, "--to"} << missingTo;
    // The next argument starts with "--", so it is not taken as the value of --to, and --to lacks
    // its value.
    QTest::newRow("option where a value belongs") << QStringList{"--send", "--to", "--hide-sender", Pdf} << missingTo;
    // "--" is not taken as a value either, even though it ends the options elsewhere.
    QTest::newRow("-- where a value belongs") << QStringList{"--send", "--to", "--", Pdf} << missingTo;
    // The missing value is reported instead of the unknown option, and the text after "=" is not
    // echoed.
    QTest::newRow("unknown option where a value belongs") << QStringList{"--send", "--to", "--x=" + Password, Pdf}
                                                          << missingTo;
    QTest::newRow("missing login value") << QStringList{"--send", "--to", Recipient, Pdf, "--login"}
                                         << "valeur manquante après --login";
    QTest::newRow("missing limit value") << QStringList{"--journal", "--limit"} << "valeur manquante après --limit";
    // A flag given with "=" is refused even when the text after it looks like a yes.
    QTest::newRow("value given to a flag") << QStringList{"--send", "--timings=yes", "--to", Recipient, Pdf}
                                           << "l'option --timings ne prend pas de valeur";
    // Even an empty value after "=" counts as given to a flag.
    QTest::newRow("empty value given to a flag") << QStringList{"--send", "--json=", "--to", Recipient, Pdf}
                                                 << "l'option --json ne prend pas de valeur";
    // The value check comes before the rule between modes: --send with --journal would clash, but
    // the "=" is reported first and without its value.
    QTest::newRow("value given to --send") << QStringList{"--journal", "--send=" + Password}
                                           << "l'option --send ne prend pas de valeur";
    // Unlike the rules between options, a word error is reported even when --help is given.
    QTest::newRow("value given to --help") << QStringList{"--help=1"} << "l'option --help ne prend pas de valeur";

    // The first of those, in the order given; before any rule across options or --help.
    QTest::newRow("unknown option before the password")
        << QStringList{"--send", "--colour", "--password", Password} << "option inconnue : --colour";
    QTest::newRow("the password before an unknown option")
        << QStringList{"--send", "--password", Password, "--colour"} << asArgument;
    // The missing value of --to comes before the value wrongly given to --timings, in argument
    // order.
    QTest::newRow("a missing value before a flag's value") << QStringList{"--send", "--to", "--timings=1"}
                                                           << missingTo;
    // An unknown option is reported even with --help first: word errors come before --help wins.
    QTest::newRow("an unknown option before --help") << QStringList{"--help", "--colour"}
                                                     << "option inconnue : --colour";
    // "-p" is taken as the value of --to, not as an option, so the first unknown option is
    // "--colour".
    QTest::newRow("a value, not an option, before an unknown one")
        << QStringList{"--send", "--to", "-p", "--colour", Pdf} << "option inconnue : --colour";

    // The rules of a send.
    const QString noMode = QStringLiteral("indiquez --send, --journal, --contacts, --help ou --version");
    // With no argument at all, the message lists each mode that may be asked for.
    QTest::newRow("no mode") << QStringList{} << noMode;
    // --verbose goes with a mode and does not make one.
    QTest::newRow("--verbose alone") << QStringList{"--verbose"} << noMode;
    // --from-print-queue alone is no mode either; the message is the same as with no argument.
    QTest::newRow("--from-print-queue without --send") << QStringList{"--from-print-queue"} << noMode;
    // With a listing mode, the option is refused by name, not hidden.
    QTest::newRow("--from-print-queue with --journal") << QStringList{"--journal", "--from-print-queue"}
                                                       << "l'option --from-print-queue ne s'emploie pas avec --journal";
    QTest::newRow("--from-print-queue with --contacts")
        << QStringList{"--contacts", "--from-print-queue"}
        << "l'option --from-print-queue ne s'emploie pas avec --contacts";
    // The hidden option is a flag like the others and refuses a value the same way.
    QTest::newRow("value given to --from-print-queue")
        << QStringList{"--send", "--from-print-queue=1", "--to", Recipient, Pdf}
        << "l'option --from-print-queue ne prend pas de valeur";
    // A send needs at least one --to; a document alone is refused.
    QTest::newRow("no recipient option") << QStringList{"--send", Pdf}
                                         << "l'option --to (numéro du destinataire) est obligatoire";
    // A send needs at least one document after its options.
    QTest::newRow("no document") << QStringList{"--send", "--to", Recipient} << "document à envoyer manquant";
    // A trailing "--" with nothing after it adds no document.
    QTest::newRow("only options after --") << QStringList{"--send", "--to", Recipient, "--"}
                                           << "document à envoyer manquant";
    // "-" must be the only document: mixing standard input with files is refused.
    QTest::newRow("standard input among documents") << QStringList{"--send", "--to", Recipient, Pdf, "-"}
                                                    << "le document « - » (l'entrée standard) s'envoie seul";
    // The two cover options contradict each other, whatever order they come in.
    QTest::newRow("both cover options") << QStringList{"--send", "--to", Recipient, "--cover", "--no-cover", Pdf}
                                        << "--cover et --no-cover s'excluent";
    // Subject, message and message file fill the cover page, so asking for none of it while
    // removing the page is refused.
    QTest::newRow("a subject without cover page")
        << QStringList{"--send", "--to", Recipient, "--no-cover", "--subject", "Bail", Pdf}
        << "--subject, --message et --message-file vont sur la page de garde, que --no-cover retire";
    // A cover message comes from one place only.
    QTest::newRow("both messages")
        << QStringList{"--send", "--to", Recipient, "--message", "Bonjour", "--message-file", "m.txt", Pdf}
        << "--message et --message-file s'excluent";
    // A preview is of one recipient's fax, so two --to are refused with it.
    QTest::newRow("a preview for two recipients")
        << QStringList{"--send", "--to", Recipient, "--to", "2", "--preview", "a.pdf", Pdf}
        << "--preview montre le fax d'un seul destinataire";
    // A preview is refused when the document is read from standard input.
    QTest::newRow("a preview of standard input") << QStringList{"--send", "--to", Recipient, "--preview", "a.pdf", "-"}
                                                 << "--preview ne s'emploie pas avec le document « - »";
    // "-" is not a preview path: the preview is written to a file, not to standard output.
    QTest::newRow("a preview to standard output") << QStringList{"--send", "--to", Recipient, "--preview", "-", Pdf}
                                                  << "--preview attend le chemin du fichier PDF à écrire";
    // --preview needs its path as the next argument.
    QTest::newRow("a preview without its path") << QStringList{"--send", "--to", Recipient, Pdf, "--preview"}
                                                << "valeur manquante après --preview";
    // Cover page options are refused by name in a listing mode.
    QTest::newRow("cover option with --journal") << QStringList{"--journal", "--cover"}
                                                 << "l'option --cover ne s'emploie pas avec --journal";
    // The two caller options contradict each other.
    QTest::newRow("both caller options") << QStringList{"--send", "--to", Recipient, "--hide-sender", "--show-sender", Pdf}
                                         << "--hide-sender et --show-sender s'excluent";
    // The missing --to is reported before the clash between the two caller options, the send rules
    // being checked in that order.
    QTest::newRow("a missing recipient before both caller options")
        << QStringList{"--send", "--hide-sender", "--show-sender", Pdf}
        << "l'option --to (numéro du destinataire) est obligatoire";

    // A document from standard input.
    const QString badName = QStringLiteral(
        "--name attend un simple nom de fichier : ni vide, ni « . » ou « .. », sans « / », « \\ » ni caractère de "
        "contrôle");
    // Both would read standard input, so the pair is refused; the message points to the settings
    // file or to a file document instead.
    QTest::newRow("--password-stdin with the document from standard input")
        << QStringList{"--send", "--to", Recipient, "--password-stdin", "-"}
        << "--password-stdin et le document « - » liraient tous deux l'entrée standard ; mettez le mot de passe "
           "dans le fichier de réglages, ou envoyez un fichier";
    // --name is only for a document from standard input, which has no name of its own.
    QTest::newRow("--name without the document from standard input")
        << QStringList{"--send", "--to", Recipient, "--name", "a.pdf", Pdf}
        << "--name ne s'emploie qu'avec le document « - » (lu sur l'entrée standard)";
    // With a file as the document, --name is refused for its place before its value: the empty
    // name is not the error reported.
    QTest::newRow("--name with a bad name and a file") << QStringList{"--send", "--to", Recipient, "--name=", Pdf}
                                                       << "--name ne s'emploie qu'avec le document « - » (lu sur "
                                                          "l'entrée standard)";
    // The name is refused if it holds a slash, so it cannot point outside the folder the document
    // is copied into.
    QTest::newRow("--name with a slash") << QStringList{"--send", "--to", Recipient, "--name", "../a.pdf", "-"}
                                         << badName;
    // Backslashes are refused as well.
    QTest::newRow("--name with a backslash") << QStringList{"--send", "--to", Recipient, "--name", "..\\a.pdf", "-"}
                                             << badName;
    // "." and ".." are refused even though they hold no slash.
    QTest::newRow("--name of a dot") << QStringList{"--send", "--to", Recipient, "--name", ".", "-"} << badName;
    QTest::newRow("--name of two dots") << QStringList{"--send", "--to", Recipient, "--name=..", "-"} << badName;
    // With "-" as the document, an empty name is a bad name.
    QTest::newRow("--name empty") << QStringList{"--send", "--to", Recipient, "--name=", "-"} << badName;
    // A control character such as a line break is refused in the name.
    QTest::newRow("--name with a line break") << QStringList{"--send", "--to", Recipient, "--name", "a\nb.pdf", "-"}
                                              << badName;
    // --name needs its value like any other valued option.
    QTest::newRow("--name without a value") << QStringList{"--send", "--to", Recipient, "-", "--name"}
                                            << "valeur manquante après --name";

    // The listing of the journal.
    const QString badLimit = QStringLiteral("--limit attend un nombre entier supérieur à zéro");
    // Zero, a negative number, a word, a number beyond an int and an empty value all give the same
    // message.
    QTest::newRow("--limit 0") << QStringList{"--journal", "--limit", "0"} << badLimit;
    QTest::newRow("--limit negative") << QStringList{"--journal", "--limit", "-3"} << badLimit;
    QTest::newRow("--limit not a number") << QStringList{"--journal", "--limit", "dix"} << badLimit;
    // 99999999999 is beyond a 32-bit int, so it is refused rather than wrapped.
    QTest::newRow("--limit beyond an integer") << QStringList{"--journal", "--limit=99999999999"} << badLimit;
    QTest::newRow("--limit empty") << QStringList{"--journal", "--limit="} << badLimit;
    // Two modes together are refused, whatever the rest of the arguments.
    QTest::newRow("--send with --journal") << QStringList{"--journal", "--send", "--to", Recipient, Pdf}
                                           << "--send et --journal s'excluent";
    // A send option with a listing mode is refused by name.
    QTest::newRow("send option with --journal") << QStringList{"--journal", "--to", Recipient}
                                                << "l'option --to ne s'emploie pas avec --journal";
    // Of several send options, only the first is named: "--timings" here, not "--to" or "--login".
    QTest::newRow("the first send option with --journal")
        << QStringList{"--journal", "--timings", "--to", Recipient, "--login", "me"}
        << "l'option --timings ne s'emploie pas avec --journal";
    // The send option is reported even after a document, before the document itself is refused.
    QTest::newRow("a send option before a document with --journal") << QStringList{"--journal", Pdf, "--show-sender"}
                                                                    << "l'option --show-sender ne s'emploie pas avec "
                                                                       "--journal";
    // A listing mode takes no document.
    QTest::newRow("document with --journal") << QStringList{"--journal", Pdf} << "--journal ne prend pas de document";
    // The document is reported before the bad --limit, although --limit comes first in the
    // arguments.
    QTest::newRow("a document before a bad limit") << QStringList{"--journal", "--limit", "0", Pdf}
                                                   << "--journal ne prend pas de document";
    // --json is refused by name with a send.
    QTest::newRow("--json with --send") << QStringList{"--send", "--json", "--to", Recipient, Pdf}
                                        << "l'option --json ne s'emploie qu'avec --journal ou --contacts";
    // --limit is refused with a send; the message names the one mode it goes with.
    QTest::newRow("--limit with --send") << QStringList{"--send", "--limit", "3", "--to", Recipient, Pdf}
                                         << "l'option --limit ne s'emploie qu'avec --journal";
    // --json with a send is reported before the missing --to.
    QTest::newRow("a journal option before a missing recipient")
        << QStringList{"--send", "--json", Pdf} << "l'option --json ne s'emploie qu'avec --journal ou --contacts";
    // Of the two listing options given with a send, only the first is named.
    QTest::newRow("the first journal option given with --send")
        << QStringList{"--send", "--limit=3", "--json", "--to", Recipient, Pdf}
        << "l'option --limit ne s'emploie qu'avec --journal";

    // The listing of the address book.
    QTest::newRow("--contacts with --send") << QStringList{"--contacts", "--send", "--to", Recipient, Pdf}
                                            << "--send et --contacts s'excluent";
    // The message names --send first whatever the order of the two modes.
    QTest::newRow("--send with --contacts") << QStringList{"--send", "--to", Recipient, Pdf, "--contacts"}
                                            << "--send et --contacts s'excluent";
    // The two listing modes exclude each other too.
    QTest::newRow("--contacts with --journal") << QStringList{"--contacts", "--journal"}
                                               << "--journal et --contacts s'excluent";
    // With all three modes, the pair reported is --send with --journal.
    QTest::newRow("all three modes") << QStringList{"--contacts", "--journal", "--send"}
                                     << "--send et --journal s'excluent";
    // A send option is also refused by name with --contacts.
    QTest::newRow("send option with --contacts") << QStringList{"--contacts", "--to", "Dupont"}
                                                 << "l'option --to ne s'emploie pas avec --contacts";
    // --limit goes with the journal only, not with --contacts.
    QTest::newRow("--limit with --contacts") << QStringList{"--contacts", "--limit", "3"}
                                             << "l'option --limit ne s'emploie qu'avec --journal";
    // --contacts takes no document either.
    QTest::newRow("document with --contacts") << QStringList{"--contacts", Pdf} << "--contacts ne prend pas de document";
}

// Checks that each row is refused with exactly its message, and that no message ever holds the
// password value.
void TestCommandLineUnits::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, usageError);

    const ParsedArguments parsed = parseArguments(arguments);

    QVERIFY(!parsed.options);
    QCOMPARE(parsed.usageError, usageError);
    // Runs on every row, so any new refusal that quotes an argument value will fail here.
    QVERIFY2(!parsed.usageError.contains(Password), "an argument value was echoed");
}

// Documents and cover page options of sends that must parse. cover is -1 when the settings file
// decides, 0 for --no-cover and 1 for --cover or any cover content.
void TestCommandLineUnits::documentsAndCoverArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<int>("cover");  // -1: the settings file's
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("messageFile");
    QTest::addColumn<QString>("preview");
    const QString a = QStringLiteral("lettre.odt");
    const QString b = QStringLiteral("annexe.jpg");
    // Several documents keep the order given.
    QTest::newRow("two documents, in order") << QStringList{"--send", "--to", "1", a, b} << QStringList{a, b} << -1
                                             << QString() << QString() << QString() << QString();
    // A document before "--" and one after it both count.
    QTest::newRow("a second document after --") << QStringList{"--send", "--to", "1", a, "--", "--x"}
                                                << QStringList{a, "--x"} << -1 << QString() << QString()
                                                << QString() << QString();
    // A document given twice is kept twice.
    QTest::newRow("the same document twice") << QStringList{"--send", "--to", "1", a, a} << QStringList{a, a} << -1
                                             << QString() << QString() << QString() << QString();
    QTest::newRow("--cover") << QStringList{"--send", "--to", "1", "--cover", a} << QStringList{a} << 1 << QString()
                             << QString() << QString() << QString();
    QTest::newRow("--no-cover") << QStringList{"--send", "--to", "1", "--no-cover", a} << QStringList{a} << 0
                                << QString() << QString() << QString() << QString();
    // A subject turns the cover page on: cover is 1 although --cover was not given.
    QTest::newRow("a subject asks for a cover page")
        << QStringList{"--send", "--to", "1", "--subject", "Bail été", a} << QStringList{a} << 1 << "Bail été"
        << QString() << QString() << QString();
    // A message may hold line breaks; they are kept as given.
    QTest::newRow("a message of several lines")
        << QStringList{"--send", "--to", "1", "--message=Bonjour,\nCi-joint.", a} << QStringList{a} << 1
        << QString() << "Bonjour,\nCi-joint." << QString() << QString();
    // The message file is only kept as a path here: parsing does not read it.
    QTest::newRow("a message file") << QStringList{"--send", "--to", "1", "--message-file", "mot.txt", a}
                                    << QStringList{a} << 1 << QString() << QString() << "mot.txt" << QString();
    // One recipient with two documents allows a preview.
    QTest::newRow("a preview") << QStringList{"--send", "--to", "1", "--preview", "aperçu.pdf", a, b}
                               << QStringList{a, b} << -1 << QString() << QString() << QString() << "aperçu.pdf";
}

// Compares each document and cover page field, decoding the cover marker as in the data.
void TestCommandLineUnits::documentsAndCoverArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, documents);
    QFETCH(int, cover);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    QFETCH(QString, messageFile);
    QFETCH(QString, preview);

    const ParsedArguments parsed = parseArguments(arguments);

    QVERIFY2(parsed.options, qPrintable(parsed.usageError));
    QCOMPARE(parsed.options->documents, documents);
    // None of these rows has "-", so none of them reads standard input.
    QVERIFY(!parsed.options->documentFromStandardInput());
    QCOMPARE(parsed.options->cover.has_value(), cover >= 0);
    if (cover >= 0)
        QCOMPARE(*parsed.options->cover, cover == 1);
    QCOMPARE(parsed.options->subject, subject);
    QCOMPARE(parsed.options->message, message);
    QCOMPARE(parsed.options->messageFile, messageFile);
    QCOMPARE(parsed.options->previewPath, preview);
}

// Sends with and without the hidden option that marks them as coming from the print queue.
void TestCommandLineUnits::printQueueOrigin_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromPrintQueue");
    QTest::newRow("a send of the command line") << QStringList{"--send", "--to", "1", Pdf} << false;
    QTest::newRow("--from-print-queue") << QStringList{"--send", "--from-print-queue", "--to", "1", Pdf} << true;
    // The words the print queue's backend passes, in its order.
    QTest::newRow("as the print queue gives it")
        << QStringList{"--send", "--from-print-queue", "--to=0123456789", "--name=Lettre.pdf", "--", "-"} << true;
}

// The hidden option leaves the mode a send and only sets fromPrintQueue.
void TestCommandLineUnits::printQueueOrigin()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromPrintQueue);

    const ParsedArguments parsed = parseArguments(arguments);

    QVERIFY2(parsed.options, qPrintable(parsed.usageError));
    QCOMPARE(parsed.options->mode, CommandLineOptions::Mode::Send);
    QCOMPARE(parsed.options->fromPrintQueue, fromPrintQueue);
}

// The help text, read as UTF-8, must not mention the hidden print queue option and must mention
// each listed word.
void TestCommandLineUnits::hiddenOptionLeftOutOfTheHelp()
{
    const QString help = QString::fromUtf8(HelpText);
    QVERIFY(!help.contains(QStringLiteral("print-queue")));
    // Each option is its own failure message, so a missing one is named in the test output.
    for (const char *option : {"--contacts", "--history", "--address-book", "--to NOM"})
        QVERIFY2(help.contains(QString::fromLatin1(option)), option);
}

namespace {

// Two contacts both hold "Dupont": "dupont" finds both, while "Étude Dupont" is the exact name of
// one.
const Contact Dupont{1, QStringLiteral("Étude Dupont"), QStringLiteral("0123456789"), QString()};
const Contact DupontSa{2, QStringLiteral("Dupont SA"), QStringLiteral("0455667788"), QStringLiteral("siège")};
// The only contact holding "Martin", so "martin" and " Martin " each resolve to it alone.
const Contact Martin{3, QStringLiteral("Martin"), QStringLiteral("0987654321"), QString()};

// A book of three contacts, searched as Journal::contactsNamed does; the names
// asked for, in order.
struct FakeBook {
    // Each name searched for, in order; the rows compare it to show which lookups were made and
    // which were skipped.
    QStringList asked;
    // When set, every search fails with it instead of searching.
    QString errorString;

    // The returned search keeps a pointer to this book, so the book must outlive every call of the
    // search.
    ContactSearch search()
    {
        return [this](const QString &name) -> ContactMatches {
            asked.append(name);
            if (!errorString.isEmpty())
                return {{}, errorString};
            QList<Contact> found;
            for (const Contact &contact : {Dupont, DupontSa, Martin}) {
                // An exact name, in any case, wins at once over the partial matches found so far.
                if (contact.name.compare(name, Qt::CaseInsensitive) == 0)
                    return {{contact}, QString()};
                // Otherwise each contact holding the name, in any case, is a match: "SA" finds
                // Dupont SA alone.
                if (contact.name.contains(name, Qt::CaseInsensitive))
                    found.append(contact);
            }
            // No match gives an empty list; several matches give them all, for the caller to
            // refuse.
            return {found, QString()};
        };
    }
};

} // namespace

// Recipients as typed after --to, and what resolveRecipients makes of them with the fake book.
// numbers and labels are empty when the whole list is refused; asked lists the names looked up.
void TestCommandLineUnits::recipientsByName_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("numbers");  // empty: refused
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("asked");    // of the book
    QTest::addColumn<QString>("usageError");

    // A number is kept as typed and never looked up: asked stays empty.
    QTest::newRow("a number is never looked up")
        << QStringList{"+33 1 23 45 67 89"} << QStringList{"+33 1 23 45 67 89"} << QStringList{"+33 1 23 45 67 89"}
        << QStringList{} << QString();
    // Left to the field checks, which refuse them with the window's words.
    QTest::newRow("blanks are no name") << QStringList{"   "} << QStringList{"   "} << QStringList{"   "} << QStringList{}
                                        << QString();
    // The number is sent bare, while the label shows the name with its ten digits grouped in twos.
    QTest::newRow("a name goes to its number")
        << QStringList{"Étude Dupont"} << QStringList{"0123456789"} << QStringList{"Étude Dupont (01 23 45 67 89)"}
        << QStringList{"Étude Dupont"} << QString();
    // The match ignores case; the label gives the contact's own spelling.
    QTest::newRow("a name in another case") << QStringList{"martin"} << QStringList{"0987654321"}
                                            << QStringList{"Martin (09 87 65 43 21)"} << QStringList{"martin"} << QString();
    // A part of a name is enough when a single contact holds it.
    QTest::newRow("a part of one name only") << QStringList{"SA"} << QStringList{"0455667788"}
                                             << QStringList{"Dupont SA (04 55 66 77 88)"} << QStringList{"SA"} << QString();
    // The typed name is trimmed before the lookup: the book is asked for "Martin".
    QTest::newRow("blanks around a name") << QStringList{" Martin  "} << QStringList{"0987654321"}
                                          << QStringList{"Martin (09 87 65 43 21)"} << QStringList{"Martin"} << QString();
    // Each number passes through untouched and each name is resolved, the results kept in the
    // order typed.
    QTest::newRow("names and numbers, in the order given")
        << QStringList{"0111111111", "Martin", "Étude Dupont"} << QStringList{"0111111111", "0987654321", "0123456789"}
        << QStringList{"0111111111", "Martin (09 87 65 43 21)", "Étude Dupont (01 23 45 67 89)"}
        << QStringList{"Martin", "Étude Dupont"} << QString();
    // The --to by its place, never its value: it could be a password in the wrong place.
    QTest::newRow("no such name") << QStringList{"Dupond"} << QStringList{} << QStringList{} << QStringList{"Dupond"}
                                  << "aucun contact du carnet ne porte le nom donné à --to";
    // Several matches refuse the name and list each match with its number, so the right name can
    // be typed.
    QTest::newRow("a name of several contacts")
        << QStringList{"dupont"} << QStringList{} << QStringList{} << QStringList{"dupont"}
        << "le nom donné à --to désigne plusieurs contacts : Étude Dupont (01 23 45 67 89), "
           "Dupont SA (04 55 66 77 88) ; précisez le nom";
    // A bad third --to stops the rest: "Étude Dupont" is never looked up, and nothing is resolved
    // though "Martin" was.
    QTest::newRow("one bad name among good ones stops them all")
        << QStringList{"Martin", "0111111111", "Dupond", "Étude Dupont"} << QStringList{} << QStringList{}
        << QStringList{"Martin", "Dupond"} << "aucun contact du carnet ne porte le nom donné au 3e --to";
    // The place is written as an ordinal, here "1er"; one --to alone is named with no ordinal at
    // all.
    QTest::newRow("the first of several")
        << QStringList{"Dupond", "Martin"} << QStringList{} << QStringList{} << QStringList{"Dupond"}
        << "aucun contact du carnet ne porte le nom donné au 1er --to";
}

// Resolves the typed list with a fresh book and compares the numbers sent, the labels shown, the
// typed forms kept and the lookups made.
void TestCommandLineUnits::recipientsByName()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, asked);
    QFETCH(QString, usageError);
    FakeBook book;

    const RecipientResolution resolution = resolveRecipients(typed, book.search());

    QCOMPARE(resolution.usageError, usageError);
    // A usage error is not a failed read of the book: the errorString stays empty for every row.
    QCOMPARE(resolution.errorString, QString());
    QCOMPARE(book.asked, asked);
    QStringList sent;
    QStringList shown;
    QStringList typedBack;
    for (const ResolvedRecipient &recipient : resolution.recipients) {
        sent.append(recipient.number);
        shown.append(recipient.label());
        typedBack.append(recipient.typed);
    }
    QCOMPARE(sent, numbers);
    QCOMPARE(shown, labels);
    // Each resolved recipient keeps what was typed, untrimmed; a refused list resolves no one.
    QCOMPARE(typedBack, numbers.isEmpty() ? QStringList{} : typed);
}

// A book that cannot be read stops resolution at the first name, the number before it needing no
// lookup.
void TestCommandLineUnits::recipientsByNameStopAtTheFirstError()
{
    FakeBook book;
    book.errorString = QStringLiteral("base de données verrouillée");

    const RecipientResolution unreadable = resolveRecipients({"0111111111", "Martin", "Dupont"}, book.search());

    QCOMPARE(unreadable.errorString, book.errorString);
    QCOMPARE(unreadable.usageError, QString());
    QVERIFY(unreadable.recipients.isEmpty());
    // Only "Martin" was asked for: the failure stops before "Dupont".
    QCOMPARE(book.asked, QStringList{"Martin"});

    // A journal never written has no contact, and stays unwritten.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A journal path in an empty folder, so the file does not exist before the search.
    const QString journal = folder.filePath(QStringLiteral("journal.sqlite"));
    // The real address book search on a journal that was never written finds no contact and gives
    // the usual message.
    const RecipientResolution none = resolveRecipients({"Martin"}, addressBookSearch(journal));
    QCOMPARE(none.usageError, QStringLiteral("aucun contact du carnet ne porte le nom donné à --to"));
    // Searching must not create the journal file.
    QVERIFY(!QFileInfo::exists(journal));
}

// Contacts and their listings: the table as lines and the JSON text with its final newline.
void TestCommandLineUnits::contactListing_data()
{
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QByteArray>("json");
    // An empty book still prints the header row, and the JSON is an empty array.
    QTest::newRow("an empty book: the header, an empty array")
        << QList<Contact>{} << QStringList{"Nom  Numéro  Note"} << QByteArray("[]\n");
    // Columns are as wide as their widest cell in characters, plus two spaces: "Étude Dupont" is
    // 12 characters, so "Nom" is followed by 11 spaces. The last column is not padded, and the
    // rows keep the order given.
    QTest::newRow("columns as wide as their widest cell, by characters")
        << QList<Contact>{DupontSa, Dupont}
        << QStringList{"Nom           Numéro          Note", "Dupont SA     04 55 66 77 88  siège",
                       "Étude Dupont  01 23 45 67 89"}
        << QByteArray("[{\"name\":\"Dupont SA\",\"number\":\"0455667788\",\"note\":\"siège\"},"
                      "{\"name\":\"Étude Dupont\",\"number\":\"0123456789\",\"note\":\"\"}]\n");
    // A number other than ten digits is shown as it is; a note of several lines stays
    // on its contact's line.
    QTest::newRow("a short number, a note of several lines")
        << QList<Contact>{{4, QStringLiteral("Cabinet \"Rive\""), QStringLiteral("3615"), QStringLiteral("fax\ndu 2e")}}
        << QStringList{"Nom             Numéro  Note", "Cabinet \"Rive\"  3615    fax du 2e"}
        << QByteArray("[{\"name\":\"Cabinet \\\"Rive\\\"\",\"number\":\"3615\",\"note\":\"fax\\ndu 2e\"}]\n");
}

// Compares both listings exactly, then checks that the expected JSON parses as an array.
void TestCommandLineUnits::contactListing()
{
    QFETCH(QList<Contact>, contacts);
    QFETCH(QStringList, table);
    QFETCH(QByteArray, json);
    QCOMPARE(contactsTable(contacts), table);
    QCOMPARE(contactsJson(contacts), json);
    QJsonParseError error{};
    QVERIFY(QJsonDocument::fromJson(json, &error).isArray());
}

// Journal entries listed with a map from sent numbers to contact names: a number in the map is
// shown with its name, the others as they were sent.
void TestCommandLineUnits::journalListingNamesContacts()
{
    JournalEntry toContact;
    toContact.origin = JournalEntry::Origin::PrintQueue;
    toContact.recipientTyped = QStringLiteral("Étude Dupont");
    toContact.recipientSent = QStringLiteral("0123456789");
    toContact.outcome = FaxResult::Sent;
    JournalEntry toNumber;
    toNumber.origin = JournalEntry::Origin::CommandLine;
    toNumber.recipientTyped = QStringLiteral("01 11 11 11 11");
    toNumber.recipientSent = QStringLiteral("0111111111");
    const QHash<QString, QString> names{{QStringLiteral("0123456789"), QStringLiteral("Étude Dupont")}};

    // One header row and one row per entry.
    const QStringList table = journalTable({toContact, toNumber}, names);
    QCOMPARE(table.size(), 3);
    // Cells are split at two or more spaces, so cells with single spaces, such as "ligne de
    // commande", stay whole.
    static const QRegularExpression columnGap(QStringLiteral(" {2,}"));
    // Date, origin, recipient...
    QCOMPARE(table.at(1).split(columnGap).mid(1, 2),
             (QStringList{QStringLiteral("impression"), QStringLiteral("Étude Dupont (01 23 45 67 89)")}));
    // With no name for the number, the sent number is shown bare, not what was typed.
    QCOMPARE(table.at(2).split(columnGap).mid(1, 2),
             (QStringList{QStringLiteral("ligne de commande"), QStringLiteral("0111111111")}));

    // One JSON line per entry, each ended by a newline, so splitting two entries gives three
    // pieces, the last empty.
    const QList<QByteArray> lines = journalJsonLines({toContact, toNumber}, names).split('\n');
    QCOMPARE(lines.size(), 3);
    const QJsonObject named = QJsonDocument::fromJson(lines.at(0)).object();
    const QJsonObject unnamed = QJsonDocument::fromJson(lines.at(1)).object();
    // The origin goes into JSON as a fixed key, not as the table's French word.
    QCOMPARE(named["origin"].toString(), QStringLiteral("print-queue"));
    QCOMPARE(named["recipient_name"].toString(), QStringLiteral("Étude Dupont"));
    QCOMPARE(named["recipient_typed"].toString(), QStringLiteral("Étude Dupont"));
    // Always there, empty: a script reads the same keys on every line.
    QVERIFY(unnamed["recipient_name"].isString());
    // An entry with no name still has the key, as an empty string.
    QCOMPARE(unnamed["recipient_name"].toString(), QString());
}

// The pages of a journal entry, as the table cell and as the JSON member between its neighbours.
void TestCommandLineUnits::journalListingPages_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("member");  // in the JSON line, between its neighbours
    // Unknown pages, stored as -1, show a dash in the table and null in JSON.
    QTest::newRow("unknown: a dash, null") << -1 << QStringLiteral("—") << QByteArray("\"pages\":null");
    QTest::newRow("one page") << 1 << QStringLiteral("1 page") << QByteArray("\"pages\":1");
    // The unit is singular for one page and plural above.
    QTest::newRow("several") << 4 << QStringLiteral("4 pages") << QByteArray("\"pages\":4");
    QTest::newRow("many") << 1250 << QStringLiteral("1250 pages") << QByteArray("\"pages\":1250");
}

// Lists one entry of two documents and checks the columns, the right alignment of the pages cell
// and the JSON members.
void TestCommandLineUnits::journalListingPages()
{
    QFETCH(int, pages);
    QFETCH(QString, cell);
    QFETCH(QByteArray, member);
    JournalEntry entry;
    entry.recipientSent = QStringLiteral("0123456789");
    // Two document paths, one per line, as the journal holds them.
    entry.documentPath = QStringLiteral("/home/marie/lettre.odt\n/home/marie/annexe.jpg");
    entry.documentName = QStringLiteral("lettre.pdf");
    entry.outcome = FaxResult::Sent;
    entry.pages = pages;

    // With no names given, the entry is listed under its number.
    const QStringList table = journalTable({entry});
    QCOMPARE(table.size(), 2);
    static const QRegularExpression columnGap(QStringLiteral(" {2,}"));
    // Date, origin, recipient, document, size, pages: on their right, as the sizes.
    QCOMPARE(table.at(0).split(columnGap).mid(3, 3),
             (QStringList{QStringLiteral("Document"), QStringLiteral("Taille"), QStringLiteral("Pages")}));
    // The size is unknown here, so that cell is a dash like unknown pages.
    QCOMPARE(table.at(1).split(columnGap).mid(3, 3), (QStringList{QStringLiteral("lettre.pdf"), QStringLiteral("—"), cell}));
    // The pages cell is right-aligned with its header: if "Pages" starts at column 60 its end is
    // 65, and "4 pages" fills columns 58 to 64.
    const qsizetype end = table.at(0).indexOf(QStringLiteral("Pages")) + 5;
    QCOMPARE(table.at(1).mid(end - cell.size(), cell.size()), cell);

    const QByteArray line = journalJsonLines({entry});
    // The members keep their order: the document hash, null here, then pages, then the outcome.
    QVERIFY2(line.contains("\"document_sha256\":null," + member + ",\"outcome\":\"sent\""), line.constData());
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // The parsed value agrees with the raw text: null for unknown, otherwise the number itself.
    QCOMPARE(object["pages"], pages < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(pages));
    // The paths as the journal keeps them.
    QCOMPARE(object["document_path"].toString(), entry.documentPath);
}

// Outcomes of one recipient and the line summing it up. An empty outcome means not tried, the flag
// saying whether the sending limit was the cause.
void TestCommandLineUnits::recipientSummary_data()
{
    QTest::addColumn<std::optional<FaxOutcome>>("outcome");
    QTest::addColumn<bool>("notTriedForQuota");
    QTest::addColumn<QString>("line");
    // Builds a tried outcome with the site's message; the third field is false throughout these
    // rows.
    const auto outcome = [](FaxResult result, const QString &message) {
        return std::optional<FaxOutcome>(FaxOutcome{result, message, false});
    };
    // A fax sent shows no message, however long the site's text.
    QTest::newRow("sent") << outcome(FaxResult::Sent, "Vous allez recevoir le rapport par e-mail.") << false
                          << "0123456789 : envoyé";
    const auto withPages = [](FaxResult result, int pages) {
        FaxOutcome outcome{result, QStringLiteral("…"), false};
        outcome.pages = pages;
        return std::optional<FaxOutcome>(outcome);
    };
    // Pages are added when known and the fax went, one page written in the singular.
    QTest::newRow("sent, its pages") << withPages(FaxResult::Sent, 4) << false << "0123456789 : envoyé, 4 pages";
    QTest::newRow("sent, one page") << withPages(FaxResult::Sent, 1) << false << "0123456789 : envoyé, 1 page";
    QTest::newRow("uncertain, its pages") << withPages(FaxResult::Uncertain, 3) << false
                                          << "0123456789 : peut-être envoyé, 3 pages";
    // The pages of a failure are left out, since none went; the message stays.
    QTest::newRow("failed: no pages went") << withPages(FaxResult::Failed, 3) << false << "0123456789 : échec (…)";
    // The limit reached shows a fixed text instead of the site's message.
    QTest::newRow("quota") << outcome(FaxResult::QuotaReached, "La limite maximale d'envoi de fax a été atteinte")
                           << false << "0123456789 : limite d'envoi atteinte";
    // The message is trimmed and its line breaks and runs of spaces collapsed, so the summary
    // stays on one line.
    QTest::newRow("failed, its reason on one line")
        << outcome(FaxResult::Failed, "  Impossible de charger la page\n  http://127.0.0.1/ ") << false
        << "0123456789 : échec (Impossible de charger la page http://127.0.0.1/)";
    // With no message, there are no empty brackets.
    QTest::newRow("failed without a reason") << outcome(FaxResult::Failed, QString()) << false << "0123456789 : échec";
    QTest::newRow("rejected by the site") << outcome(FaxResult::Rejected, "Numéro invalide") << false
                                          << "0123456789 : refusé par le site (Numéro invalide)";
    // A check before sending is told apart from a refusal by the site.
    QTest::newRow("refused by a check") << outcome(FaxResult::Refused, "Le fichier PDF spécifié est vide") << false
                                        << "0123456789 : refusé avant l'envoi (Le fichier PDF spécifié est vide)";
    // An uncertain or interrupted send shows no message.
    QTest::newRow("uncertain: no reason") << outcome(FaxResult::Uncertain, "Le document est parti") << false
                                          << "0123456789 : peut-être envoyé";
    QTest::newRow("interrupted: no reason") << outcome(FaxResult::Interrupted, "Envoi interrompu.") << false
                                            << "0123456789 : interrompu";
    // Not tried: the cause is the sending limit when the flag is set, a stop otherwise.
    QTest::newRow("not tried for the quota") << std::optional<FaxOutcome>() << true
                                             << "0123456789 : non tenté (limite atteinte)";
    QTest::newRow("not tried for a stop") << std::optional<FaxOutcome>() << false
                                          << "0123456789 : non tenté (envoi interrompu)";
}

// Builds the summary line for one row's outcome and compares it.
void TestCommandLineUnits::recipientSummary()
{
    QFETCH(std::optional<FaxOutcome>, outcome);
    QFETCH(bool, notTriedForQuota);
    QFETCH(QString, line);
    // Qualified with :: because the slot of the same name would otherwise hide the free function.
    QCOMPARE(::recipientSummary(QStringLiteral("0123456789"), RecipientResult{outcome, notTriedForQuota}), line);
}

// How a send ends and the status it exits with. The rows fix the order: a signal (130 for SIGINT,
// 143 for SIGTERM) over the limit (3), over uncertain (4), over refused (2), over any other
// failure (1); 0 only when every recipient was sent.
void TestCommandLineUnits::exitStatusOfTheSend_data()
{
    QTest::addColumn<SendEnd>("end");
    QTest::addColumn<int>("status");
    using R = FaxResult;
    // The recipients as the runs left them: tried, with their results, or not tried.
    const auto ran = [](const QList<RecipientResult> &results, int stopSignal = 0) {
        SendEnd end;
        end.results = results;
        end.stopSignal = stopSignal;
        return end;
    };
    // A recipient tried with the given result and no message.
    const auto tried = [](R result) { return RecipientResult{FaxOutcome{result, QString(), false}, false}; };
    // Not tried, because the sending limit was reached.
    const RecipientResult afterQuota{std::nullopt, true};
    // Not tried, stopped with no limit as the cause.
    const RecipientResult afterStop{std::nullopt, false};

    QTest::newRow("sent") << ran({tried(R::Sent)}) << 0;
    // 0 needs every recipient sent.
    QTest::newRow("sent to each") << ran({tried(R::Sent), tried(R::Sent), tried(R::Sent)}) << 0;
    QTest::newRow("failed") << ran({tried(R::Failed)}) << 1;
    QTest::newRow("rejected") << ran({tried(R::Rejected)}) << 1;
    // Failed and rejected both give 1 next to a fax sent.
    QTest::newRow("failed, rejected and sent") << ran({tried(R::Sent), tried(R::Rejected), tried(R::Failed)}) << 1;
    QTest::newRow("interrupted by the submission") << ran({tried(R::Interrupted)}) << 1;
    QTest::newRow("quota") << ran({tried(R::QuotaReached)}) << 3;
    // A recipient untried after the limit does not change the 3.
    QTest::newRow("quota, the rest not tried") << ran({tried(R::Sent), tried(R::QuotaReached), afterQuota}) << 3;
    QTest::newRow("uncertain") << ran({tried(R::Uncertain)}) << 4;
    QTest::newRow("uncertain over failed") << ran({tried(R::Failed), tried(R::Uncertain), tried(R::Sent)}) << 4;
    // The limit outranks uncertain though uncertain has the higher number: 3 over 4.
    QTest::newRow("quota over uncertain") << ran({tried(R::Uncertain), tried(R::Failed), tried(R::QuotaReached)}) << 3;

    // Nothing tried: the send ended on the arguments, the checks or the program itself.
    QTest::newRow("usage error") << SendEnd::usage() << 2;
    // Refused before any run is a usage status, 2, as a usage error.
    QTest::newRow("refused before the runs") << SendEnd::before(R::Refused) << 2;
    QTest::newRow("address book or standard input unreadable") << SendEnd::before(R::Failed) << 1;
    // A signal while standard input is read exits with 128 plus its number even though no run
    // began.
    QTest::newRow("SIGINT while standard input is read") << SendEnd::before(R::Interrupted, SIGINT) << 130;
    QTest::newRow("SIGTERM while standard input is read") << SendEnd::before(R::Interrupted, SIGTERM) << 143;

    // A refusal during the runs: the document changed after every recipient was checked.
    QTest::newRow("refused during the runs") << ran({tried(R::Refused)}) << 2;
    // A refusal during the runs still gives 2, after a fax sent.
    QTest::newRow("refused after a fax sent") << ran({tried(R::Sent), tried(R::Refused)}) << 2;
    QTest::newRow("refused over failed") << ran({tried(R::Failed), tried(R::Refused), tried(R::Rejected)}) << 2;
    // Uncertain outranks a refusal: 4 over 2.
    QTest::newRow("uncertain over refused") << ran({tried(R::Uncertain), tried(R::Refused)}) << 4;
    QTest::newRow("quota over refused") << ran({tried(R::Refused), tried(R::QuotaReached), afterQuota}) << 3;
    // The signal outranks everything, a refusal included.
    QTest::newRow("SIGINT over refused") << ran({tried(R::Sent), tried(R::Refused), afterStop}, SIGINT) << 130;
    // With every result but the limit, uncertain decides: 4.
    QTest::newRow("every outcome at once")
        << ran({tried(R::Sent), tried(R::Failed), tried(R::Rejected), tried(R::Uncertain), tried(R::Refused),
                tried(R::Interrupted)})
        << 4;

    QTest::newRow("SIGINT over quota") << ran({tried(R::Uncertain), tried(R::QuotaReached), afterQuota}, SIGINT) << 130;
    QTest::newRow("SIGTERM over uncertain") << ran({tried(R::Uncertain)}, SIGTERM) << 143;
    QTest::newRow("SIGTERM over a fax sent") << ran({tried(R::Sent), afterStop}, SIGTERM) << 143;
    QTest::newRow("SIGINT, interrupted") << ran({tried(R::Interrupted), afterStop}, SIGINT) << 130;
    // With a signal, the status is the signal's even when no recipient was tried.
    QTest::newRow("none tried: SIGINT") << ran({afterStop, afterStop}, SIGINT) << 130;
    QTest::newRow("none tried: SIGTERM") << ran({afterStop}, SIGTERM) << 143;
    // Only a fax sent counts as one: a recipient left untried with no cause is not.
    QTest::newRow("one not tried, nothing said why") << ran({tried(R::Sent), afterStop}) << 1;
}

// Checks the status of each send end.
void TestCommandLineUnits::exitStatusOfTheSend()
{
    QFETCH(SendEnd, end);
    QFETCH(int, status);
    QCOMPARE(sendExitStatus(end), status);
}

// The lines a StatusPrinter writes, plain and in colours, for the same five calls.
void TestCommandLineUnits::statusLines_data()
{
    QTest::addColumn<bool>("colours");
    QTest::addColumn<QString>("expected");
    // Plain: each failure starts with "error: ", whether printed as a failure line, by
    // printFailure or by printError; commands and information are left as they are.
    QTest::newRow("plain, for a script") << false
                                         << "Connexion au site Nubo...\nConnecté.\nerror: Impossible de charger\n"
                                            "error: Envoi interrompu.\nerror: Le fichier PDF spécifié est vide\n";
    // In colours: commands are green and failures red; failure lines and printFailure drop the
    // "error: " start, while printError keeps it inside the red.
    QTest::newRow("in colours, on a terminal")
        << true
        << "\x1b[32mConnexion au site Nubo...\x1b[0m\nConnecté.\n\x1b[31mImpossible de charger\x1b[0m\n"
           "\x1b[31mEnvoi interrompu.\x1b[0m\n\x1b[31merror: Le fichier PDF spécifié est vide\x1b[0m\n";
}

// Prints the same five lines into a temporary file and compares the text with the row.
void TestCommandLineUnits::statusLines()
{
    QFETCH(bool, colours);
    QFETCH(QString, expected);
    TemporaryStream stream;
    QVERIFY(stream.file);
    // Colours follow the argument, not the stream: this file gets them in the colour row.
    const StatusPrinter printer(stream.file, colours);
    printer.print(StatusLine::command(QStringLiteral("Connexion au site Nubo...")));
    printer.print(StatusLine::info(QStringLiteral("Connecté.")));
    printer.print(StatusLine::failure(QStringLiteral("Impossible de charger")));
    printer.printFailure(QStringLiteral("Envoi interrompu."));
    printer.printError(QStringLiteral("Le fichier PDF spécifié est vide"));
    QCOMPARE(stream.text(), expected);
    // A file is no terminal: no colours unless asked.
    QVERIFY(!isTerminal(stream.file));
}

// Timing lines are written only when turned on; each holds the milliseconds from the clock and a
// label.
void TestCommandLineUnits::timingLines()
{
    const ProcessClock clock;
    TemporaryStream off;
    TemporaryStream on;
    QVERIFY(off.file && on.file);
    // Turned off, marking writes nothing to its stream.
    TimingLines(clock, false, off.file).mark(QStringLiteral("app-ready"));
    const TimingLines timings(clock, true, on.file);
    timings.mark(QStringLiteral("app-ready"));
    timings.mark(QStringLiteral("status cmdConnexion au site Nubo..."));
    QCOMPARE(off.text(), QString());
    const QStringList lines = on.text().split(QLatin1Char('\n'));
    // Two marks give two lines and the empty piece after the last newline.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.last(), QString());
    // Each line: the fixed prefix, the milliseconds, one space, then the label as given.
    static const QRegularExpression line(QStringLiteral("^zirired-timing: (\\d+) (.+)$"));
    const QRegularExpressionMatch first = line.match(lines.at(0));
    const QRegularExpressionMatch second = line.match(lines.at(1));
    QVERIFY2(first.hasMatch() && second.hasMatch(), qPrintable(on.text()));
    QCOMPARE(first.captured(2), QStringLiteral("app-ready"));
    QCOMPARE(second.captured(2), QStringLiteral("status cmdConnexion au site Nubo..."));
    // Later marks never show fewer milliseconds.
    QVERIFY(first.captured(1).toLongLong() <= second.captured(1).toLongLong());
}

// ProcessClock counts from the start of the process, not from when the clock was built.
void TestCommandLineUnits::processClockCountsFromTheProcessStart()
{
    // Waiting first makes the process noticeably older than a clock built now, so a clock counting
    // from its own creation would fail below.
    QTest::qWait(100);
    const ProcessClock clock;
    const qint64 first = clock.elapsedMs();
    QTest::qWait(30);
    // The clock advances with real time: 30 ms of waiting add at least 30.
    QVERIFY2(clock.elapsedMs() >= first + 30, qPrintable(QString::number(clock.elapsedMs() - first)));
#ifdef Q_OS_LINUX
    // On Linux the clock uses the kernel's ticks per second, the same value sysconf gives.
    QCOMPARE(ProcessClock::clockTicksPerSecond(), qint64(::sysconf(_SC_CLK_TCK)));
    // Not from when it was made: the process ran for 100 ms and more before, give
    // or take the kernel's tick of 10 ms.
    const qint64 running = sinceStaticInitialisation.elapsed();
    // The clock must reach at least the static timer's age, 20 ms allowed for the coarse ticks of
    // the process start time.
    QVERIFY2(clock.elapsedMs() + 20 >= running, qPrintable(QStringLiteral("%1 < %2").arg(clock.elapsedMs()).arg(running)));
    // And not much more: a count far beyond the process's age would be from an earlier start.
    QVERIFY2(clock.elapsedMs() < running + 10000, qPrintable(QStringLiteral("%1, %2").arg(clock.elapsedMs()).arg(running)));
#endif
}

// A document on standard input is copied into a folder only the user can enter, under the name
// asked for, and the folder goes with the StandardInputDocument.
void TestCommandLineUnits::standardInputCopiedIntoAPrivateFolder()
{
    // A PDF header followed by 100000 bytes, so the copy is more than a few bytes.
    const QByteArray content = QByteArray("%PDF-1.4\n") + QByteArray(100000, 'x');
    QString path;
    QString folder;
    {
        StandardInputDocument input;
        // receive makes the folder and file, then lets the given function do the copy into it and
        // returns what that function returns.
        const StandardInputCopy copied =
            input.receive(QStringLiteral("lettre été.pdf"), [&](QIODevice &destination, QString *) {
                destination.write(content);
                return StandardInputCopy::Whole;
            });
        QCOMPARE(copied, StandardInputCopy::Whole);
        // After a whole copy, filePath names the copy.
        path = input.filePath();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("lettre été.pdf"));
        folder = QFileInfo(path).absolutePath();
        // The folder lies directly in the temporary folder with a fixed prefix in its name.
        QVERIFY2(folder.startsWith(QDir::tempPath() + QStringLiteral("/zirired-")), qPrintable(folder));
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);
#ifdef Q_OS_UNIX
        // Qt's User bits repeat the owner bits for the current user, so they are masked out before
        // comparing: the folder is readable, writable and enterable by its owner alone.
        QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The file is readable and writable by its owner alone.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
#endif
    }
    // The folder and the copy are removed when the StandardInputDocument is destroyed.
    QVERIFY2(!QFileInfo::exists(folder), "the copy outlived the run");
}

// The outcomes that leave no copy to send: stopped, with no message, and failed, with the message
// the copy function gave.
void TestCommandLineUnits::standardInputCopyStoppedOrFailed_data()
{
    QTest::addColumn<StandardInputCopy>("copied");
    QTest::addColumn<QString>("errorString");
    QTest::newRow("a request to stop") << StandardInputCopy::Interrupted << QString();
    QTest::newRow("nothing arrived")
        << StandardInputCopy::Failed
        << "Rien n'est arrivé sur l'entrée standard pendant 2 s : la lecture du document est abandonnée.";
}

// A copy stopped halfway leaves no path, keeps the message given, and its half file is removed
// with the folder.
void TestCommandLineUnits::standardInputCopyStoppedOrFailed()
{
    QFETCH(StandardInputCopy, copied);
    QFETCH(QString, errorString);
    QString folder;
    {
        StandardInputDocument input;
        const StandardInputCopy result = input.receive(QStringLiteral("document.pdf"), [&](QIODevice &destination,
                                                                                         QString *why) {
            destination.write("half");
            // The cast holds because the destination is the copy's file; its name tells the test
            // which folder to watch.
            folder = QFileInfo(static_cast<QFile &>(destination).fileName()).absolutePath();
            // The function may be called with no place for a message.
            if (why)
                *why = errorString;
            return copied;
        });
        QCOMPARE(result, copied);
        // After a stopped or failed copy, no path is given.
        QCOMPARE(input.filePath(), QString());
        QCOMPARE(input.errorString(), errorString);
        // The folder still exists while the StandardInputDocument lives, so the check after the
        // block proves the destructor removed it.
        QVERIFY(QFileInfo::exists(folder));
    }
    QVERIFY2(!QFileInfo::exists(folder), "the half copy outlived the run");
}

// When no folder can be made in the temporary folder, receive fails with a message and never calls
// the copy function.
void TestCommandLineUnits::standardInputWithoutATemporaryFolder()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // Saved to restore after the test; isNull tells an unset TMPDIR from an empty one.
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    // The guard restores TMPDIR when the test ends, after a failed check or a skip as well, so
    // other tests get the real temporary folder.
    const auto restore = qScopeGuard([&] {
        if (savedTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemporary);
    });
    // A file where the folder should be: no folder can be made in it, even by root.
    const QString notAFolder = parent.filePath(QStringLiteral("file"));
    // A file at the temporary folder's path: no folder can be made inside a file.
    QVERIFY(QFile(notAFolder).open(QIODevice::WriteOnly));
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
#ifndef Q_OS_UNIX
    // The skip comes after TMPDIR is set; the guard restores it all the same.
    QSKIP("the temporary folder comes from TMPDIR on Unix only");
#endif
    bool copyCalled = false;
    StandardInputDocument input;
    const StandardInputCopy result = input.receive(QStringLiteral("document.pdf"), [&](QIODevice &, QString *) {
        copyCalled = true;
        return StandardInputCopy::Whole;
    });
    QCOMPARE(result, StandardInputCopy::Failed);
    // The failure comes before the copy: the function is never called.
    QVERIFY(!copyCalled);
    QVERIFY2(input.errorString().startsWith(
                 QStringLiteral("Impossible de créer un dossier temporaire pour le document : ")),
             qPrintable(input.errorString()));
    QCOMPARE(input.filePath(), QString());
}

// On a fresh pseudo-terminal, ScopedEchoOff turns echo off for its lifetime and back on when
// destroyed.
void TestCommandLineUnits::terminalEchoTurnedOffAndBack()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a pseudo-terminal");
#else
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // grantpt and unlockpt must succeed before the other end can be opened.
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // Never the test's controlling terminal.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    // The stream takes the descriptor, so closing the stream also closes the other end.
    std::FILE *terminal = ::fdopen(slave, "r+");
    QVERIFY(terminal);
    // Guards run in reverse order: the stream is closed before the master end.
    const auto closeTerminal = qScopeGuard([terminal] { std::fclose(terminal); });
    // Reads the terminal's settings each time and reports the ECHO bit.
    const auto echoes = [terminal] {
        termios settings{};
        ::tcgetattr(::fileno(terminal), &settings);
        return (settings.c_lflag & ECHO) != 0;
    };
    // A new pseudo-terminal echoes by default, which is the state to restore.
    QVERIFY(isTerminal(terminal));
    QVERIFY(echoes());
    {
        // Echo is off for the life of this object only.
        const ScopedEchoOff echoOff(terminal);
        QVERIFY(echoOff.isActive());
        QVERIFY(!echoes());
    }
    // Back on after the scope ends.
    QVERIFY(echoes());
#endif
}

// On a stream that is not a terminal, ScopedEchoOff does nothing and says so.
void TestCommandLineUnits::noTerminalNoEcho()
{
    TemporaryStream file;
    QVERIFY(file.file);
    QVERIFY(!isTerminal(file.file));
    const ScopedEchoOff echoOff(file.file);
    QVERIFY(!echoOff.isActive());
}

// Runs the tests with a QCoreApplication, no GUI; the moc file is included because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestCommandLineUnits)
#include "tst_commandlineunits.moc"
