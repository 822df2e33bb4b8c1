/*
 * Draws the cover as one A4 PDF page at 720 dpi, top to bottom, with a running y in device units.
 * The order is the title, the date, a rule, the sender, recipient and subject fields, the page
 * count, another rule, then as much of the message as fits above the bottom margin. brokenLines
 * wraps text with QTextLayout measured against the writer itself, so the widths match what the PDF
 * draws. The caller passes the total page count, this page included.
 */
#include "document/CoverPageLayout.h"

#include "document/A4Page.h"
#include "document/DocumentMessages.h"
#include "document/FaxComposer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace CoverPageLayout {

namespace {

// At 720 dpi a millimetre is 720 / 25.4, about 28.35 units, so the 20 mm margin is about 567
// units.
constexpr int DotsPerInch = 720;
constexpr double MarginMm = 20;
// Values start 25 mm right of the margin and wrap in the 145 mm left (210 - 20 - 20 - 25).
constexpr double LabelWidthMm = 25;

double mm(double millimetres)
{
    return A4Page::fromMm(millimetres, DotsPerInch);
}

QFont font(double points, bool bold = false)
{
    QFont f(QStringLiteral("Sans Serif"));
    // The style hint lets the font lookup fall back to a sans-serif face when no family has this
    // name.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The lines of text at width, as QTextLayout breaks them; at most maxLines, the last
// ending with « … » when the text goes on.
QStringList brokenLines(const QString &text, const QFont &font, QPaintDevice *device, double width,
                        int maxLines)
{
    QStringList lines;
    const QFontMetricsF metrics(font, device);
    // CRLF becomes LF before the split, so Windows text leaves no stray carriage return. Each
    // paragraph is laid out on its own, so every line break in the text starts a new line.
    const QStringList paragraphs = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font, device);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where QTextLayout breaks. textStart and textLength then give the
            // slice of the paragraph on this line.
            line.setLineWidth(width);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1); // the space the line broke at
            lines.append(piece);
        }
        layout.endLayout();
    }
    // Trailing blank lines are dropped, so an empty message yields no line at all and blank
    // endings never count toward maxLines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Past maxLines, the last kept line gets " …" and is elided to width. It ends in U+2026 either
    // way: the appended one survives when it fits, elidedText ends a cut line with its own, and
    // the check below covers any other result.
    if (lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        lines.last() = metrics.elidedText(lines.last() + QStringLiteral(" …"), Qt::ElideRight, width);
        if (!lines.last().endsWith(QChar(0x2026)))
            lines.last() += QChar(0x2026);
    }
    return lines;
}

} // namespace

QString frenchDate(const QDate &date)
{
    const QLocale french(QLocale::French, QLocale::France);
    // Qt's date format has no ordinal, so the first of a month gets a quoted literal: 1 January
    // 2027 gives « 1er janvier 2027 ».
    if (date.day() == 1)
        return french.toString(date, QStringLiteral("d'er' MMMM yyyy"));
    return french.toString(date, QStringLiteral("d MMMM yyyy"));
}

QString pageCountText(int pages)
{
    // Only exactly 1 is singular; 0 reads « 0 pages ».
    return pages == 1 ? QStringLiteral("1 page, celle-ci comprise")
                      : QStringLiteral("%1 pages, celle-ci comprise").arg(pages);
}

QString party(const QString &name, const QString &number)
{
    const QString n = name.trimmed();
    const QString m = number.trimmed();
    // Both values are trimmed. When both are empty the result is empty, and field() then skips
    // that line.
    if (n.isEmpty())
        return m;
    if (m.isEmpty())
        return n;
    return QStringLiteral("%1 (%2)").arg(n, m);
}

bool write(const CoverPage &cover, int pages, const QString &output, QString *errorString)
{
    QPdfWriter writer(output);
    A4Page::setUp(writer, DotsPerInch);
    writer.setTitle(QStringLiteral("Télécopie"));
    QPainter painter;
    // The message names the output file, not a source document.
    if (!painter.begin(&writer)) {
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    painter.setPen(Qt::black);
    const double left = mm(MarginMm);
    const double right = mm(210 - MarginMm);
    const double bottom = mm(297 - MarginMm);
    const double width = right - left;
    // y is always the top of the next line; text is drawn at y plus the ascent, which puts its
    // baseline there.
    double y = mm(MarginMm);

    // The title, the date under it: read in that order by whoever extracts the text.
    const QFont title = font(28, true);
    const QFontMetricsF titleMetrics(title, &writer);
    painter.setFont(title);
    painter.drawText(QPointF(left, y + titleMetrics.ascent()), QStringLiteral("Télécopie"));
    y += titleMetrics.height() + mm(2);
    const QFont body = font(12);
    const QFontMetricsF bodyMetrics(body, &writer);
    painter.setFont(body);
    // A null or invalid date prints as today's date.
    painter.drawText(QPointF(left, y + bodyMetrics.ascent()),
                     frenchDate(cover.date.isValid() ? cover.date : QDate::currentDate()));
    y += bodyMetrics.height() + mm(6);
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += mm(8);

    // The fields: a label, its value beside it, wrapped in its column.
    const QFont label = font(12, true);
    const double valueLeft = left + mm(LabelWidthMm);
    // A blank value skips its label too. Otherwise y moves down one line spacing per wrapped line,
    // plus 3 mm.
    auto field = [&](const QString &name, const QString &value) {
        if (value.trimmed().isEmpty())
            return;
        painter.setFont(label);
        painter.drawText(QPointF(left, y + bodyMetrics.ascent()), name);
        painter.setFont(body);
        // simplified folds line breaks and runs of spaces into single spaces, so the value is one
        // paragraph of at most three lines.
        for (const QString &line : brokenLines(value.simplified(), body, &writer, right - valueLeft, 3)) {
            painter.drawText(QPointF(valueLeft, y + bodyMetrics.ascent()), line);
            y += bodyMetrics.lineSpacing();
        }
        y += mm(3);
    };
    field(QStringLiteral("De :"), party(cover.senderName, cover.senderNumber));
    field(QStringLiteral("À :"), party(cover.recipientName, cover.recipientNumber));
    field(QStringLiteral("Objet :"), cover.subject);
    painter.setFont(body);
    painter.drawText(QPointF(left, y + bodyMetrics.ascent()), pageCountText(pages));
    y += bodyMetrics.lineSpacing() + mm(6);
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += mm(8);

    // The message, as many of its lines as the page holds.
    const int room = int((bottom - y) / bodyMetrics.lineSpacing());
    // room counts the whole lines left above the bottom margin. std::max still allows one line
    // when the fields have used up that space.
    for (const QString &line : brokenLines(cover.message, body, &writer, width, std::max(1, room))) {
        // A blank line is not drawn but still moves y down, so the gaps between paragraphs are
        // kept.
        if (!line.isEmpty())
            painter.drawText(QPointF(left, y + bodyMetrics.ascent()), line);
        y += bodyMetrics.lineSpacing();
    }
    if (!painter.end()) {
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    return true;
}

} // namespace CoverPageLayout
