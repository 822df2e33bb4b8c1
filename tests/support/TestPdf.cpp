/*
 * Writes a test PDF with one A4 page per mark, each drawn as 24-point text. numberedPages()
 * supplies "Page 1" to "Page N" as marks.
 */
#include "TestPdf.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

bool writeMarkedPdf(const QString &path, const QStringList &marks)
{
    {
        // The writer and painter end with this block, so the file is complete before its size is
        // checked.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSize(24);
        painter.setFont(font);
        for (int i = 0; i < marks.size(); ++i) {
            if (i > 0)
                writer.newPage();
            // At 150 dpi, the point (150, 300) is one inch in and two inches down.
            painter.drawText(QPointF(150, 300), marks.at(i));
        }
    }
    return QFileInfo(path).size() > 0;
}

QStringList numberedPages(int pages)
{
    QStringList marks;
    for (int page = 1; page <= pages; ++page)
        marks << QStringLiteral("Page %1").arg(page);
    return marks;
}
