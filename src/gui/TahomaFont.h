#pragma once
// The window's font. Its geometry was measured in Tahoma: where the system has no
// Tahoma, a font of its metrics is brought along under that name, so that the
// labels keep the design's widths.
#include <QFont>

QFont tahomaFont(int pixelHeight, bool bold = false);
