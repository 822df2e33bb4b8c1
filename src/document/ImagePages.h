#pragma once
// Images as fax pages: one A4 page each (every frame of a TIFF), the picture fitted
// inside 10 mm margins with its aspect kept, at most 200 dpi, fax fine resolution:
// a larger picture is scaled down to it, which keeps a camera's photo small.
#include <QString>

namespace ImagePages {

constexpr int DotsPerInch = 200;
constexpr double MarginMm = 10;

// The pages the image at path makes; -1 and why (naming it) when it is no image Qt
// can read (a .jpg holding text).
int count(const QString &path, QString *errorString);

// At most what its pages add to a composed PDF: its file, or its pixels at 200 dpi
// uncompressed, whichever is smaller.
qint64 estimatedBytes(const QString &path, int pages);

// Lays the image out into the PDF output.
bool write(const QString &path, const QString &output, QString *errorString);

} // namespace ImagePages
