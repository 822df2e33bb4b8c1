// A fax of several documents and a cover page, sent by `zirired --send` to the
// simulated site: what the site received, read back from the PDF it kept (pdftotext of
// poppler-utils), the journal's pages, and the preview that sends nothing.
#include "support/Installation.h"
#include "support/SettingsText.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/TestPdf.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

using namespace TestAccount;

namespace {

void writePdf(const QString &path, const QStringList &marks)
{
    // QVERIFY2 inside a helper returns from the helper only: the failure is logged and the calling
    // test goes on. Each mark becomes one page of text, as the page-by-page checks below expect.
    QVERIFY2(writeMarkedPdf(path, marks), qPrintable(path));
}

// A plain picture with no text, so its page reads back empty, which is how the image's page is
// told apart from the PDF pages.
void writeImage(const QString &path)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QVERIFY(image.save(path, "PNG"));
}

// The bytes go to disk as given, with no encoding or line-end change; an empty array leaves an
// empty file, which badDocumentsSendNothing relies on for vide.txt.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The PDF's text, page by page.
QStringList pagesOf(const QByteArray &pdf)
{
    // pdftotext reads a path, so the bytes go through a temporary file that is removed when it
    // goes out of scope.
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(pdf);
    // Flushed so the tool sees every byte before it starts reading the file.
    file.flush();
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
               QStringList{QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.fileName(),
                           QStringLiteral("-")});
    // A timeout after 30 s or a non-zero exit gives an empty list, so the size checks that follow
    // fail instead of indexing into nothing.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so splitting leaves an empty last piece, which is
    // dropped; a page without text stays as an empty string.
    QStringList pages = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Hex digest, the form in which the journal's document_sha256 column is compared.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Each slot builds its own Installation, and its own SimServer where a site is needed, so no
// records or journal carry over from one test to the next.
class TestComposedSend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void severalDocumentsGoAsOnePdf_data();
    void severalDocumentsGoAsOnePdf();
    void loneDocumentGoesByteForByte();
    void previewWritesWhatWouldGo();
    void previewOfALoneDocument_data();
    void previewOfALoneDocument();
    void badDocumentsSendNothing_data();
    void badDocumentsSendNothing();
};

void TestComposedSend::initTestCase()
{
    // Every check of what the site received depends on pdftotext; if initTestCase fails, Qt runs
    // none of the slots.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext (poppler-utils) reads back what the site received");
}

void TestComposedSend::severalDocumentsGoAsOnePdf_data()
{
    // The first row passes no cover option and gets no cover; the second gets one from --subject
    // and --message alone; the third from --cover. senderShown decides whether the cover shows the
    // subscriber's number.
    QTest::addColumn<QStringList>("coverOptions");
    QTest::addColumn<QString>("senderShown");  // "--show-sender" or "--hide-sender"
    QTest::addColumn<bool>("withCover");
    QTest::newRow("two PDFs and an image") << QStringList{} << "--hide-sender" << false;
    QTest::newRow("with a cover page, the number hidden")
        << QStringList{"--subject", "Bail du 3 rue Haute", "--message", "Madame,\nVoici le bail signé."}
        << "--hide-sender" << true;
    QTest::newRow("with a cover page, the number shown")
        << QStringList{"--cover"} << "--show-sender" << true;
}

void TestComposedSend::severalDocumentsGoAsOnePdf()
{
    QFETCH(QStringList, coverOptions);
    QFETCH(QString, senderShown);
    QFETCH(bool, withCover);
    SimServer site;
    QVERIFY(site.isRunning());
    // The [Fax] section appended to the settings gives the sender name the cover must show.
    Installation installation(settingsText(site.address(), 20, {QStringLiteral("Login=") + Login, storedPassword(Password)})
                              + "[Fax]\nSenderName=Étude Dupont\n");
    const QString folder = installation.folder() + QLatin1Char('/');
    writePdf(folder + "lettre.pdf", {"LETTRE-UN", "LETTRE-DEUX"});
    writeImage(folder + "plan.png");
    writePdf(folder + "annexe.pdf", {"ANNEXE-UN"});

    // The documents are named in the order their pages must come in.
    const Run run = installation.run(QStringList{"--send", "--to", "+33 2 98 76 54 32", senderShown} + coverOptions
                                     + QStringList{folder + "lettre.pdf", folder + "plan.png", folder + "annexe.pdf"});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 0);
    // 2 + 1 + 1 = 4 document pages; a cover adds one, giving 5.
    const int pages = withCover ? 5 : 4;
    // The send reports the composed page count on standard error.
    QVERIFY2(run.err.contains(QStringLiteral("Document : %1 pages").arg(pages)), qPrintable(run.err));
    const QList<QJsonObject> records = site.records();
    QCOMPARE(records.size(), 1);
    // The site is told the first document's name, although it receives all three in one PDF.
    QCOMPARE(records.first()[QStringLiteral("file_name")].toString(), QStringLiteral("lettre.pdf"));
    // The number typed with +33 and spaces reaches the site in national form: 0298765432.
    QCOMPARE(records.first()[QStringLiteral("recipient")].toString(), QStringLiteral("0298765432"));
    const QByteArray received = SimServer::receivedDocument(records.first());
    QVERIFY(received.startsWith("%PDF-"));
    const QStringList text = pagesOf(received);
    QCOMPARE(text.size(), pages);
    // With a cover, index 0 is the cover page and the documents start at index 1.
    const int first = withCover ? 1 : 0;
    // In the order given: the letter's two pages, the image's, the annex's.
    QVERIFY2(text.at(first).contains(QStringLiteral("LETTRE-UN")), qPrintable(text.join('|')));
    QVERIFY(text.at(first + 1).contains(QStringLiteral("LETTRE-DEUX")));
    // The image's page holds no text.
    QVERIFY(text.at(first + 2).trimmed().isEmpty());
    QVERIFY(text.at(first + 3).contains(QStringLiteral("ANNEXE-UN")));
    if (withCover) {
        const QString cover = text.first();
        QVERIFY2(cover.contains(QStringLiteral("Télécopie")), qPrintable(cover));
        QVERIFY(cover.contains(QStringLiteral("Étude Dupont")));
        QVERIFY(cover.contains(QStringLiteral("+33 2 98 76 54 32")));
        QVERIFY(cover.contains(QStringLiteral("5 pages, celle-ci comprise")));
        // The subscriber's own number only when it is shown.
        QCOMPARE(cover.contains(Login), senderShown == QLatin1String("--show-sender"));
        // The --cover row gives no subject or message, so only the other cover row checks them.
        if (!coverOptions.contains(QStringLiteral("--cover"))) {
            QVERIFY(cover.contains(QStringLiteral("Bail du 3 rue Haute")));
            QVERIFY(cover.contains(QStringLiteral("Voici le bail signé.")));
        }
    }
    const JournalListing journal = listJournal(installation);
    QVERIFY(journal.valid);
    // The journal records the composed count and the hash of exactly the bytes the site received.
    QCOMPARE(journal.rows.first()[QStringLiteral("pages")].toInt(), pages);
    QCOMPARE(journal.rows.first()[QStringLiteral("document_sha256")].toString().toLatin1(), sha256(received));
}

void TestComposedSend::loneDocumentGoesByteForByte()
{
    SimServer site;
    QVERIFY(site.isRunning());
    // A cover page by default: --no-cover leaves the document as it is.
    Installation installation(settingsText(site.address(), 20, {QStringLiteral("Login=") + Login, storedPassword(Password)})
                              + "[Fax]\nCoverPage=1\n");
    const QString document = installation.folder() + QStringLiteral("/tableau.xls");
    // The digest returned is that of the 40 KiB + 1 bytes written, checked below against what the
    // site got.
    const QByteArray digest = writeRandomDocument(document, 40 * 1024 + 1);

    // --no-cover overrides CoverPage=1 from the settings, so the document goes alone and
    // unchanged.
    const Run run = installation.run({"--send", "--to", Recipient, "--no-cover", document});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 0);
    verifyOneNewFax(site, 0, {Login, Recipient, {}, QStringLiteral("tableau.xls"), 40 * 1024 + 1, digest});
    QCOMPARE(sha256(SimServer::receivedDocument(site.records().first())), digest);
    QVERIFY2(!run.err.contains(QStringLiteral("Document :")), qPrintable(run.err));  // its pages are the site's
    // A document sent as it is has no page count in the journal: the column is null.
    QVERIFY(listJournal(installation).rows.first()[QStringLiteral("pages")].isNull());
}

void TestComposedSend::previewWritesWhatWouldGo()
{
    SimServer site;
    QVERIFY(site.isRunning());
    Installation installation(settingsText(site.address(), 20, {QStringLiteral("Login=") + Login, storedPassword(Password)}));
    const QString folder = installation.folder() + QLatin1Char('/');
    writePdf(folder + "lettre.pdf", {"LETTRE-UN"});
    writeText(folder + "mot.txt", "Bonjour,\nCi-joint la lettre.\n");
    // --subject brings a cover page, as in severalDocumentsGoAsOnePdf, so the pages are 1 + 1 + 1
    // = 3. The same arguments serve both runs.
    const QStringList fax{"--send", "--to", Recipient, "--subject", "Relance", folder + "lettre.pdf", folder + "mot.txt"};

    // The preview run is the send with --preview and an output path added.
    const Run preview = installation.run(fax + QStringList{"--preview", folder + "aperçu.pdf"});

    QVERIFY2(preview.finished, qPrintable(preview.describe()));
    QCOMPARE(preview.exitCode, 0);
    QVERIFY(site.records().isEmpty());
    // Neither the site nor the journal sees a preview: no record, and no journal file is created.
    QVERIFY2(!QFileInfo::exists(installation.journalPath()), "a preview journals nothing");
    QFile written(folder + "aperçu.pdf");
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QStringList shown = pagesOf(written.readAll());
    QCOMPARE(shown.size(), 3);
    QVERIFY2(preview.err.contains(QStringLiteral("3 pages")), qPrintable(preview.err));

    // Sent, the same pages reach the site.
    const Run sent = installation.run(fax);
    QVERIFY2(sent.finished, qPrintable(sent.describe()));
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(site.records().size(), 1);
    // Page text for page text, cover included, the sent fax matches the preview.
    QCOMPARE(pagesOf(SimServer::receivedDocument(site.records().first())), shown);
}

void TestComposedSend::previewOfALoneDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");    // -1: nothing written
    QTest::addColumn<QString>("words");
    // The site gets an image or a text as it is; the preview lays it out as a PDF.
    QTest::newRow("an image") << "plan.png" << 1 << "1 page, rien n'a été envoyé.";
    QTest::newRow("a text") << "mot.txt" << 1 << "1 page, rien n'a été envoyé.";
    QTest::newRow("a DOC, which only the site lays out")
        << "lettre.doc" << -1 << "lettre.doc (34 octets) : aperçu impossible : le site convertit ce format";
    QTest::newRow("a PDF that does not open here")
        << "abîmé.pdf" << -1 << "abîmé.pdf (34 octets) : aperçu impossible : le document ne s'ouvre pas ici, il part tel quel";
}

void TestComposedSend::previewOfALoneDocument()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    QFETCH(QString, words);
    // Only a login and the address from SimServer::closedPort(), with no site started and no
    // password stored: the preview has to work without the site.
    Installation installation(settingsText(QStringLiteral("http://127.0.0.1:%1").arg(SimServer::closedPort()), 20,
                                           {QStringLiteral("Login=") + Login}));
    const QString folder = installation.folder() + QLatin1Char('/');
    // The PNG row gets a real image; every other name gets the same 34-byte line, which is neither
    // a DOC nor a PDF.
    if (name.endsWith(QLatin1String(".png")))
        writeImage(folder + name);
    else
        writeText(folder + name, "Ceci n'est pas un PDF, ni un DOC.\n");

    const Run run = installation.run({"--send", "--to", Recipient, "--preview", folder + "aperçu.pdf", folder + name});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(words), qPrintable(run.err));
    QFile written(folder + "aperçu.pdf");
    // Rows with -1 expect exit code 2 and no preview file at all.
    if (pages < 0) {
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!written.exists());
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray pdf = written.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    // A lone image or text is laid out as a one-page PDF for the preview.
    QCOMPARE(pagesOf(pdf).size(), pages);
}

void TestComposedSend::badDocumentsSendNothing_data()
{
    // Each bad document is given after bon.pdf, so the refusal has to name the second file of two.
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("message");
    QTest::newRow("a damaged PDF among others")
        << "abîmé.pdf" << "Le fichier « abîmé.pdf » n'est pas un PDF lisible : il est peut-être endommagé.";
    QTest::newRow("an image that is not one") << "photo.jpg" << "Le fichier « photo.jpg » n'est pas une image lisible.";
    QTest::newRow("an empty file among others") << "vide.txt" << "Le fichier « vide.txt » est vide.";
    QTest::newRow("a document gone") << "parti.pdf" << "Le fichier « parti.pdf » est introuvable.";
    QTest::newRow("a DOC with others")
        << "lettre.doc"
        << "Le fichier « lettre.doc » ne peut être envoyé que seul, sans autre document ni page de garde : "
           "enregistrez-le en PDF pour le joindre.";
}

void TestComposedSend::badDocumentsSendNothing()
{
    QFETCH(QString, bad);
    QFETCH(QString, message);
    SimServer site;
    QVERIFY(site.isRunning());
    Installation installation(settingsText(site.address(), 20, {QStringLiteral("Login=") + Login, storedPassword(Password)}));
    const QString folder = installation.folder() + QLatin1Char('/');
    writePdf(folder + "bon.pdf", {"BON"});
    // vide.txt is left empty and parti.pdf is never written, so it cannot be found; every other
    // name gets a line of text that is not what its suffix says.
    if (bad == QLatin1String("vide.txt"))
        writeText(folder + bad, QByteArray());
    else if (bad != QLatin1String("parti.pdf"))
        writeText(folder + bad, "Ceci n'est pas ce que son nom dit.\n");

    const Run run = installation.run({"--send", "--to", Recipient, folder + "bon.pdf", folder + bad});

    QVERIFY2(run.finished, qPrintable(run.describe()));
    // A refused document ends the run with code 2 before anything reaches the site.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(site.records().isEmpty());
    QVERIFY(QFileInfo::exists(folder + "bon.pdf"));  // nothing lost
}

QTEST_MAIN(TestComposedSend)
#include "tst_composedsend.moc"
