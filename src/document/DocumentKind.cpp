/*
 * Classifies a path by its last suffix, lowercased: "scan.PDF" is Pdf, "a.tar.txt" is Text, and a
 * name with no suffix is Other.
 */
#include "document/DocumentKind.h"

#include <QFileInfo>

DocumentKind documentKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return DocumentKind::Pdf;
    for (const char *image : {"jpg", "jpeg", "png", "tif", "tiff", "gif", "bmp"}) {
        if (suffix == QLatin1String(image))
            return DocumentKind::Image;
    }
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("text"))
        return DocumentKind::Text;
    return DocumentKind::Other;
}
