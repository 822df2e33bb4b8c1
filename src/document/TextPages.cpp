/*
 * Lays a text file out as A4 PDF pages. readText decodes the bytes and refuses any that hold a
 * NUL. geometry measures the fixed-width font on a QPdfWriter set up by prepare. paginate turns
 * the text into pages of wrapped lines. count runs this on a writer that writes into a buffer, and
 * write runs it on the real output and paints each line, so both get the same pages only while
 * they share prepare, textFont and geometry.
 */
#include "document/TextPages.h"

#include "core/IniFileEncoding.h"
#include "document/A4Page.h"
#include "document/DocumentMessages.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <optional>
#include <vector>

namespace TextPages {

namespace {

// Fine enough that the metrics of the PDF font are those of the layout.
constexpr int DotsPerInch = 1200;
// The margin is taken on every side, so the text area is 180 by 267 mm.
constexpr double MarginMm = 15;
constexpr double PointSize = 10;
constexpr int TabWidth = 8;

QFont textFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(PointSize);
    return font;
}

// How many characters a line holds and how many lines a page, for the font on writer.
struct Geometry {
    int columns = 1;
    int linesPerPage = 1;
    double lineSpacing = 1;
    double ascent = 0;
    double margin = 0;
};

Geometry geometry(const QFont &font, QPdfWriter &writer)
{
    const QFontMetricsF metrics(font, &writer);
    Geometry g;
    g.margin = A4Page::fromMm(MarginMm, DotsPerInch);
    const double width = A4Page::fromMm(210 - 2 * MarginMm, DotsPerInch);
    const double height = A4Page::fromMm(297 - 2 * MarginMm, DotsPerInch);
    g.lineSpacing = metrics.lineSpacing();
    g.ascent = metrics.ascent();
    // One 'M' gives the width of every character because the font is fixed-pitch; the floor of 1
    // keeps wrap from looping when a character is wider than the page.
    g.columns = std::max(1, int(width / metrics.horizontalAdvance(QLatin1Char('M'))));
    g.linesPerPage = std::max(1, int(height / g.lineSpacing));
    return g;
}

std::optional<QString> readText(const QString &path, QString *errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorString = DocumentMessages::unreadable(path);
        return std::nullopt;
    }
    QString text = QString::fromUtf8(ini::decode(file.readAll(), false).utf8);
    // A NUL still present after decoding marks a binary file rather than text.
    if (text.contains(QChar(0))) {
        *errorString = DocumentMessages::notText(path);
        return std::nullopt;
    }
    return text;
}

// One line of the file as the lines of the page: tabs expanded, other control
// characters dropped, wrapped at columns.
void wrap(const QString &line, int columns, QStringList *lines)
{
    QString expanded;
    expanded.reserve(line.size());
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            expanded += QString(TabWidth - expanded.size() % TabWidth, QLatin1Char(' '));
        else if (c.category() != QChar::Other_Control)
            expanded += c;
    }
    QStringView rest(expanded);
    while (rest.size() > columns) {
        // A space just past the limit still counts, since columns + 1 characters are searched.
        // With columns 5, "abc defgh" cuts at 3 into "abc" and "defgh". No space, or one only at
        // the start, breaks the word hard at columns.
        qsizetype cut = rest.left(columns + 1).lastIndexOf(QLatin1Char(' '));
        if (cut <= 0)
            cut = columns;
        lines->append(rest.left(cut).toString());
        rest = rest.sliced(cut);
        // The one space at the break is dropped so the next line does not begin with it.
        if (rest.startsWith(QLatin1Char(' ')))
            rest = rest.sliced(1);
    }
    // An empty source line still adds an empty line, so blank lines keep their place on the page.
    lines->append(rest.toString());
}

// The text's pages, each a list of lines.
std::vector<QStringList> paginate(const QString &text, const Geometry &g)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // "\r\n" is replaced first so that it becomes one line end rather than two.
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The last line's end, or a form feed ending the last page, starts no page of its own.
    while (normalized.endsWith(QLatin1Char('\n')) || normalized.endsWith(QLatin1Char('\f')))
        normalized.chop(1);
    std::vector<QStringList> pages;
    for (const QString &sheet : normalized.split(QLatin1Char('\f'))) {
        QStringList lines;
        for (const QString &line : sheet.split(QLatin1Char('\n')))
            wrap(line, g.columns, &lines);
        for (qsizetype first = 0; first < lines.size(); first += g.linesPerPage)
            pages.push_back(lines.mid(first, g.linesPerPage));
    }
    if (pages.empty())
        pages.emplace_back();
    return pages;
}

void prepare(QPdfWriter &writer)
{
    A4Page::setUp(writer, DotsPerInch);
}

} // namespace

int count(const QString &path, QString *errorString)
{
    const std::optional<QString> text = readText(path, errorString);
    if (!text)
        return -1;
    // Nothing is written on a writer nobody paints on: it only gives the metrics.
    QBuffer nowhere;
    QPdfWriter writer(&nowhere);
    // The writer gets the same setup as in write, so the metrics and the page count agree with the
    // file write makes.
    prepare(writer);
    return int(paginate(*text, geometry(textFont(), writer)).size());
}

bool write(const QString &path, const QString &output, QString *errorString)
{
    const std::optional<QString> text = readText(path, errorString);
    if (!text)
        return false;
    QPdfWriter writer(output);
    prepare(writer);
    const QFont font = textFont();
    const Geometry g = geometry(font, writer);
    const std::vector<QStringList> pages = paginate(*text, g);
    QPainter painter;
    if (!painter.begin(&writer)) {
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (size_t page = 0; page < pages.size(); ++page) {
        // The writer starts with a first page already, so newPage is only called before each later
        // page.
        if (page > 0 && !writer.newPage()) {
            painter.end();
            *errorString = DocumentMessages::notWritten(output);
            return false;
        }
        // The first baseline sits one ascent below the margin, so the tops of the letters touch
        // the margin.
        double baseline = g.margin + g.ascent;
        for (const QString &line : pages[page]) {
            // An empty line is not drawn but still moves the baseline down by one line.
            if (!line.isEmpty())
                painter.drawText(QPointF(g.margin, baseline), line);
            baseline += g.lineSpacing;
        }
    }
    // end() finishes the file, so an output that cannot be written can first fail here.
    if (!painter.end()) {
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    return true;
}

} // namespace TextPages
