/*
 * Returns a Tahoma font of the given pixel height and weight, first adding the fallback font files
 * when the system's font database lists no Tahoma.
 */
#include "gui/TahomaFont.h"

#include "platform/Fonts.h"

#include <QFontDatabase>

namespace {

void makeTahomaAvailable()
{
    // The static's initializer runs on the first call only, so the check and the loading happen
    // once per process.
    static const bool done = [] {
        if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
            for (const QString &file : tahomaFallbackFiles())
                QFontDatabase::addApplicationFont(file);
        }
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

QFont tahomaFont(int pixelHeight, bool bold)
{
    makeTahomaAvailable();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}
