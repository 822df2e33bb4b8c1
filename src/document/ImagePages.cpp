#include "document/ImagePages.h"

#include "document/A4Page.h"
#include "document/DocumentMessages.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>

#include <algorithm>

namespace ImagePages {

namespace {

// The box a picture is fitted in, in pixels at 200 dpi.
QSizeF pictureBox()
{
    const double width = A4Page::fromMm(210 - 2 * MarginMm, DotsPerInch);
    const double height = A4Page::fromMm(297 - 2 * MarginMm, DotsPerInch);
    return QSizeF(width, height);
}

// Only a TIFF's frames are pages: a GIF's are an animation, its first frame the picture.
// Asked of a reader of its own: Qt's TIFF reader counts one frame once it has read the
// file's header for anything else.
int frames(const QString &path)
{
    if (QImageReader::imageFormat(path) != "tiff")
        return 1;
    return std::max(1, QImageReader(path).imageCount());
}

// The frame's size as it is shown, its orientation tag applied.
QSize shownSize(const QImageReader &reader)
{
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace

int count(const QString &path, QString *errorString)
{
    QImageReader reader(path);
    if (!reader.canRead() || !reader.size().isValid()) {
        *errorString = DocumentMessages::notAnImage(path);
        return -1;
    }
    return frames(path);
}

qint64 estimatedBytes(const QString &path, int pages)
{
    const QSizeF box = pictureBox();
    const qint64 pixels = qint64(box.width()) * qint64(box.height());
    return std::min(QFileInfo(path).size(), pixels * 3 * pages);
}

bool write(const QString &path, const QString &output, QString *errorString)
{
    const int pages = QImageReader(path).canRead() ? frames(path) : 0;
    if (pages == 0) {
        *errorString = DocumentMessages::notAnImage(path);
        return false;
    }
    QPdfWriter writer(output);
    A4Page::setUp(writer, DotsPerInch);
    QPainter painter;
    if (!painter.begin(&writer)) {
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF box = pictureBox();
    const double margin = A4Page::fromMm(MarginMm, DotsPerInch);
    auto fail = [&](const QString &why) {
        painter.end();
        *errorString = why;
        return false;
    };
    for (int page = 0; page < pages; ++page) {
        // A reader for each frame: Qt's TIFF reader, once it has read a frame, fails the
        // next jump. Every frame counted is a page: one short would make the cover
        // page's count wrong.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (page > 0 && !reader.jumpToImage(page))
            return fail(DocumentMessages::notAnImage(path));
        if (page > 0 && !writer.newPage())
            return fail(DocumentMessages::notWritten(output));
        const QSize shown = shownSize(reader);
        if (shown.isEmpty())
            return fail(DocumentMessages::notAnImage(path));
        const QSizeF fitted = QSizeF(shown).scaled(box, Qt::KeepAspectRatio);
        // Larger than the page at 200 dpi: decoded at that size (a JPEG decodes it at a
        // fraction of the cost), so neither memory nor the PDF holds more than a fax shows.
        if (fitted.width() < shown.width()) {
            QSize decoded = fitted.toSize().expandedTo(QSize(1, 1));
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                decoded.transpose();
            reader.setScaledSize(decoded);
        }
        QImage image;
        if (!reader.read(&image) || image.isNull())
            return fail(DocumentMessages::notAnImage(path));
        const QRectF target(margin + (box.width() - fitted.width()) / 2,
                            margin + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, image);
    }
    if (!painter.end()) {
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    return true;
}

} // namespace ImagePages
