// What scripts do with the command line beyond one send: several recipients in one
// engine start, a document from a pipe, a stop asked for by a signal, recipients
// named from the address book, the print queue's sends. A copy of the
// program beside its settings file, against the simulated site.
#include "support/ExpectedTexts.h"
#include "support/Installation.h"
#include "support/SimServer.h"
#include "support/SiteTest.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "journal/Journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

using SecondAccount::Login;
using SecondAccount::Password;

// Settings text that points the installation at the given simulated site with the second account's
// login and password; cases that build their own SimServer pass that site here instead of the
// shared one.
QByteArray siteSettings(const SimServer &site)
{
    return accountSettingsText(site.address(), 20, Login, Password);
}

// Each byte is drawn separately from the global generator, so every run pipes different content
// and the SHA-256 checks compare against what was really sent; a size of 0 gives an empty array,
// which the empty-input row relies on.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A folder for the program's temporary files (its TMPDIR), to find what it leaves.
class ScratchFolder {
public:
    // m_dir is constructed before this body runs, so its path is valid here; the folder must be
    // built before any run or start on the installation, because only runs begun afterwards see
    // this TMPDIR.
    explicit ScratchFolder(Installation &installation)
    {
        installation.extraEnvironment.insert(QStringLiteral("TMPDIR"), m_dir.path());
    }
    // What is left, but Qt's stand-in for a missing XDG_RUNTIME_DIR.
    QStringList leftOver() const
    {
        // Hidden is included so dot-files left behind count too, and NoDotAndDotDot keeps an
        // untouched folder's list empty.
        QStringList entries = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Any entry whose name starts with "runtime-" is dropped, so Qt's own folder for a missing
        // XDG_RUNTIME_DIR is not reported as something the program left.
        entries.removeIf([](const QString &name) { return name.startsWith(QLatin1String("runtime-")); });
        return entries;
    }

private:
    QTemporaryDir m_dir;
};

// The "recipient-start N" and "recipient-end N" events of the timing lines, in order.
QStringList recipientEvents(const Run &run)
{
    // Built once for all calls; the pattern is anchored at both ends, so a line with anything
    // extra does not count, and capture 1 keeps only the "recipient-start 2" part without the
    // prefix and the number before it.
    static const QRegularExpression event(QStringLiteral("^zirired-timing: \\d+ (recipient-(start|end) \\d+)$"));
    QStringList events;
    for (const QString &line : run.errLines()) {
        const QRegularExpressionMatch match = event.match(line);
        if (match.hasMatch())
            events.append(match.captured(1));
    }
    return events;
}

} // namespace

// Every case's site takes the second account; cases whose rows give the site
// options of their own (a fault, a quota, a hang) build their own.
class TestScriptedSend : public SiteTest {
    Q_OBJECT
public:
    // The shared site() takes the second account's options; rows that need a fault, quota or hang
    // start a local SimServer with those options appended.
    TestScriptedSend() : SiteTest(SecondAccount::siteOptions()) {}

private slots:
    void severalRecipients_data();
    void severalRecipients();
    void documentFromStandardInput_data();
    void documentFromStandardInput();
    void recipientsByName_data();
    void recipientsByName();
    void addressBookListed_data();
    void addressBookListed();
    void unreadableBook_data();
    void unreadableBook();
    void printQueueSendJournaled();
#ifdef Q_OS_UNIX
    void stoppedBySignal_data();
    void stoppedBySignal();
#endif
};

void TestScriptedSend::severalRecipients_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("summary");   // the last lines; a "(" ends the start of a line
    QTest::addColumn<int>("tried");
    QTest::addColumn<QStringList>("faxed");     // the site's records, in order
    QTest::addColumn<QStringList>("journaled"); // outcomes, newest first
    // mid(0, 2) is the first two numbers, mid(0, 1) only the first and mid(1, 1) only the second,
    // so each row names exactly which numbers should reach the site.
    const QStringList three{"0111111111", "0222222222", "0333333333"};
    QTest::newRow("every one sent")
        << QStringList{} << three.mid(0, 2) << 0
        << QStringList{"0111111111 : envoyé", "0222222222 : envoyé"} << 2 << three.mid(0, 2)
        << QStringList{"sent", "sent"};
    // The site accepts one fax, then refuses for quota: the second number is tried and refused,
    // and the third is never started, so tried is 2 and the exit code is 3; the journal lists the
    // quota row first, as it is newer.
    QTest::newRow("quota after the first: the third not tried")
        << QStringList{"--quota-after", "1"} << three << 3
        << QStringList{"0111111111 : envoyé", "0222222222 : limite d'envoi atteinte",
                       "0333333333 : non tenté (limite atteinte)"}
        << 2 << three.mid(0, 1) << QStringList{"quota", "sent"};
    // Only the first submission faults here: the site records just the second number, the exit
    // code is 1, and the first summary line is matched by prefix whatever reason fills its
    // parentheses.
    QTest::newRow("a failure does not stop the next one")
        << QStringList{"--fault", "http500@submit"} << three.mid(0, 2) << 1
        << QStringList{"0111111111 : échec (", "0222222222 : envoyé"} << 2 << three.mid(1, 1)
        << QStringList{"sent", "failed"};
    // A recipient left empty is a try, not a send: nothing in the journal either.
    QTest::newRow("one refused: nothing sent to anyone")
        << QStringList{} << QStringList{"0111111111", "   ", "0333333333"} << 2
        << QStringList{QStringLiteral("error: ") + Expected::FieldsMissing} << 0 << QStringList{}
        << QStringList{};
}

void TestScriptedSend::severalRecipients()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QStringList, recipients);
    QFETCH(int, exitCode);
    QFETCH(QStringList, summary);
    QFETCH(int, tried);
    QFETCH(QStringList, faxed);
    QFETCH(QStringList, journaled);
    // The row's options come after the account's own, so a fault or quota is added on top of the
    // second account's setup.
    SimServer site(SecondAccount::siteOptions() + siteOptions);
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const QString document = installation.newDocument(4000);
    // --timings is passed so the run writes the zirired-timing lines that recipientEvents reads;
    // they are filtered out again before the summary is compared.
    QStringList arguments{"--send", "--timings"};
    for (const QString &recipient : recipients)
        arguments << "--to" << recipient;

    const Run run = installation.run(arguments + QStringList{document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    // Timing lines are interleaved with the summary, so they are removed first; the size check
    // then makes sure there are at least as many lines as expected before the tail is taken, e.g.
    // 7 remaining lines and 3 expected give mid(4).
    QStringList lines = run.errLines();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("zirired-timing:")); });
    QVERIFY2(lines.size() >= summary.size(), qPrintable(run.describe()));
    const QStringList last = lines.mid(lines.size() - summary.size());
    for (qsizetype i = 0; i < summary.size(); ++i) {
        // An expected line ending in "(" is a prefix: the actual line must start with it and end
        // with ")", so "0111111111 : échec (" accepts any reason in between.
        if (summary.at(i).endsWith(QLatin1Char('(')))
            QVERIFY2(last.at(i).startsWith(summary.at(i)) && last.at(i).endsWith(QLatin1Char(')')), qPrintable(run.describe()));
        else
            QCOMPARE(last.at(i), summary.at(i));
    }
    QStringList events;
    // Each tried recipient adds one start and one end in turn: tried = 2 gives start 1, end 1,
    // start 2, end 2, which only matches if a recipient ends before the next one starts.
    for (int n = 1; n <= tried; ++n)
        events << QStringLiteral("recipient-start %1").arg(n) << QStringLiteral("recipient-end %1").arg(n);
    QCOMPARE(recipientEvents(run), events);
    // Each recipient logged in anew: every fax is a login's own.
    QStringList recorded;
    // The site's records come in the order they arrived, so comparing against faxed checks both
    // which numbers were sent and their order.
    for (const QJsonObject &record : site.records())
        recorded.append(record["recipient"].toString());
    QCOMPARE(recorded, faxed);

    // Rows come newest first, so in the quota row "quota" is the second recipient and "sent" the
    // first.
    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QStringList outcomes;
    for (const QJsonObject &row : listing.rows)
        outcomes.append(row["outcome"].toString());
    QCOMPARE(outcomes, journaled);
}

void TestScriptedSend::documentFromStandardInput_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    QTest::addColumn<QStringList>("nameOptions");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("fileName");  // as the site and the journal know it
    QTest::addColumn<QString>("outcome");
    // 150 * 1024 + 1 is 153,601 bytes, piped under a name with an accent and spaces that must
    // reach the site and the journal unchanged.
    QTest::newRow("sent under its --name")
        << QStringList{} << QStringList{"--name", "relevé de mars.pdf"} << 150 * 1024 + 1 << 0
        << "relevé de mars.pdf" << "sent";
    QTest::newRow("sent under the default name") << QStringList{} << QStringList{} << 3000 << 0 << "document.pdf" << "sent";
    QTest::newRow("the site fails the submission")
        << QStringList{"--fault", "http500@submit"} << QStringList{"--name=x.pdf"} << 3000 << 1 << "x.pdf" << "failed";
    // Empty input is refused with exit code 2 but still leaves one journal row, under the default
    // name and with outcome "refused".
    QTest::newRow("empty input refused") << QStringList{} << QStringList{} << 0 << 2 << "document.pdf" << "refused";
}

void TestScriptedSend::documentFromStandardInput()
{
    QFETCH(QStringList, siteOptions);
    QFETCH(QStringList, nameOptions);
    QFETCH(int, size);
    QFETCH(int, exitCode);
    QFETCH(QString, fileName);
    QFETCH(QString, outcome);
    SimServer site(SecondAccount::siteOptions() + siteOptions);
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    // Built before the run so the program's TMPDIR points here; the check after the run requires
    // that nothing the program wrote there survives, whatever the outcome.
    const ScratchFolder scratch(installation);
    const QByteArray input = randomBytes(size);
    // The hash of exactly the piped bytes, compared with the site's record and with the journal
    // row.
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());

    // The document argument "-" makes the program read from standard input, and input is passed to
    // run as that stream's content.
    const Run run = installation.run(QStringList{"--send", "--to", "0111111111"} + nameOptions + QStringList{"-"}, input);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    // Only a successful run may leave a site record; the failing and refused rows must leave none.
    if (exitCode == 0) {
        verifyOneNewFax(site, 0, {Login, "0111111111", {}, fileName, size, sha256.toLatin1()});
    } else {
        QVERIFY(site.records().isEmpty());
    }
    // For empty input the refusal must be the only line on standard error.
    if (size == 0)
        QCOMPARE(run.errLines(), QStringList{QStringLiteral("error: ") + Expected::DocumentEmpty});
    QCOMPARE(scratch.leftOver(), QStringList());

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), 1);
    const QJsonObject row = listing.rows.first();
    QCOMPARE(row["outcome"].toString(), outcome);
    // The journal keeps "-" as the document path while the name column holds the --name value or
    // the default.
    QCOMPARE(row["document_path"].toString(), QStringLiteral("-"));
    QCOMPARE(row["document_name"].toString(), fileName);
    QCOMPARE(row["document_size"].toInteger(), size);
    // The hash is compared only when bytes were piped; the empty-input row checks the size alone.
    if (size > 0)
        QCOMPARE(row["document_sha256"].toString(), sha256);
}

namespace {

// "Étude Dupont" and "Dupont SA" both contain "Dupont", so the lowercase "dupont" in
// recipientsByName matches two contacts; the "+33" number is expected to reach the site as
// 0123456789.
const Contact Dupont{0, QStringLiteral("Étude Dupont"), QStringLiteral("+33 1 23 45 67 89"), QStringLiteral("notaire")};
const Contact DupontSa{0, QStringLiteral("Dupont SA"), QStringLiteral("04 55 66 77 88"), QString()};
const Contact Martin{0, QStringLiteral("Martin"), QStringLiteral("0987654321"), QString()};

// The installation's address book, written as the address book window would.
bool addContacts(const Installation &installation, const QList<Contact> &contacts)
{
    // The address book is written through a Journal on the installation's journal path, so
    // contacts and send history share one file; the first failing add logs its error and stops the
    // loop.
    Journal journal(installation.journalPath());
    for (const Contact &contact : contacts) {
        if (!journal.addContact(contact)) {
            qWarning() << journal.errorString();
            return false;
        }
    }
    return true;
}

// A journal row's recipient as typed, as sent, and its contact's name.
QString recipientColumns(const QJsonObject &row)
{
    // Joined with "|", so a recipient with no contact gives a trailing empty field, as in
    // "0111111111|0111111111|".
    return QStringList{row["recipient_typed"].toString(), row["recipient_sent"].toString(),
                       row["recipient_name"].toString()}
        .join(QLatin1Char('|'));
}

} // namespace

void TestScriptedSend::recipientsByName_data()
{
    QTest::addColumn<bool>("withBook");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");      // among those of standard error
    QTest::addColumn<QStringList>("faxed");      // the site's records, in order
    QTest::addColumn<QStringList>("journaled");  // typed|sent|name, newest first
    QTest::addColumn<QString>("listed");         // the newest run's recipient in the --journal table
    // The hint line expected right after each name error, in the rows that exit with code 2.
    const QString seeContacts = QStringLiteral("Les contacts du carnet : « zirired --contacts ».");

    QTest::newRow("a name reaches the site as its contact's number")
        << true << QStringList{"Étude Dupont"} << 0
        << QStringList{"Destinataire : Étude Dupont (01 23 45 67 89)"}
        << QStringList{"0123456789"} << QStringList{"Étude Dupont|0123456789|Étude Dupont"}
        << "Étude Dupont (01 23 45 67 89)";
    // "martin" in lowercase still reaches Martin's number; the journal lists the plain number
    // first because it was sent last, and its --journal column shows the number alone since it has
    // no contact.
    QTest::newRow("a name and a number, each summary line naming its own")
        << true << QStringList{"martin", "0111111111"} << 0
        << QStringList{"Martin (09 87 65 43 21) : envoyé", "0111111111 : envoyé"}
        << QStringList{"0987654321", "0111111111"}
        << QStringList{"0111111111|0111111111|", "martin|0987654321|Martin"} << "0111111111";
    // A number that resolves and is listed first still is not sent: every name is checked before
    // any fax leaves, and the error names the 2nd --to.
    QTest::newRow("a name of two contacts: nothing sent to anyone")
        << true << QStringList{"0111111111", "dupont"} << 2
        << QStringList{"zirired: le nom donné au 2e --to désigne plusieurs contacts : Dupont SA (04 55 66 77 88), "
                       "Étude Dupont (01 23 45 67 89) ; précisez le nom",
                       seeContacts}
        << QStringList{} << QStringList{} << QString();
    QTest::newRow("an unknown name after a good one: nothing sent")
        << true << QStringList{"Martin", "Dupond"} << 2
        << QStringList{"zirired: aucun contact du carnet ne porte le nom donné au 2e --to", seeContacts}
        << QStringList{}
        << QStringList{} << QString();
    // With no journal file, the name is reported as unknown and this message says "à --to" rather
    // than naming a position.
    QTest::newRow("a name and no journal yet") << false << QStringList{"Martin"} << 2
                                               << QStringList{"zirired: aucun contact du carnet ne porte le nom "
                                                                             "donné à --to",
                                                              seeContacts}
                                               << QStringList{} << QStringList{} << QString();
}

void TestScriptedSend::recipientsByName()
{
    QFETCH(bool, withBook);
    QFETCH(QStringList, recipients);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, faxed);
    QFETCH(QStringList, journaled);
    QFETCH(QString, listed);
    Installation installation(siteSettings(site()));
    if (withBook)
        QVERIFY(addContacts(installation, {Dupont, DupontSa, Martin}));
    const QString document = installation.newDocument(3000);
    QStringList arguments{"--send"};
    for (const QString &recipient : recipients)
        arguments << "--to" << recipient;

    const Run run = installation.run(arguments + QStringList{document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    const QStringList errLines = run.errLines();
    for (const QString &line : lines)
        QVERIFY2(errLines.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + run.err));
    // For a refused run, standard error must hold exactly the expected lines and nothing else.
    if (exitCode == 2)  // the problem and where to look: no browser started
        QCOMPARE(errLines, lines);
    QStringList recorded;
    for (const QJsonObject &record : site().records())
        recorded.append(record["recipient"].toString());
    QCOMPARE(recorded, faxed);

    // The journal file exists only where contacts were added: neither a refused run nor one that
    // only looks up names creates it.
    QCOMPARE(QFileInfo::exists(installation.journalPath()), withBook);
    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QStringList rows;
    for (const QJsonObject &row : listing.rows)
        rows.append(recipientColumns(row));
    QCOMPARE(rows, journaled);
    if (!listed.isEmpty()) {  // the table, for people, names the contact too
        const Run table = installation.run({"--journal"});
        QCOMPARE(table.exitCode, 0);
        static const QRegularExpression columnGap(QStringLiteral(" {2,}"));
        QCOMPARE(table.outLines().value(1).split(columnGap).value(2), listed);
    }
}

void TestScriptedSend::addressBookListed_data()
{
    QTest::addColumn<bool>("withBook");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("json");
    // The table is ordered by name, so "Dupont SA" comes before "Étude Dupont" though it was added
    // second; columns are padded to their widest entry plus two spaces, the last column is not
    // padded, and the JSON keeps the number as digits only and an empty note as "".
    QTest::newRow("the book, by name")
        << true
        << "Nom           Numéro          Note\nDupont SA     04 55 66 77 88\nÉtude Dupont  01 23 45 67 89  notaire\n"
        << QByteArray("[{\"name\":\"Dupont SA\",\"number\":\"0455667788\",\"note\":\"\"},"
                      "{\"name\":\"Étude Dupont\",\"number\":\"0123456789\",\"note\":\"notaire\"}]\n");
    // Without a journal, both forms still print their empty shape: the header alone, or "[]".
    QTest::newRow("no journal yet: an empty book, nothing created")
        << false << "Nom  Numéro  Note\n" << QByteArray("[]\n");
}

void TestScriptedSend::addressBookListed()
{
    QFETCH(bool, withBook);
    QFETCH(QString, table);
    QFETCH(QByteArray, json);
    // No site: listing the book never reaches one.
    Installation installation(
        accountSettingsText(QStringLiteral("http://127.0.0.1:%1").arg(SimServer::closedPort()), 20, Login, Password));
    if (withBook)
        QVERIFY(addContacts(installation, {Dupont, DupontSa}));

    const Run asTable = installation.run({"--contacts"});
    const Run asJson = installation.run({"--contacts", "--json"});

    // Both forms must succeed and write nothing to standard error.
    for (const Run &run : {asTable, asJson}) {
        QVERIFY2(run.finished, qPrintable(run.describe()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
    }
    QCOMPARE(asTable.out, table);
    QCOMPARE(asJson.out.toUtf8(), json);
    // Beyond matching byte for byte, the output must parse as a JSON array.
    QVERIFY(QJsonDocument::fromJson(asJson.out.toUtf8()).isArray());
    QCOMPARE(QFileInfo::exists(installation.journalPath()), withBook);
}

void TestScriptedSend::unreadableBook_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--contacts") << QStringList{"--contacts"};
    QTest::newRow("--contacts --json") << QStringList{"--contacts", "--json"};
    // A number before the name: the damaged book must stop even the number's send.
    QTest::newRow("a name to send to") << QStringList{"--send", "--to", "0111111111", "--to", "Dupont"};
}

void TestScriptedSend::unreadableBook()
{
    QFETCH(QStringList, arguments);
    Installation installation(siteSettings(site()));
    const QString document = installation.newDocument(3000);
    // No name can be told from another, nor its absence: nothing is sent, and the
    // file is left for whoever can mend it.
    const QByteArray damaged = randomBytes(8192);
    {
        QFile journal(installation.journalPath());
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(damaged);
    }

    // Only the --send row needs the document path appended after its options.
    const Run run = installation.run(arguments.first() == QLatin1String("--send") ? arguments + QStringList{document}
                                                                                   : arguments);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    const QString expected = QStringLiteral("error: Impossible de lire le carnet d'adresses : ");
    // Exactly one line on standard error, starting with the book-reading error and followed by its
    // reason.
    QVERIFY2(run.errLines().size() == 1 && run.errLines().first().startsWith(expected), qPrintable(run.describe()));
    QVERIFY(site().records().isEmpty());
    QFile journal(installation.journalPath());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // The damaged file must come back byte for byte, so the run neither rewrote nor replaced it.
    QCOMPARE(journal.readAll(), damaged);
}

void TestScriptedSend::printQueueSendJournaled()
{
    Installation installation(siteSettings(site()));
    const QByteArray input = randomBytes(3000);

    // As the print queue's backend runs it.
    const Run run = installation.run({"--send", "--from-print-queue", "--to=0111111111", "--name=Lettre.pdf", "--", "-"},
                                     input);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(site().records().size(), 1);
    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    QCOMPARE(listing.rows.size(), 1);
    // The row is marked "print-queue" as its origin, and the --journal table shows that origin in
    // field 1 as "impression".
    QCOMPARE(listing.rows.first()["origin"].toString(), QStringLiteral("print-queue"));
    const Run table = installation.run({"--journal"});
    QCOMPARE(table.exitCode, 0);
    static const QRegularExpression columnGap(QStringLiteral(" {2,}"));
    QCOMPARE(table.outLines().value(1).split(columnGap).value(1), QStringLiteral("impression"));
}

#ifdef Q_OS_UNIX
void TestScriptedSend::stoppedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("when");  // "form": before the submission; "submission": after it; "input"
    QTest::addColumn<int>("exitCode");
    // The expected exit codes follow the shell convention of 128 plus the signal number: SIGTERM
    // 15 gives 143, SIGINT 2 gives 130.
    QTest::newRow("SIGTERM during the send") << int(SIGTERM) << "form" << 143;
    QTest::newRow("SIGINT during the send") << int(SIGINT) << "form" << 130;
    // Once the document went, a stop leaves the fax perhaps sent, never failed.
    QTest::newRow("SIGTERM once the document went") << int(SIGTERM) << "submission" << 143;
    QTest::newRow("SIGINT once the document went") << int(SIGINT) << "submission" << 130;
    QTest::newRow("SIGTERM while standard input is read") << int(SIGTERM) << "input" << 143;
}

void TestScriptedSend::stoppedBySignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, when);
    QFETCH(int, exitCode);
    // The fax form, or the answer to the submission, never comes: only the signal ends
    // the run. The late answer comes after the site took the fax.
    const bool submitted = when == QLatin1String("submission");
    // + binds tighter than <<, so the fault name is appended after "--fault" in the combined list;
    // the hang stalls the fax form, while the late answer arrives after the site has taken the
    // fax.
    SimServer site(SecondAccount::siteOptions() + QStringList{"--slow-ms", "60000", "--fault"}
                   << (submitted ? "late@submit" : "hang@faxform"));
    QVERIFY(site.isRunning());
    Installation installation(siteSettings(site));
    const ScratchFolder scratch(installation);

    // start returns while the program keeps running, so the test can write its input and pick the
    // moment for the signal.
    const std::unique_ptr<RunningProgram> program = installation.start({"--send", "--timings", "--to", "0111111111", "-"});
    // 5000 bytes are written in every row; only the "input" row leaves standard input open
    // afterwards.
    program->write(randomBytes(5000));
    if (when == QLatin1String("input")) {
        // Standard input stays open: the program waits for the rest of the document.
        QVERIFY(program->waitForError(QStringLiteral(" window-shown\n")));
    } else {
        // Closing input ends the document, so the program can go on to the send itself.
        program->closeInput();
        // The signal is sent only once the sending message is printed; in the submission rows the
        // test also waits up to 20 s for the site to record the fax, so the stop comes after the
        // document went.
        QVERIFY(program->waitForError(Expected::printed(Expected::Sending)));
        if (submitted)
            QTRY_COMPARE_WITH_TIMEOUT(site.records().size(), 1, 20000);
    }
    // The signal goes straight to the process id, and kill must return 0 for it to have been
    // delivered.
    QCOMPARE(::kill(pid_t(program->processId()), signalNumber), 0);
    // Up to 30 s for the program to end on its own after the signal.
    const Run run = program->finish(30000);

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, exitCode);
    QStringList lines = run.errLines();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("zirired-timing:")); });
    // The last line that is not a timing line must report the fax as perhaps sent when the site
    // already took it, and as interrupted otherwise.
    QCOMPARE(lines.value(lines.size() - 1),
             Expected::printed(submitted ? Expected::Uncertain : Expected::Interrupted));
    // Files in TMPDIR must be gone even after a stop by signal.
    QCOMPARE(scratch.leftOver(), QStringList());
    QCOMPARE(site.records().size(), submitted ? 1 : 0);

    const JournalListing listing = listJournal(installation);
    QVERIFY2(listing.valid, qPrintable(listing.run.describe() + listing.run.out));
    // A row exists only when the stop came after input was read; it must carry the matching
    // outcome and an end time.
    if (when != QLatin1String("input")) {
        // The run ended itself, as interrupted or perhaps sent.
        QCOMPARE(listing.rows.size(), 1);
        QCOMPARE(listing.rows.first()["outcome"].toString(),
                 submitted ? QStringLiteral("uncertain") : QStringLiteral("interrupted"));
        QVERIFY(!listing.rows.first()["ended_at"].isNull());
    } else {
        QCOMPARE(listing.rows.size(), 0);  // no run had begun
    }
}
#endif

QTEST_MAIN(TestScriptedSend)
#include "tst_scriptedsend.moc"
