// The rules of the CUPS backend, on the words a job can bring: options as CUPS
// writes them, hostile titles, numbers that are not numbers; the folders it looks
// in for the user, and what a job becomes by the way zirired ended.
#include "JobRules.h"

#include "core/ExitStatusAndFolders.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace {

// Turns a std::string result into a QByteArray so QCOMPARE checks it byte for byte against the
// expected row value and can print both sides when they differ.
QByteArray bytes(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the table of rows that the
// slot of the same name without the suffix then runs once per row.
class TestPrintingRules : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void documentName_data();
    void documentName();
    void longTitleKeepsItsExtension();
    void numberedName();
    void faxNumber_data();
    void faxNumber();
    void printableLine_data();
    void printableLine();
    void outputLines_data();
    void outputLines();
    void usableHome_data();
    void usableHome();
    void foldersAreTheWindowsDefaults();
    void homeWithATrailingSlash();
    void sendEnd_data();
    void sendEnd();
};

// Each row gives the option text, the name looked up, whether it should be found and the value
// expected. The rows show the rules: quotes and backslashes are removed from the value, a {...}
// collection is taken whole, a quote inside braces does not end them, a later duplicate replaces
// an earlier one, an unclosed quote runs to the end, and names must match in full.
void TestPrintingRules::options_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain value") << QByteArray("fax-number=0123456789") << QByteArray("fax-number") << true << QByteArray("0123456789");
    QTest::newRow("among CUPS's own options") << QByteArray("job-uuid=urn:uuid:1 fax-number=0123456789 finishings=3") << QByteArray("fax-number") << true << QByteArray("0123456789");
    QTest::newRow("single quotes") << QByteArray("fax-number='01 23 45 67 89'") << QByteArray("fax-number") << true << QByteArray("01 23 45 67 89");
    QTest::newRow("double quotes") << QByteArray("fax-number=\"+33 1 23\" x=1") << QByteArray("fax-number") << true << QByteArray("+33 1 23");
    QTest::newRow("escaped blank") << QByteArray("fax-number=01\\ 23") << QByteArray("fax-number") << true << QByteArray("01 23");
    QTest::newRow("escaped quote inside quotes") << QByteArray("fax-number='a\\'b'") << QByteArray("fax-number") << true << QByteArray("a'b");
    QTest::newRow("quotes of another option") << QByteArray("t='un \"deux\"' fax-number=1") << QByteArray("fax-number") << true << QByteArray("1");
    QTest::newRow("a collection taken whole") << QByteArray("media-col={media-size={x-dimension=1 y-dimension=2}} fax-number=5") << QByteArray("fax-number") << true << QByteArray("5");
    QTest::newRow("a brace inside quotes") << QByteArray("media-col={a='}' b=2} fax-number=6") << QByteArray("media-col") << true << QByteArray("{a='}' b=2}");
    QTest::newRow("the last one wins") << QByteArray("fax-number=1 fax-number=2") << QByteArray("fax-number") << true << QByteArray("2");
    QTest::newRow("blanks around") << QByteArray("  \t fax-number=7  \n") << QByteArray("fax-number") << true << QByteArray("7");
    QTest::newRow("quote never closed") << QByteArray("fax-number='unterminated") << QByteArray("fax-number") << true << QByteArray("unterminated");
    // A bare name reads as "true" and the same name with a "no" prefix reads as "false", so
    // "nocollate" answers a lookup of "collate".
    QTest::newRow("a name alone") << QByteArray("collate") << QByteArray("collate") << true << QByteArray("true");
    QTest::newRow("noNAME") << QByteArray("nocollate") << QByteArray("collate") << true << QByteArray("false");
    QTest::newRow("names are matched whole") << QByteArray("fax-numberx=1 xfax-number=2") << QByteArray("fax-number") << false << QByteArray("");
    QTest::newRow("a hostile value is kept as text") << QByteArray("fax-number=$(id);rm\\ -rf") << QByteArray("fax-number") << true << QByteArray("$(id);rm -rf");
    QTest::newRow("no fax-number") << QByteArray("copies=1") << QByteArray("fax-number") << false << QByteArray();
    QTest::newRow("empty value") << QByteArray("fax-number=") << QByteArray("fax-number") << true << QByteArray();
}

void TestPrintingRules::options()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);
    // wasFound starts as the opposite of the expected answer, so the comparison passes only if
    // findOption writes the flag itself, whether the option is found or not.
    bool wasFound = !found;
    QCOMPARE(bytes(printing::findOption(printing::parseOptions(text.toStdString()), name.toStdString(), &wasFound)),
             value);
    QCOMPARE(wasFound, found);
}

// Titles map to file names: ".pdf" is added unless already present in any case, which becomes
// lower case. Slashes, quotes, shell signs, control and invisible characters and bad UTF-8 bytes
// each become "_", while accented letters stay. Blanks are trimmed, also before the extension. An
// empty or blank title becomes "document.pdf".
void TestPrintingRules::documentName_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("already a PDF name") << QByteArray("doc.pdf") << QByteArray("doc.pdf");
    QTest::newRow("extension in capitals") << QByteArray("REPORT.PDF") << QByteArray("REPORT.pdf");
    QTest::newRow(".pdf added") << QByteArray("notes.txt") << QByteArray("notes.txt.pdf");
    QTest::newRow("degree sign replaced") << QByteArray("Facture n°12") << QByteArray("Facture n_12.pdf");
    QTest::newRow("accented letters kept") << QByteArray("Résumé été") << QByteArray("Résumé été.pdf");
    QTest::newRow("hostile title") << QByteArray("$(touch /tmp/pwned); \"quoted\" ../../x") << QByteArray("__touch _tmp_pwned__ _quoted_ .._.._x.pdf");
    QTest::newRow("control characters") << QByteArray("a\nb\rc\td\x7f" "e") << QByteArray("a_b_c_d_e.pdf");
    QTest::newRow("C1 control (NEL)") << QByteArray("a\xc2\x85" "b") << QByteArray("a_b.pdf");
    QTest::newRow("right-to-left override") << QByteArray("evil\xe2\x80\xae" "fdp.exe") << QByteArray("evil_fdp.exe.pdf");
    QTest::newRow("zero-width space") << QByteArray("x\xe2\x80\x8by") << QByteArray("x_y.pdf");
    QTest::newRow("malformed UTF-8") << QByteArray("bad\xff\xfe" "utf8") << QByteArray("bad__utf8.pdf");
    QTest::newRow("overlong '/'") << QByteArray("over\xc0\xaflong") << QByteArray("over__long.pdf");
    QTest::newRow("sequence cut short") << QByteArray("cut\xc3") << QByteArray("cut_.pdf");
    QTest::newRow("empty") << QByteArray("") << QByteArray("document.pdf");
    QTest::newRow("blank") << QByteArray("   ") << QByteArray("document.pdf");
    // A leading dot becomes "_", so "." gives "_.pdf" and ".bashrc" gives "_bashrc.pdf": no result
    // starts with a dot and no result is a path step.
    QTest::newRow("dot") << QByteArray(".") << QByteArray("_.pdf");
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray("__.pdf");
    QTest::newRow("only the extension") << QByteArray(".pdf") << QByteArray("_pdf.pdf");
    QTest::newRow("no hidden file") << QByteArray(".bashrc") << QByteArray("_bashrc.pdf");
    QTest::newRow("trimmed") << QByteArray("  Lettre  ") << QByteArray("Lettre.pdf");
    QTest::newRow("blank before the extension") << QByteArray("Lettre .pdf") << QByteArray("Lettre.pdf");
    QTest::newRow("absolute path") << QByteArray("/etc/passwd") << QByteArray("_etc_passwd.pdf");
    // A leading hyphen is left as it is; the row's name says the caller passes the name as
    // --name=, so it cannot be read as a flag.
    QTest::newRow("leading hyphen: a plain name, passed as --name=") << QByteArray("-rf") << QByteArray("-rf.pdf");
}

void TestPrintingRules::documentName()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, name);
    QCOMPARE(bytes(printing::safeDocumentName(title.toStdString())), name);
}

// A 300-byte title is cut to 100 bytes in all, so 96 bytes of title plus ".pdf". Eighty "é" make
// 160 bytes, and the cut leaves exactly the first 96 bytes, which is 48 two-byte characters.
void TestPrintingRules::longTitleKeepsItsExtension()
{
    const std::string longName = printing::safeDocumentName(std::string(300, 'a'));
    QCOMPARE(longName.size(), std::size_t(100));
    QCOMPARE(bytes(longName.substr(96)), QByteArray(".pdf"));
    std::string accents;
    for (int i = 0; i < 80; ++i)
        accents += "é";
    const std::string accentName = printing::safeDocumentName(accents);
    QVERIFY(accentName.size() <= 100);
    // Cut between two characters, never inside one.
    QCOMPARE(bytes(accentName.substr(0, accentName.size() - 4)), bytes(std::string(accents, 0, 96)));
}

// The number goes in brackets before the extension: "Lettre.pdf" with 2 gives "Lettre (2).pdf",
// and two-digit numbers work the same way.
void TestPrintingRules::numberedName()
{
    QCOMPARE(bytes(printing::numberedName("Lettre.pdf", 2)), QByteArray("Lettre (2).pdf"));
    QCOMPARE(bytes(printing::numberedName("Lettre.pdf", 13)), QByteArray("Lettre (13).pdf"));
}

// Digits may be mixed with spaces, "+", dots, parentheses and "-"; a single digit is enough. The
// input is refused when it has no digit, has any other sign (";", "'", "/", a line break, "$"),
// starts with "-" or is 43 digits long.
void TestPrintingRules::faxNumber_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("number 0123456789") << QByteArray("0123456789") << true;
    QTest::newRow("number +33 1 23 45 67 89") << QByteArray("+33 1 23 45 67 89") << true;
    QTest::newRow("number 01.23.45.67.89") << QByteArray("01.23.45.67.89") << true;
    QTest::newRow("number (01) 23-45") << QByteArray("(01) 23-45") << true;
    QTest::newRow("number 3") << QByteArray("3") << true;
    QTest::newRow("not a number: empty") << QByteArray("") << false;
    QTest::newRow("not a number: abc") << QByteArray("abc") << false;
    QTest::newRow("not a number: 01;rm") << QByteArray("01;rm") << false;
    QTest::newRow("not a number: $(id)") << QByteArray("$(id)") << false;
    QTest::newRow("not a number: a line break") << QByteArray("01\n23") << false;
    QTest::newRow("not a number: --help") << QByteArray("--help") << false;
    QTest::newRow("not a number: -1") << QByteArray("-1") << false;
    QTest::newRow("not a number: + -") << QByteArray("+ -") << false;
    QTest::newRow("not a number: 0123'") << QByteArray("0123'") << false;
    QTest::newRow("not a number: 01/23") << QByteArray("01/23") << false;
    QTest::newRow("not a number: 43 digits") << QByteArray("0123456789012345678901234567890123456789012") << false;
}

void TestPrintingRules::faxNumber()
{
    QFETCH(QByteArray, number);
    QFETCH(bool, valid);
    QCOMPARE(printing::isFaxNumber(number.toStdString()), valid);
}

// Control characters become a blank and the line is cut at maxBytes, but never inside a character:
// "ééé" is 6 bytes, so a limit of 5 would split the third "é" and only 4 bytes, "éé", are kept.
void TestPrintingRules::printableLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("plain line") << QByteArray("Connexion au site Nubo...") << 1000 << QByteArray("Connexion au site Nubo...");
    // The carriage return and the escape byte each become a blank, so the text "ERROR: fake" stays
    // on the same line after "a ".
    QTest::newRow("control characters") << QByteArray("a\rERROR: fake\x1b[31m") << 1000 << QByteArray("a ERROR: fake [31m");
    QTest::newRow("cut at the limit") << QByteArray(2000, 'x') << 1000 << QByteArray(1000, 'x');
    QTest::newRow("cut between two characters") << QByteArray("ééé") << 5 << QByteArray("éé");
}

void TestPrintingRules::printableLine()
{
    QFETCH(QByteArray, line);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, printed);
    QCOMPARE(bytes(printing::printableLine(line.toStdString(), std::size_t(maxBytes))), printed);
}

// Each row lists the chunks fed in, the lines said as they arrive and the error kept at the end. A
// line starting with "error: " is held instead of being said; when a later error comes, the held
// one is said without its prefix. Empty lines are dropped.
void TestPrintingRules::outputLines_data()
{
    // What zirired --send writes, in the pieces reads return it; the INFO lines said
    // on the way and the reason held back for the job's end.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArrayList>("info");
    QTest::addColumn<QByteArray>("lastError");
    QTest::newRow("lines said as they come") << QByteArrayList{"Connexion\nEnvoi\n"} << QByteArrayList{"Connexion", "Envoi"}
                                             << QByteArray();
    QTest::newRow("a line cut between two reads") << QByteArrayList{"Conne", "xion\nEn", "voi\n"}
                                                  << QByteArrayList{"Connexion", "Envoi"} << QByteArray();
    QTest::newRow("CRLF") << QByteArrayList{"Connexion\r\n"} << QByteArrayList{"Connexion"} << QByteArray();
    QTest::newRow("empty lines dropped") << QByteArrayList{"\n\r\nEnvoi\n\n"} << QByteArrayList{"Envoi"} << QByteArray();
    QTest::newRow("an error held back") << QByteArrayList{"Envoi\nerror: site injoignable\n"} << QByteArrayList{"Envoi"}
                                        << QByteArray("site injoignable");
    QTest::newRow("an earlier error goes out when a later comes")
        << QByteArrayList{"error: premier\nerror: second\n"} << QByteArrayList{"premier"} << QByteArray("second");
    QTest::newRow("an error with CRLF") << QByteArrayList{"error: refusé\r\n"} << QByteArrayList{} << QByteArray("refusé");
    // An "error: " line with nothing after it holds no error and is not said either.
    QTest::newRow("an empty error") << QByteArrayList{"error: \n"} << QByteArrayList{} << QByteArray();
    QTest::newRow("\"error:\" only at the start") << QByteArrayList{"Pas d'error: ici\n"}
                                                 << QByteArrayList{"Pas d'error: ici"} << QByteArray();
    QTest::newRow("a last line without its newline") << QByteArrayList{"Envoi\nFin"} << QByteArrayList{"Envoi", "Fin"}
                                                     << QByteArray();
    QTest::newRow("a last error without its newline") << QByteArrayList{"error: coupé"} << QByteArrayList{}
                                                      << QByteArray("coupé");
    // More than 4096 bytes with no newline are let out as one line: the 5000 x's arrive in a
    // single take and come out whole, so "y" then becomes a line of its own.
    QTest::newRow("past 4096 bytes without a newline") << QByteArrayList{QByteArray(5000, 'x'), "y\n"}
                                                       << QByteArrayList{QByteArray(5000, 'x'), "y"} << QByteArray();
    // Exactly 4096 bytes are not let out yet, so "y" joins them and the two make one line.
    QTest::newRow("4096 bytes wait for the rest") << QByteArrayList{QByteArray(4096, 'x'), "y\n"}
                                                  << QByteArrayList{QByteArray(4096, 'x') + "y"} << QByteArray();
}

void TestPrintingRules::outputLines()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArrayList, info);
    QFETCH(QByteArray, lastError);
    // A fresh OutputLines for each row; a partial line left by one take() call is kept and
    // finished by the next one.
    printing::OutputLines lines;
    QByteArrayList said;
    for (const QByteArray &piece : pieces)
        for (const std::string &line : lines.take(piece.constData(), std::size_t(piece.size())))
            said << bytes(line);
    // finish() lets out the last line even without its newline, and a held error stays held
    // instead of being said.
    for (const std::string &line : lines.finish())
        said << bytes(line);
    QCOMPARE(said, info);
    QCOMPARE(bytes(lines.lastError()), lastError);
    // A second finish() gives nothing, so the tail is let out only once.
    QVERIFY(lines.finish().empty());
}

// A home must be a non-empty absolute path other than "/"; a trailing slash is still accepted.
void TestPrintingRules::usableHome_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<bool>("usable");
    QTest::newRow("a home") << QByteArray("/home/marie") << true;
    QTest::newRow("with a trailing slash") << QByteArray("/home/marie/") << true;
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("relative") << QByteArray("home/marie") << false;
    QTest::newRow("the root folder") << QByteArray("/") << false;
}

void TestPrintingRules::usableHome()
{
    QFETCH(QByteArray, home);
    QFETCH(bool, usable);
    QCOMPARE(printing::isUsableHome(home.toStdString()), usable);
}

void TestPrintingRules::foldersAreTheWindowsDefaults()
{
    // A print job's environment has neither variable: the window, started the same
    // way, must find what the backend wrote.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The old values are saved with a note of whether each was set, so that a variable that was
    // not set is left unset instead of being set to an empty value.
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME"),
                     savedData = qgetenv("XDG_DATA_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME"),
               hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The environment is put back before any comparison, because a failing QCOMPARE returns from
    // the test at once and would skip any restore placed after it.
    qputenv("HOME", savedHome);
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", savedConfig);
    if (hadData)
        qputenv("XDG_DATA_HOME", savedData);

    const std::string home = QFile::encodeName(dir.path()).toStdString();
    // With no XDG variables set, QStandardPaths falls back to folders under HOME; these paths
    // built from the home path alone must be the same, so the backend and the window find the same
    // files.
    QCOMPARE(QString::fromStdString(printing::configHome(home)), config);
    QCOMPARE(QString::fromStdString(printing::dataHome(home)), data);
    QCOMPARE(QString::fromStdString(printing::settingsFile(home)), config + QStringLiteral("/zirired/zirired.ini"));
    // The outbox path is made by adding each folder from outboxFolders() under home, one "/" at a
    // time, and must equal the outbox folder inside the data location.
    std::string outbox = home;
    for (const std::string &folder : printing::outboxFolders())
        outbox += "/" + folder;
    QCOMPARE(QString::fromStdString(outbox), data + QStringLiteral("/Zirired/outbox"));
}

void TestPrintingRules::homeWithATrailingSlash()
{
    // Trailing slashes on the home, one or two, are dropped before ".config" or ".local/share" is
    // added, so there is never a double slash.
    QCOMPARE(bytes(printing::configHome("/home/marie/")), QByteArray("/home/marie/.config"));
    QCOMPARE(bytes(printing::dataHome("/home/marie//")), QByteArray("/home/marie/.local/share"));
    QCOMPARE(bytes(printing::settingsFile("/home/marie")), QByteArray("/home/marie/.config/zirired/zirired.ini"));
}

// Each row sets how the sender ended (our stop, whether it exited, its code, the last error line)
// and the job outcome expected. A code of 0 means sent even after a stop. An "uncertain" code, or
// an uncertain last line after a stop, gives the uncertain text.
void TestPrintingRules::sendEnd_data()
{
    using Stop = printing::SendEnd::Stop;
    QTest::addColumn<int>("stoppedBy");
    QTest::addColumn<bool>("exited");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("lastError");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QByteArray>("reason");
    // The uncertain text is used both as a last error line the sender wrote and as the reason
    // expected when that line never arrived.
    const QByteArray uncertain(zirired::UncertainSendText);
    // Added to the reason whenever the sender did not exit on its own, because the fax may or may
    // not have gone out.
    const QByteArray checkTheSite(" sans avoir dit si le fax était parti : vérifiez-le sur le site avant de le renvoyer");
    const QByteArray rejected("Le site a refusé le fax : Numéro de destinataire invalide.");
    // Stop values are stored as int because the data table column is int; sendEnd() turns them
    // back into Stop.
    const int none = int(Stop::None), cancelled = int(Stop::Cancelled), timeLimit = int(Stop::TimeLimit);
    // A code of 0 gives sent and no error, and the reason names the number passed to judgeSend.
    QTest::newRow("sent") << none << true << 0 << QByteArray() << true << false << QByteArray("Fax envoyé au 0123456789");
    QTest::newRow("sent before the stop took") << cancelled << true << 0 << QByteArray() << true << false
                                               << QByteArray("Fax envoyé au 0123456789");
    QTest::newRow("uncertain: its own line") << none << true << int(zirired::ExitUncertain) << uncertain << false << true
                                             << uncertain;
    QTest::newRow("uncertain: no line reached us") << none << true << int(zirired::ExitUncertain) << QByteArray() << false
                                                   << true << uncertain;
    QTest::newRow("uncertain once cancelled") << cancelled << true << int(zirired::ExitUncertain) << uncertain << false
                                              << true << uncertain;
    QTest::newRow("uncertain past the time limit") << timeLimit << true << int(zirired::ExitUncertain) << QByteArray()
                                                   << false << true << uncertain;
    // On failure the last error line becomes the reason when there is one; otherwise a fixed text
    // is used for that code.
    QTest::newRow("rejected by the site") << none << true << int(zirired::ExitFailed) << rejected << false << true << rejected;
    QTest::newRow("failed, no line") << none << true << int(zirired::ExitFailed) << QByteArray() << false << true
                                     << QByteArray("échec de l'envoi du fax");
    QTest::newRow("refused before anything went") << none << true << int(zirired::ExitUsage) << QByteArray("champ vide")
                                                  << false << true << QByteArray("champ vide");
    QTest::newRow("quota") << none << true << int(zirired::ExitQuota) << QByteArray() << false << true
                           << QByteArray("limite d'envoi de fax atteinte");
    // The only row with neither sent nor error: we cancelled, the sender ended on the SIGTERM code
    // and had no last line, so nothing had gone out.
    QTest::newRow("cancelled before the document went") << cancelled << true << int(zirired::ExitSigterm) << QByteArray()
                                                        << false << false << QByteArray("envoi interrompu");
    QTest::newRow("cancelled after the document went") << cancelled << true << int(zirired::ExitSigterm) << uncertain
                                                       << false << true << uncertain;
    QTest::newRow("time limit after the document went") << timeLimit << true << int(zirired::ExitSigterm) << uncertain
                                                        << false << true << uncertain;
    // With the time limit and no last line, the reason states the limit in minutes, taken from the
    // 15 passed to judgeSend.
    QTest::newRow("time limit before the document went") << timeLimit << true << int(zirired::ExitSigterm) << QByteArray()
                                                         << false << true
                                                         << QByteArray("délai de 15 minutes dépassé : envoi arrêté");
    // When exited is false, code holds the signal that ended the process, as the "crashed" row's
    // reason quotes it. Our stop still picks the wording, and the check-the-site text is added.
    QTest::newRow("cancelled, killed after the grace time") << cancelled << false << 9 << QByteArray() << false << true
                                                            << "envoi interrompu, zirired arrêté" + checkTheSite;
    QTest::newRow("time limit, killed after the grace time") << timeLimit << false << 9 << QByteArray() << false << true
                                                             << "délai de 15 minutes dépassé : zirired arrêté" + checkTheSite;
    QTest::newRow("crashed") << none << false << 11 << QByteArray() << false << true
                             << "zirired arrêté par le signal 11" + checkTheSite;
    // A SIGTERM code with no stop of ours is not treated as a cancel: it falls through to the
    // generic text that quotes the exit code, as an unknown code like 7 does.
    QTest::newRow("SIGTERM from elsewhere") << none << true << int(zirired::ExitSigterm) << QByteArray() << false << true
                                            << QByteArray("zirired a terminé avec le code 143");
    QTest::newRow("an unknown status") << none << true << 7 << QByteArray() << false << true
                                       << QByteArray("zirired a terminé avec le code 7");
}

void TestPrintingRules::sendEnd()
{
    QFETCH(int, stoppedBy);
    QFETCH(bool, exited);
    QFETCH(int, code);
    QFETCH(QByteArray, lastError);
    QFETCH(bool, sent);
    QFETCH(bool, error);
    QFETCH(QByteArray, reason);
    printing::SendEnd end;
    end.stoppedBy = printing::SendEnd::Stop(stoppedBy);
    end.exited = exited;
    end.code = code;
    end.lastError = lastError.toStdString();
    // The third argument is the time limit in minutes; it appears as "15 minutes" in the
    // time-limit reasons.
    const printing::JobEnd job = printing::judgeSend(end, "0123456789", 15);
    QCOMPARE(bytes(job.reason), reason);
    QCOMPARE(job.sent, sent);
    QCOMPARE(job.error, error);
}

// Builds main() without creating a QApplication; these tests only call functions and need no event
// loop.
QTEST_APPLESS_MAIN(TestPrintingRules)
#include "tst_printingrules.moc"
