// Measures the composition of one fax, for bench/run.
//
//   composefax prepare FOLDER : writes the documents into FOLDER: « rapport.pdf » (90
//                               pages of text), « notes.txt » (9 pages of text) and
//                               « photo.jpg » (a 12-megapixel photo): 100 pages in all.
//   composefax compose FOLDER [N] : composes them behind a cover page N times (default
//                               1) in this one process, each into a folder of its own.
//
// Results go to stdout, one line each: "pages N" (of the documents), then per
// composition "compose-ms X" (FaxComposer::compose, the refusal's checks included),
// "added-mb X" (the peak resident memory during it over what the process held before,
// MB of 10^6 bytes; Linux's VmHWM, reset before each through /proc/self/clear_refs),
// "composed-pages N" and "composed-mb X" (the PDF the site gets).
#include "document/FaxComposer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "composefax: %s\n", qPrintable(why));
    std::exit(1);
}

void out(const char *name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no /proc/self/status"));
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).simplified().split(' ').value(0).toLongLong();
    }
    fail(QStringLiteral("no %1 in /proc/self/status").arg(QString::fromLatin1(field)));
}

// Peak resident memory starts again from what is resident now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak through /proc/self/clear_refs"));
}

const QString Paragraph = QStringLiteral(
    "Le preneur s'engage à occuper les lieux paisiblement, à acquitter le loyer et les "
    "charges aux termes convenus, et à répondre des dégradations survenues pendant la durée du bail.");

void prepare(const QString &folder)
{
    QDir().mkpath(folder);
    {
        QPdfWriter writer(QDir(folder).filePath(QStringLiteral("rapport.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Serif"));
        font.setPointSize(11);
        painter.setFont(font);
        const QRect box(240, 240, 2480 - 480, 3508 - 480);
        for (int page = 0; page < 90; ++page) {
            if (page > 0)
                writer.newPage();
            QString text = QStringLiteral("Page %1\n\n").arg(page + 1);
            for (int i = 0; i < 12; ++i)
                text += Paragraph + QStringLiteral("\n\n");
            painter.drawText(box, Qt::TextWordWrap, text);
        }
    }
    {
        QFile notes(QDir(folder).filePath(QStringLiteral("notes.txt")));
        if (!notes.open(QIODevice::WriteOnly))
            fail(notes.errorString());
        // 64 lines a page at 10 points, within 15 mm margins.
        for (int line = 0; line < 9 * 64; ++line)
            notes.write(QStringLiteral("%1  Relevé des charges de l'année, poste %2 : 123,45 €\n")
                            .arg(line + 1, 4)
                            .arg(line % 17)
                            .toUtf8());
    }
    {
        // Smooth shades and edges, as a photo has, rather than noise no JPEG compresses.
        QImage photo(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb((x * 255) / photo.width(), (y * 255) / photo.height(), ((x ^ y) >> 4) & 0xff);
        }
        if (!photo.save(QDir(folder).filePath(QStringLiteral("photo.jpg")), "JPEG", 85))
            fail(QStringLiteral("photo.jpg not written"));
    }
}

FaxContent content(const QString &folder)
{
    CoverPage cover;
    cover.senderName = QStringLiteral("Jean Dupont");
    cover.senderNumber = QStringLiteral("01 23 45 67 89");
    cover.recipientName = QStringLiteral("Cabinet Martin");
    cover.recipientNumber = QStringLiteral("01 98 76 54 32");
    cover.subject = QStringLiteral("Rapport, relevé et photo");
    cover.message = QStringLiteral("Madame, Monsieur,\nVoici les documents demandés.\nCordialement.");
    cover.date = QDate(2026, 12, 17);
    const QDir dir(folder);
    return FaxContent{{dir.filePath(QStringLiteral("rapport.pdf")), dir.filePath(QStringLiteral("notes.txt")),
                       dir.filePath(QStringLiteral("photo.jpg"))},
                      cover};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        fail(QStringLiteral("usage: composefax prepare|compose FOLDER [N]"));
    const QString folder = arguments.at(2);
    if (arguments.at(1) == QLatin1String("prepare")) {
        prepare(folder);
        return 0;
    }
    const FaxContent fax = content(folder);
    int pages = 0;
    for (const QString &document : fax.documents)
        pages += FaxComposer::pageCount(document);
    out("pages", pages);
    const int times = arguments.value(3, QStringLiteral("1")).toInt();
    for (int i = 0; i < times; ++i) {
        QTemporaryDir into;
        if (!into.isValid())
            fail(QStringLiteral("no temporary folder"));
        resetPeak();
        const qint64 before = statusKb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        ComposedFax composed;
        QString why;
        if (!FaxComposer::compose(fax, into.path(), &composed, &why))
            fail(why);
        const double ms = timer.nsecsElapsed() / 1e6;
        const qint64 peak = statusKb("VmHWM");
        out("compose-ms", ms);
        out("added-mb", (peak - before) * 1024 / 1e6);
        out("composed-pages", composed.pages);
        out("composed-mb", QFileInfo(composed.path).size() / 1e6);
    }
    return 0;
}
