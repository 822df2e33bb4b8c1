// The documents of one fax and its cover page composed into one PDF: pages in order and
// read back (pdftotext and pdfimages of poppler-utils, qpdf for the page tree), a lone
// document left as it is, and every document that cannot go refused by its name.
#include "support/TestFiles.h"
#include "support/TestPdf.h"
#include "document/CoverPageLayout.h"
#include "document/FaxComposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

namespace {

void writePdf(const QString &path, const QStringList &marks)
{
    // QVERIFY2 inside a helper returns from the helper only: the failure is logged and the calling
    // test goes on. Each mark becomes one page.
    QVERIFY2(writeMarkedPdf(path, marks), qPrintable(path));
}

// source written again by qpdf with an open (user) password, an owner password, or both.
void writeEncrypted(const QString &source, const QString &path, const char *user, const char *owner)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(source).constData());
    const QByteArray name = QFile::encodeName(path);  // kept by the writer, not copied
    QPDFWriter writer(pdf, name.constData());
    // qpdf's R6 parameters here allow accessibility and full printing, forbid extraction,
    // assembly, annotation, form filling and other changes, and encrypt the metadata. An empty
    // user password gives a file that opens without one but is still encrypted, as
    // ownerPasswordIsDropped checks.
    writer.setR6EncryptionParameters(user, owner, true, false, false, false, false, false, qpdf_r3p_full, true);
    writer.write();
}

// A valid PDF of one page that weighs bytes: random bytes in a stream its page holds.
void writeHeavyPdf(const QString &path, qint64 bytes)
{
    // The page is written first under a side name; qpdf then writes it again to path, and the side
    // file is removed at the end.
    const QString plain = path + QStringLiteral(".plain.pdf");
    writePdf(plain, {QStringLiteral("Lourd")});
    QPDF pdf;
    pdf.processFile(QFile::encodeName(plain).constData());
    std::string data(size_t(bytes), '\0');
    // The bytes are filled as 32-bit words, size / 4 of them, so a size that is not a multiple of
    // 4 leaves up to three zero bytes at the end.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
    // As an entry of the first page's dictionary, the stream can be reached from the page tree, so
    // the writer keeps it in the output.
    QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle().replaceKey("/Padding", stream);
    const QByteArray name = QFile::encodeName(path);  // kept by the writer, not copied
    QPDFWriter writer(pdf, name.constData());
    // Left uncompressed, the file weighs at least bytes; random bytes would hardly shrink anyway.
    writer.setCompressStreams(false);
    writer.write();
    QFile::remove(plain);
}

// The black top-left quarter keeps the image from being one colour. A null format lets
// QImageWriter choose the format from the file's suffix.
void writeImage(const QString &path, QSize size, QColor colour, const char *format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::black);
    painter.end();
    QImageWriter writer(path, format);
    QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
}

// A baseline TIFF of frames (8-bit grey, uncompressed), one directory each: Qt writes
// one image per file only.
QByteArray tiffOfFrames(const QList<QSize> &frames)
{
    // The header: "II" for little-endian, the number 42, then four bytes for the first directory's
    // offset, patched once that directory is placed.
    QByteArray out("II*\0\0\0\0\0", 8);
    auto put16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    auto patch32 = [&](int at, quint32 v) { qToLittleEndian(v, out.data() + at); };
    int linkAt = 4; // where the offset of the next directory goes
    for (const QSize &frame : frames) {
        // Each frame's pixels come first, one byte per pixel, all mid grey; dataAt is where they
        // start.
        const quint32 pixels = quint32(frame.width() * frame.height());
        const quint32 dataAt = quint32(out.size());
        out.append(QByteArray(int(pixels), char(0x80)));
        // Padded so the directory that follows starts at an even offset, as TIFF requires.
        if (out.size() % 2)
            out.append('\0');
        // The previous link, which for the first frame is the header's, now points at the
        // directory about to be written. For a first frame of 100 × 140 = 14000 bytes starting at
        // 8, offset 4 gets 14008.
        patch32(linkAt, quint32(out.size()));
        struct Entry { quint16 tag, type; quint32 count, value; };
        // Nine entries, each written as tag, type, count and value; the values come from the
        // frame's size, its pixel count and dataAt.
        const Entry entries[] = {
            {256, 4, 1, quint32(frame.width())}, {257, 4, 1, quint32(frame.height())}, {258, 3, 1, 8},
            {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, dataAt}, {277, 3, 1, 1},
            {278, 4, 1, quint32(frame.height())}, {279, 4, 1, pixels},
        };
        // The directory is a 2-byte count, 12 bytes per entry and a 4-byte link: 2 + 9 × 12 + 4 =
        // 114 bytes.
        put16(quint16(std::size(entries)));
        for (const Entry &e : entries) {
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            // Type 3 values take two bytes, padded with zeros to fill the four-byte value field.
            if (e.type == 3) {
                put16(quint16(e.value));
                put16(0);
            } else {
                put32(e.value);
            }
        }
        // This frame's link stays zero, which ends the file, unless another frame patches it. For
        // the first frame above it sits at 14008 + 2 + 108 = 14118.
        linkAt = out.size();
        put32(0);
    }
    return out;
}

QString tool(const char *name)
{
    // An empty path comes back with a warning; QProcess then fails to start it, and run returns an
    // empty string.
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        qWarning("%s not found: it comes with poppler-utils (scripts/install-deps test)", name);
    return path;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // waitForFinished returns false when the program did not start, so a program that cannot be
    // found ends up here as well.
    process.start(program, arguments);
    // A failed start, a run past 30 s or a non-zero exit all give an empty string, which callers
    // read as no pages or no images.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each page's text, its spaces and line ends made single spaces.
QStringList pageTexts(const QString &pdf)
{
    // -raw: in the order the page draws its text, which is the order it is read in.
    const QString text = run(tool("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                 QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so the last piece is empty and removed; a page
    // with no text stays, as an empty string once simplified.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

// One row of pdfimages -list: page counts from 1, and xPpi is the horizontal resolution at which
// the image is drawn.
struct PlacedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    int xPpi = 0;
};

// The images of the PDF, from `pdfimages -list`: page, pixels and resolution each.
QList<PlacedImage> images(const QString &pdf)
{
    QList<PlacedImage> found;
    const QStringList lines = run(tool("pdfimages"), {QStringLiteral("-list"), pdf}).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Rows of type smask are transparency masks, not images of their own; short lines, such as
        // the empty last one, are skipped.
        if (f.size() < 14 || f[2] == QLatin1String("smask"))
            continue;
        // Columns 0, 3, 4 and 12 are page, width, height and x-ppi.
        found.append({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[12].toInt()});
    }
    return found;
}

// pages stays -1 when qpdf cannot read the file; firstPageSize is in PDF points.
struct PdfFacts {
    int pages = -1;
    bool encrypted = false;
    QSizeF firstPageSize;
};

PdfFacts facts(const QString &path)
{
    PdfFacts f;
    // qpdf throws on a file it cannot read; the catch logs it and returns the defaults.
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        f.pages = int(pages.size());
        f.encrypted = pdf.isEncrypted();
        if (!pages.empty()) {
            // The media box size in points: A4, 210 × 297 mm, is 595.3 × 841.9.
            const QPDFObjectHandle::Rectangle box = pages.front().getMediaBox().getArrayAsRectangle();
            f.firstPageSize = QSizeF(box.urx - box.llx, box.ury - box.lly);
        }
    } catch (const std::exception &e) {
        qWarning("qpdf: %s", e.what());
    }
    return f;
}

CoverPage sampleCover()
{
    // Every field is filled so that every cover line shows; the fixed date gives a known French
    // date: 17 décembre 2026.
    CoverPage cover;
    cover.senderName = QStringLiteral("Jean Dupont");
    cover.senderNumber = QStringLiteral("01 23 45 67 89");
    cover.recipientName = QStringLiteral("Cabinet Martin");
    cover.recipientNumber = QStringLiteral("01 98 76 54 32");
    cover.subject = QStringLiteral("Bail de l'appartement");
    cover.message = QStringLiteral("Madame, Monsieur,\nVeuillez trouver ci-joint le bail signé.\n\nCordialement.");
    cover.date = QDate(2026, 12, 17);
    return cover;
}

// Only the two characters of the sample text outside Latin-1 need a map: € (U+20AC) to 0x80 and
// the en dash (U+2013) to 0x96. The rest of the text uses code points that are also their
// Windows-1252 bytes.
QByteArray windows1252(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x20AC: out += '\x80'; break;
        case 0x2013: out += '\x96'; break;
        default: out += char(c.unicode()); // Latin-1 elsewhere
        }
    }
    return out;
}

} // namespace

// Every test writes its sources into a fresh temporary directory and composes into its "out"
// subfolder, which compose creates when it is not there yet.
class TestComposition : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void composesDocumentsInOrder();
    void ownerPasswordIsDropped();
    void imageFitsA4At200Dpi_data();
    void imageFitsA4At200Dpi();
    void tiffFramesArePages();
    void textEncodings_data();
    void textEncodings();
    void textPagesAndWrapping();
    void coverPage_data();
    void coverPage();
    void coverPageMessageStaysOnItsPage();
    void frenchDate_data();
    void frenchDate();
    void siteName_data();
    void siteName();
    void loneDocumentGoesAsItIs_data();
    void loneDocumentGoesAsItIs();
    void refusals_data();
    void refusals();
    void loneDocument_data();
    void loneDocument();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    QString folder() const { return m_dir->filePath(QStringLiteral("out")); }

    // Replaced in init() before each test; the directory it held before is removed with its
    // contents when the pointer lets it go.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestComposition::initTestCase()
{
    // All page and image checks read the composed PDFs through these two tools; if initTestCase
    // fails, Qt runs none of the slots.
    QVERIFY2(!tool("pdftotext").isEmpty() && !tool("pdfimages").isEmpty(),
             "pdftotext and pdfimages (poppler-utils) read the composed PDFs back");
}

void TestComposition::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestComposition::composesDocumentsInOrder()
{
    writePdf(file(QStringLiteral("alpha.pdf")), {QStringLiteral("Alpha un"), QStringLiteral("Alpha deux")});
    writeImage(file(QStringLiteral("photo.jpg")), QSize(800, 600), Qt::red);
    writePdf(file(QStringLiteral("bravo.pdf")), {QStringLiteral("Bravo un")});
    writeAll(file(QStringLiteral("notes.txt")), "Charlie texte\n");
    // The documents are given in order, with no cover page.
    const FaxContent content{{file(QStringLiteral("alpha.pdf")), file(QStringLiteral("photo.jpg")),
                              file(QStringLiteral("bravo.pdf")), file(QStringLiteral("notes.txt"))},
                             std::nullopt};
    // refusal() judges the content without composing anything; nullopt means it may go.
    QCOMPARE(FaxComposer::refusal(content), std::nullopt);
    ComposedFax fax;
    QString why;
    QVERIFY2(FaxComposer::compose(content, folder(), &fax, &why), qPrintable(why));
    QVERIFY(fax.composed);
    // The composed PDF takes the first document's name and is written to the output folder.
    QCOMPARE(fax.siteName, QStringLiteral("alpha.pdf"));
    QCOMPARE(fax.path, QDir(folder()).filePath(QStringLiteral("alpha.pdf")));
    // 2 + 1 + 1 + 1 = 5 pages: alpha's two, the photo, bravo and the text.
    QCOMPARE(fax.pages, 5);
    QCOMPARE(facts(fax.path).pages, 5);
    const QStringList texts = pageTexts(fax.path);
    // The photo's page has no text, so it reads back empty.
    QCOMPARE(texts, QStringList({QStringLiteral("Alpha un"), QStringLiteral("Alpha deux"), QString(),
                                 QStringLiteral("Bravo un"), QStringLiteral("Charlie texte")}));
    const QList<PlacedImage> placed = images(fax.path);
    QCOMPARE(placed.size(), 1);
    // pdfimages counts pages from 1: the photo is on the third page.
    QCOMPARE(placed.front().page, 3);
    // The laid-out parts are gone; the composed PDF alone is left for the caller.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({QStringLiteral("alpha.pdf")}));
    // The sources are untouched.
    QCOMPARE(facts(file(QStringLiteral("alpha.pdf"))).pages, 2);

    // Composed again into the same folder, over the first composition.
    QVERIFY2(FaxComposer::compose(content, folder(), &fax, &why), qPrintable(why));
    // Still 5 and not 10: the earlier alpha.pdf in the output folder is written over, not added
    // to.
    QCOMPARE(facts(fax.path).pages, 5);
}

void TestComposition::ownerPasswordIsDropped()
{
    writePdf(file(QStringLiteral("plain.pdf")), {QStringLiteral("Verrouillé un"), QStringLiteral("Verrouillé deux")});
    // An empty user password: the file opens without one but holds an owner password and is
    // encrypted.
    writeEncrypted(file(QStringLiteral("plain.pdf")), file(QStringLiteral("owner.pdf")), "", "proprietaire");
    QVERIFY(facts(file(QStringLiteral("owner.pdf"))).encrypted);
    writeAll(file(QStringLiteral("suite.txt")), "Suite\n");
    const FaxContent content{{file(QStringLiteral("owner.pdf")), file(QStringLiteral("suite.txt"))}, std::nullopt};
    QCOMPARE(FaxComposer::refusal(content), std::nullopt);
    ComposedFax fax;
    QString why;
    QVERIFY2(FaxComposer::compose(content, folder(), &fax, &why), qPrintable(why));
    const PdfFacts composed = facts(fax.path);
    QCOMPARE(composed.pages, 3);
    // The pages are copied into a PDF with no encryption: the owner password does not come along.
    QVERIFY(!composed.encrypted);
    QCOMPARE(pageTexts(fax.path), QStringList({QStringLiteral("Verrouillé un"), QStringLiteral("Verrouillé deux"),
                                               QStringLiteral("Suite")}));

    // Alone, it goes as it is: the site gets the file the user chose.
    const FaxContent alone{{file(QStringLiteral("owner.pdf"))}, std::nullopt};
    QVERIFY2(FaxComposer::compose(alone, folder(), &fax, &why), qPrintable(why));
    // Alone, the user's own file is used, and its two pages are counted from it.
    QCOMPARE(fax.path, file(QStringLiteral("owner.pdf")));
    QCOMPARE(fax.pages, 2);
}

void TestComposition::imageFitsA4At200Dpi_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("expectedPixels"); // what the PDF holds
    // The box inside 10 mm margins is 190 × 277 mm: 1496 × 2181 pixels at 200 dpi.
    QTest::newRow("a photo larger than the page, scaled down") << QSize(4000, 3000) << QByteArray("jpg")
                                                               << QSize(1496, 1122);
    QTest::newRow("an A4 scan at 300 dpi, scaled down") << QSize(2480, 3508) << QByteArray("png")
                                                        << QSize(1496, 2116);
    // Smaller than the box both ways, so no pixel is dropped.
    QTest::newRow("a small picture, its pixels kept") << QSize(300, 200) << QByteArray("png") << QSize(300, 200);
}

void TestComposition::imageFitsA4At200Dpi()
{
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    QFETCH(QSize, expectedPixels);
    const QString path = file(QStringLiteral("image.") + QString::fromLatin1(format));
    writeImage(path, size, Qt::blue);
    QCOMPARE(FaxComposer::pageCount(path), 1);
    ComposedFax fax;
    QString why;
    // With the sample cover, page 1 is the cover and the image goes on page 2; the site name takes
    // the .pdf suffix in place of the image's.
    QVERIFY2(FaxComposer::compose({{path}, sampleCover()}, folder(), &fax, &why), qPrintable(why));
    QCOMPARE(fax.pages, 2);
    QCOMPARE(fax.siteName, QStringLiteral("image.pdf"));
    const PdfFacts f = facts(fax.path);
    QCOMPARE(f.pages, 2);
    QVERIFY2(qAbs(f.firstPageSize.width() - 595.3) < 1 && qAbs(f.firstPageSize.height() - 841.9) < 1,
             "A4");
    const QList<PlacedImage> placed = images(fax.path);
    QCOMPARE(placed.size(), 1);
    QCOMPARE(placed.front().page, 2);
    // Two pixels either way allow for rounding in the scaling. An image larger than the box must
    // be placed at 200 ppi; a smaller one keeps its pixels spread over more paper, so its
    // resolution falls below 200.
    QVERIFY2(qAbs(placed.front().width - expectedPixels.width()) <= 2
                 && qAbs(placed.front().height - expectedPixels.height()) <= 2,
             qPrintable(QStringLiteral("%1 × %2").arg(placed.front().width).arg(placed.front().height)));
    // Fitted: as wide as the box or as high, never more.
    if (size.width() > 1496 || size.height() > 2181)
        QVERIFY2(qAbs(placed.front().xPpi - 200) <= 2, qPrintable(QString::number(placed.front().xPpi)));
    else
        QVERIFY(placed.front().xPpi < 200);
}

void TestComposition::tiffFramesArePages()
{
    const QString tiff = file(QStringLiteral("scan.tif"));
    // Frames of 100 × 140, 120 × 80 and 90 × 90, each expected to become a page.
    writeAll(tiff, tiffOfFrames({QSize(100, 140), QSize(120, 80), QSize(90, 90)}));
    QCOMPARE(FaxComposer::pageCount(tiff), 3);
    ComposedFax fax;
    QString why;
    // Alone and with no cover, the TIFF goes as it is: nothing is composed, yet its three frames
    // are counted.
    QVERIFY2(FaxComposer::compose({{tiff}, std::nullopt}, folder(), &fax, &why), qPrintable(why));
    QVERIFY(!fax.composed);
    QCOMPARE(fax.pages, 3);
    writePdf(file(QStringLiteral("fin.pdf")), {QStringLiteral("Fin")});
    QVERIFY2(FaxComposer::compose({{tiff, file(QStringLiteral("fin.pdf"))}, sampleCover()}, folder(), &fax, &why),
             qPrintable(why));
    // Cover + 3 frames + 1 = 5 pages.
    QCOMPARE(fax.pages, 5);
    QCOMPARE(facts(fax.path).pages, 5);
    const QStringList texts = pageTexts(fax.path);
    QCOMPARE(texts.size(), 5);
    // The count on the cover includes the cover itself.
    QVERIFY(texts[0].contains(QStringLiteral("5 pages, celle-ci comprise")));
    QCOMPARE(texts.last(), QStringLiteral("Fin"));
    QList<int> pagesWithImages;
    for (const PlacedImage &image : images(fax.path))
        pagesWithImages.append(image.page);
    // One image per frame, on pages 2 to 4, right after the cover.
    QCOMPARE(pagesWithImages, QList<int>({2, 3, 4}));
}

void TestComposition::textEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // All four rows hold this same text, and each must read back as it.
    const QString text = QStringLiteral("Élève à Noël : 12 € – déjà payé");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with its byte order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("Windows-1252") << windows1252(text);
    QByteArray utf16("\xFF\xFE");
    // Little-endian UTF-16 after the FF FE mark: low byte, then high byte, for each character;
    // every character here fits in one code unit.
    for (const QChar c : text)
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-16 after its mark") << utf16;
}

void TestComposition::textEncodings()
{
    QFETCH(QByteArray, bytes);
    const QString path = file(QStringLiteral("lettre.txt"));
    writeAll(path, bytes + "\r\n");
    ComposedFax fax;
    QString why;
    QVERIFY2(FaxComposer::compose({{path}, sampleCover()}, folder(), &fax, &why), qPrintable(why));
    const QStringList texts = pageTexts(fax.path);
    // The cover and a single text page.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[1], QStringLiteral("Élève à Noël : 12 € – déjà payé"));
}

void TestComposition::textPagesAndWrapping()
{
    // 150 numbered lines, one of 300 characters, and a form feed before the last.
    QByteArray text;
    for (int i = 1; i <= 150; ++i)
        text += "ligne " + QByteArray::number(i) + "\n";
    // The 300 x's make one line wider than a page, so it wraps; the form feed puts what follows it
    // on a new page.
    text += QByteArray(300, 'x') + "\n\fdernière\n";
    const QString path = file(QStringLiteral("long.txt"));
    writeAll(path, text);
    // The exact count depends on the layout; the range only bounds it, and the checks below use
    // whatever it is.
    const int pages = FaxComposer::pageCount(path);
    QVERIFY2(pages >= 3 && pages <= 5, qPrintable(QString::number(pages)));
    ComposedFax fax;
    QString why;
    writePdf(file(QStringLiteral("a.pdf")), {QStringLiteral("Avant")});
    QVERIFY2(FaxComposer::compose({{file(QStringLiteral("a.pdf")), path}, std::nullopt}, folder(), &fax, &why),
             qPrintable(why));
    // a.pdf's one page, "Avant", comes first.
    QCOMPARE(fax.pages, pages + 1);
    QCOMPARE(facts(fax.path).pages, pages + 1);
    const QStringList texts = pageTexts(fax.path);
    QCOMPARE(texts.size(), pages + 1);
    // The form feed gives "dernière" a page of its own, the last one.
    QCOMPARE(texts.last(), QStringLiteral("dernière"));
    // The pages between "Avant" and "dernière" hold the numbered lines and the wrapped x's.
    const QString body = texts.mid(1, pages - 1).join(QLatin1Char(' '));
    QVERIFY(body.startsWith(QStringLiteral("ligne 1 ligne 2 ")));
    QVERIFY(body.contains(QStringLiteral("ligne 149 ligne 150 x")));
    // Wrapping may split the run of x's with spaces; with the spaces removed, all 300 must remain.
    QCOMPARE(QString(body).remove(QLatin1Char(' ')).count(QLatin1Char('x')), 300);
    // Every page but the one the form feed opens starts where the previous one stopped:
    // none is cut off at the bottom of the page.
    int next = 1;
    for (const QString &page : texts.mid(1, pages - 1)) {
        for (const QString &word : page.split(QLatin1Char(' '))) {
            bool number = false;
            const int n = word.toInt(&number);
            // Each number found must be the next line number, so no line is lost or repeated at a
            // page break; ending at 151 means all 150 were seen.
            if (number) {
                QCOMPARE(n, next);
                ++next;
            }
        }
    }
    QCOMPARE(next, 151);
}

void TestComposition::coverPage_data()
{
    QTest::addColumn<bool>("numberHidden");
    QTest::addColumn<int>("documentPages");
    QTest::addColumn<QString>("countText");
    QTest::newRow("number shown, two pages after it") << false << 2 << QStringLiteral("3 pages, celle-ci comprise");
    QTest::newRow("number hidden") << true << 2 << QStringLiteral("3 pages, celle-ci comprise");
    // With no document, the cover is the whole fax, and it counts only itself.
    QTest::newRow("the cover page alone") << false << 0 << QStringLiteral("1 page, celle-ci comprise");
}

void TestComposition::coverPage()
{
    QFETCH(bool, numberHidden);
    QFETCH(int, documentPages);
    QFETCH(QString, countText);
    CoverPage cover = sampleCover();
    if (numberHidden)
        cover.senderNumber.clear();
    // The fax starts with no documents; a PDF is added only when documentPages > 0.
    FaxContent content{{}, cover};
    if (documentPages > 0) {
        QStringList marks;
        for (int i = 1; i <= documentPages; ++i)
            marks.append(QStringLiteral("Page %1").arg(i));
        writePdf(file(QStringLiteral("bail.pdf")), marks);
        content.documents = {file(QStringLiteral("bail.pdf"))};
    }
    ComposedFax fax;
    QString why;
    QVERIFY2(FaxComposer::compose(content, folder(), &fax, &why), qPrintable(why));
    QCOMPARE(fax.pages, documentPages + 1);
    // A cover alone goes to the site as page-de-garde.pdf.
    QCOMPARE(fax.siteName, documentPages > 0 ? QStringLiteral("bail.pdf") : QStringLiteral("page-de-garde.pdf"));
    const QStringList texts = pageTexts(fax.path);
    QCOMPARE(texts.size(), documentPages + 1);
    const QString page = texts.front();
    // With the number cleared, its parentheses go too.
    const QString sender = numberHidden ? QStringLiteral("De : Jean Dupont À :")
                                        : QStringLiteral("De : Jean Dupont (01 23 45 67 89) À :");
    const QStringList expected = {QStringLiteral("Télécopie 17 décembre 2026"), sender,
                                  QStringLiteral("À : Cabinet Martin (01 98 76 54 32)"),
                                  QStringLiteral("Objet : Bail de l'appartement"), countText,
                                  QStringLiteral("Madame, Monsieur, Veuillez trouver ci-joint le bail signé. Cordialement.")};
    // Each part must be found after the start of the previous one, so their order is checked and
    // what lies between them is not. from moves to the match's start plus one, not to its end,
    // because the sender part ends with the "À :" that the next part begins with.
    qsizetype from = 0;
    for (const QString &part : expected) {
        const qsizetype at = page.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("« %1 » after %2 in: %3").arg(part).arg(from).arg(page)));
        from = at + 1;
    }
    // With the number hidden, it must appear nowhere on the page.
    QCOMPARE(page.contains(QStringLiteral("01 23 45 67 89")), !numberHidden);
}

void TestComposition::coverPageMessageStaysOnItsPage()
{
    CoverPage cover = sampleCover();
    QStringList lines;
    // 200 lines are more than the message area holds.
    for (int i = 1; i <= 200; ++i)
        lines.append(QStringLiteral("Ligne %1 du message").arg(i));
    cover.message = lines.join(QLatin1Char('\n'));
    ComposedFax fax;
    QString why;
    QVERIFY2(FaxComposer::compose({{}, cover}, folder(), &fax, &why), qPrintable(why));
    // The cover stays one page: the message's overflow is cut, not carried onto another page.
    QCOMPARE(facts(fax.path).pages, 1);
    const QString page = pageTexts(fax.path).value(0);
    QVERIFY(page.contains(QStringLiteral("Ligne 1 du message Ligne 2 du message")));
    QVERIFY(!page.contains(QStringLiteral("Ligne 200 du message")));
    // An ellipsis, U+2026, ends the cut message.
    QVERIFY2(page.endsWith(QChar(0x2026)), qPrintable(page.right(60)));
}

void TestComposition::frenchDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("17 December") << QDate(2026, 12, 17) << QStringLiteral("17 décembre 2026");
    // The first of the month is written "1er".
    QTest::newRow("the first of the month") << QDate(2027, 1, 1) << QStringLiteral("1er janvier 2027");
    QTest::newRow("August") << QDate(2027, 8, 5) << QStringLiteral("5 août 2027");
}

void TestComposition::frenchDate()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(CoverPageLayout::frenchDate(date), text);
}

void TestComposition::siteName_data()
{
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QString>("name");
    // Several documents take the first one's name with .pdf; a lone one keeps its own; an
    // upper-case .JPG is replaced as well; only the last suffix goes; a cover alone takes
    // page-de-garde.pdf.
    QTest::newRow("a text and an image") << QStringList{"/d/lettre.txt", "/d/annexe.jpg"} << false
                                         << QStringLiteral("lettre.pdf");
    QTest::newRow("a lone document as it is") << QStringList{"/d/lettre.odt"} << false << QStringLiteral("lettre.odt");
    QTest::newRow("a lone image and a cover page") << QStringList{"/d/scan.JPG"} << true << QStringLiteral("scan.pdf");
    QTest::newRow("the last suffix only") << QStringList{"/d/rapport.final.pdf", "/d/b.pdf"} << false
                                          << QStringLiteral("rapport.final.pdf");
    QTest::newRow("a cover page alone") << QStringList{} << true << QStringLiteral("page-de-garde.pdf");
}

void TestComposition::siteName()
{
    QFETCH(QStringList, documents);
    QFETCH(bool, cover);
    QFETCH(QString, name);
    FaxContent content{documents, std::nullopt};
    if (cover)
        content.cover = sampleCover();
    // The name depends on the paths only: the files under /d need not exist.
    QCOMPARE(FaxComposer::siteName(content), name);
}

void TestComposition::loneDocumentGoesAsItIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");
    QTest::newRow("PDF") << QStringLiteral("contrat.pdf") << 3;
    QTest::newRow("JPG") << QStringLiteral("photo.jpg") << 1;
    QTest::newRow("TXT") << QStringLiteral("note.txt") << 1;
    // -1: these formats get no page count here, and the site lays them out.
    QTest::newRow("DOC") << QStringLiteral("lettre.doc") << -1;
    QTest::newRow("XLS") << QStringLiteral("comptes.xls") << -1;
    QTest::newRow("a PDF past the size of a composed fax") << QStringLiteral("lourd.pdf") << 1;
}

void TestComposition::loneDocumentGoesAsItIs()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    const QString path = file(name);
    if (name == QLatin1String("contrat.pdf"))
        writePdf(path, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    else if (name.endsWith(QLatin1String(".jpg")))
        writeImage(path, QSize(640, 480), Qt::green);
    else if (name.endsWith(QLatin1String(".txt")))
        writeAll(path, "Bonjour\n");
    else if (name == QLatin1String("lourd.pdf"))
        writeHeavyPdf(path, FaxComposer::MaxComposedBytes + 1000000);
    else
        writeRandomDocument(path, 5000);
    const QByteArray before = fileSha256(path);
    const FaxContent content{{path}, std::nullopt};
    QCOMPARE(FaxComposer::refusal(content), std::nullopt);
    ComposedFax fax;
    QString why;
    QVERIFY2(FaxComposer::compose(content, folder(), &fax, &why), qPrintable(why));
    QCOMPARE(fax.path, path);
    QVERIFY(!fax.composed);
    QCOMPARE(fax.siteName, name);
    QCOMPARE(fax.pages, pages);
    QCOMPARE(FaxComposer::pageCount(path), pages);
    // The source is unchanged and nothing is copied into the output folder.
    QCOMPARE(fileSha256(path), before);
    QVERIFY2(!QFileInfo::exists(folder()) || QDir(folder()).isEmpty(), "nothing copied");
}

void TestComposition::refusals_data()
{
    QTest::addColumn<QString>("bad");      // the document refused, second after a good PDF
    QTest::addColumn<bool>("withCover");
    QTest::addColumn<QString>("message");
    QTest::newRow("a damaged PDF") << QStringLiteral("abîmé.pdf") << false
                                   << QStringLiteral("Le fichier « abîmé.pdf » n'est pas un PDF lisible : il est peut-être endommagé.");
    QTest::newRow("a PDF cut short") << QStringLiteral("coupé.pdf") << false
                                     << QStringLiteral("Le fichier « coupé.pdf » n'est pas un PDF lisible : il est peut-être endommagé.");
    QTest::newRow("a PDF with an open password")
        << QStringLiteral("secret.pdf") << false
        << QStringLiteral("Le fichier « secret.pdf » est protégé par un mot de passe d'ouverture : enregistrez-le sans mot de passe.");
    QTest::newRow("a PDF with both passwords")
        << QStringLiteral("deux.pdf") << true
        << QStringLiteral("Le fichier « deux.pdf » est protégé par un mot de passe d'ouverture : enregistrez-le sans mot de passe.");
    QTest::newRow("a .jpg holding text") << QStringLiteral("annexe.jpg") << false
                                         << QStringLiteral("Le fichier « annexe.jpg » n'est pas une image lisible.");
    QTest::newRow("a binary file named .txt") << QStringLiteral("binaire.txt") << false
                                              << QStringLiteral("Le fichier « binaire.txt » n'est pas un texte lisible.");
    QTest::newRow("an empty file") << QStringLiteral("vide.png") << false
                                   << QStringLiteral("Le fichier « vide.png » est vide.");
    QTest::newRow("a document gone") << QStringLiteral("parti.pdf") << false
                                     << QStringLiteral("Le fichier « parti.pdf » est introuvable.");
    QTest::newRow("a DOC with a PDF")
        << QStringLiteral("lettre.doc") << false
        << QStringLiteral("Le fichier « lettre.doc » ne peut être envoyé que seul, sans autre document ni page de garde : enregistrez-le en PDF pour le joindre.");
    QTest::newRow("an XLS alone with a cover page")
        << QStringLiteral("comptes.xls") << true
        << QStringLiteral("Le fichier « comptes.xls » ne peut être envoyé que seul, sans autre document ni page de garde : enregistrez-le en PDF pour le joindre.");
    QTest::newRow("past the site's size")
        << QStringLiteral("lourd.pdf") << false
        << QStringLiteral("Avec le fichier « lourd.pdf », le fax dépasserait 20 Mo, la taille que le site accepte.");
    QTest::newRow("an image past the site's size")
        << QStringLiteral("bruit.png") << false
        << QStringLiteral("Avec le fichier « bruit.png », le fax dépasserait 20 Mo, la taille que le site accepte.");
}

void TestComposition::refusals()
{
    QFETCH(QString, bad);
    QFETCH(bool, withCover);
    QFETCH(QString, message);
    const QString good = file(QStringLiteral("bon.pdf"));
    writePdf(good, {QStringLiteral("Bon")});
    const QString path = file(bad);
    FaxContent content{{good, path}, std::nullopt};
    // Each branch writes the bad file in its own way; the content stays good-then-bad unless a
    // branch changes it.
    if (bad == QLatin1String("abîmé.pdf")) {
        writeAll(path, "Ceci n'est pas un PDF, mais une lettre.\n");
    } else if (bad == QLatin1String("coupé.pdf")) {
        writePdf(file(QStringLiteral("entier.pdf")), {QStringLiteral("Entier")});
        // The first 400 bytes of a valid PDF: it begins like one but is cut short.
        writeAll(path, readAll(file(QStringLiteral("entier.pdf"))).left(400));
    } else if (bad == QLatin1String("secret.pdf")) {
        writeEncrypted(good, path, "ouverture", "proprietaire");
    } else if (bad == QLatin1String("deux.pdf")) {
        // Alone, but the cover page forces a composition, so the open password still refuses it.
        writeEncrypted(good, path, "ouverture", "ouverture2");
        content.documents = {path}; // alone, but with a cover page
    } else if (bad == QLatin1String("annexe.jpg")) {
        writeAll(path, "Madame, Monsieur, veuillez trouver ci-joint...\n");
    } else if (bad == QLatin1String("binaire.txt")) {
        // A few binary bytes, not text in any encoding.
        writeAll(path, bytesOf("\x7F" "ELF\x02\x01\x01\0\0\0\0"));
    } else if (bad == QLatin1String("vide.png")) {
        writeAll(path, QByteArray());
    } else if (bad == QLatin1String("parti.pdf")) {
        // never written
    } else if (bad == QLatin1String("comptes.xls")) {
        writeRandomDocument(path, 2000);
        // Alone, but withCover is set for this row, and a composition cannot take an XLS.
        content.documents = {path};
    } else if (bad == QLatin1String("lourd.pdf")) {
        // Each under the limit, both past it: the second is named.
        writeHeavyPdf(file(QStringLiteral("lourd1.pdf")), FaxComposer::MaxComposedBytes / 2 + 100000);
        // Together the two weigh MaxComposedBytes + 200000 at least; the limit is passed only by
        // the second.
        writeHeavyPdf(path, FaxComposer::MaxComposedBytes / 2 + 100000);
        content.documents = {file(QStringLiteral("lourd1.pdf")), path};
    } else if (bad == QLatin1String("bruit.png")) {
        // Noise compresses to nothing: 25 Mo of pixels that fit a page once scaled.
        QImage noise(3000, 2800, QImage::Format_RGB32);
        // The whole pixel buffer is filled, so every pixel is random and nothing compresses.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.bits()),
                                              noise.sizeInBytes() / 4);
        QVERIFY(noise.save(path, "PNG", 100)); // stored, not compressed: quick to write
        // The same noise named six times, so the fax passes the limit on the sixth at the latest;
        // the refusal names that file.
        content.documents.clear();
        for (int i = 0; i < 6; ++i)
            content.documents.append(path);
    } else {
        writeRandomDocument(path, 3000);
    }
    if (withCover)
        content.cover = sampleCover();
    // refusal() and compose() must give the same message, word for word.
    QCOMPARE(FaxComposer::refusal(content), std::optional<QString>(message));
    ComposedFax fax;
    QString why;
    QVERIFY(!FaxComposer::compose(content, folder(), &fax, &why));
    QCOMPARE(why, message);
    // A refused composition leaves no part-written file behind.
    QVERIFY2(!QFileInfo::exists(folder()) || QDir(folder()).isEmpty(), "nothing left in the folder");
}

void TestComposition::loneDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // empty: an encrypted PDF
    QTest::addColumn<QString>("refusal");   // empty: it goes as it is
    // The site converts what it can of a lone document: only a file nothing opens is refused.
    QTest::newRow("a damaged PDF") << QStringLiteral("abîmé.pdf") << QByteArray("pas un PDF\n") << QString();
    QTest::newRow("a .jpg holding text") << QStringLiteral("lettre.jpg") << QByteArray("Madame,\n") << QString();
    QTest::newRow("a binary file named .txt") << QStringLiteral("binaire.txt") << bytesOf("\x7F" "ELF\0\0") << QString();
    QTest::newRow("a PDF with an open password")
        << QStringLiteral("secret.pdf") << QByteArray()
        << QStringLiteral("Le fichier « secret.pdf » est protégé par un mot de passe d'ouverture : enregistrez-le sans mot de passe.");
}

void TestComposition::loneDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const QString path = file(name);
    // An empty bytes column means the file is a PDF with an open password, made from clair.pdf.
    if (bytes.isEmpty()) {
        const QString plain = file(QStringLiteral("clair.pdf"));
        writePdf(plain, {QStringLiteral("Clair")});
        writeEncrypted(plain, path, "ouverture", "proprietaire");
    } else {
        writeAll(path, bytes);
    }
    const QByteArray before = readAll(path);
    const FaxContent content{{path}, std::nullopt};
    ComposedFax fax;
    QString why;
    // Refused even alone: the open password stops it before the site.
    if (!refusal.isEmpty()) {
        QCOMPARE(FaxComposer::refusal(content), std::optional<QString>(refusal));
        QVERIFY(!FaxComposer::compose(content, folder(), &fax, &why));
        QCOMPARE(why, refusal);
        return;
    }
    QCOMPARE(FaxComposer::refusal(content), std::nullopt);
    QVERIFY2(FaxComposer::compose(content, folder(), &fax, &why), qPrintable(why));
    QCOMPARE(fax.path, path);
    QVERIFY(!fax.composed);
    // Not readable here, the file is counted as -1 pages and goes byte for byte as the user chose
    // it.
    QCOMPARE(fax.pages, -1);
    QCOMPARE(readAll(path), before);
}

QTEST_MAIN(TestComposition)
#include "tst_composition.moc"
