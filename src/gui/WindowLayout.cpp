/*
 * Saves and restores a window's geometry and, when a header is given, its column state, each as
 * base64 text under its own key in one section of the settings file. Restoring skips a value that
 * is absent or decodes to nothing. Saving writes both keys in one call and turns a thrown Error
 * into false.
 */
#include "gui/WindowLayout.h"

#include "core/Error.h"
#include "core/IniFile.h"

#include <QHeaderView>
#include <QWidget>

namespace {

const QString GeometryKey = QStringLiteral("Geometry");
const QString ColumnsKey = QStringLiteral("Columns");
// A header's state grows with its columns; far more than either needs.
constexpr int MaxChars = 16384;

} // namespace

void restoreWindowLayout(QWidget *window, QHeaderView *header, const QString &settingsPath, const QString &section)
{
    // A missing key reads as the empty default, which decodes to an empty array and leaves the
    // window as it is.
    const QByteArray geometry = QByteArray::fromBase64(
        readIniValue(settingsPath, section, GeometryKey, QString(), MaxChars).toLatin1());
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
    const QByteArray columns = QByteArray::fromBase64(
        readIniValue(settingsPath, section, ColumnsKey, QString(), MaxChars).toLatin1());
    if (header && !columns.isEmpty())
        header->restoreState(columns);
}

bool saveWindowLayout(const QWidget *window, const QHeaderView *header, const QString &settingsPath,
                      const QString &section)
{
    QList<std::pair<QString, QString>> values{
        {GeometryKey, QString::fromLatin1(window->saveGeometry().toBase64())}};
    if (header)
        values.append({ColumnsKey, QString::fromLatin1(header->saveState().toBase64())});
    try {
        writeIniValues(settingsPath, section, values);
    } catch (const Error &) {
        return false;
    }
    return true;
}
