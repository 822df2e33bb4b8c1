// The settings file in three parts: how its bytes are text (IniFileEncoding), the
// lines of that text and their editing (IniFileLines), and the private save
// (IniFileSave). Here, what the callers ask of them.
#include "core/IniFile.h"

#include "core/Error.h"
#include "core/IniFileEncoding.h"
#include "core/IniFileLines.h"
#include "core/IniFileSave.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace ini;

namespace {

QString truncated(const QString &text, int maxChars)
{
    const qsizetype limit = qMax(maxChars, 0);
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    // Half a surrogate pair is not a character: drop it rather than return garbage.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

// Enough of a UTF-8 value for maxChars UTF-16 units (a byte gives at least a third
// of one), so that a 10 MB line is not converted whole to be cut.
QString decodePrefix(QByteArrayView utf8, int maxChars)
{
    const qsizetype enough = 3 * qsizetype(qMax(maxChars, 0)) + 4;
    return QString::fromUtf8(utf8.size() > enough ? utf8.first(enough) : utf8);
}

// Only a regular file is read: a named pipe would block, a device might never end.
bool readRegularFile(const QString &file, QByteArray *data)
{
    if (!QFileInfo(file).isFile())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    *data = in.readAll();
    return in.error() == QFileDevice::NoError;
}

} // namespace

QString readIniValue(const QString &file, const QString &section, const QString &key,
                     const QString &defaultValue, int maxChars)
{
    QByteArray data;
    if (!readRegularFile(file, &data))
        return truncated(defaultValue, maxChars);
    const Text text = decode(data, false);
    const std::optional<QByteArrayView> value = findValue(text.utf8, section.toUtf8(), key.toUtf8());
    return truncated(value ? decodePrefix(*value, maxChars) : defaultValue, maxChars);
}

void writeIniValue(const QString &file, const QString &section, const QString &key,
                   const QString &value)
{
    writeIniValues(file, section, {{key, value}});
}

bool writeIniValues(const QString &file, const QString &section,
                    const QList<std::pair<QString, QString>> &values, IniFileAccess access,
                    const QStringList &removedKeys)
{
    bool valid = validName(section, false);
    QList<Edit> edits;
    for (const auto &[key, value] : values) {
        valid = valid && validName(key, true);
        const QByteArray name = key.toUtf8();
        auto same = std::find_if(edits.begin(), edits.end(),
                                 [&](const Edit &edit) { return sameName(edit.key, name); });
        if (same != edits.end())
            same->value = encodeValue(value);
        else
            edits.append(Edit{name, encodeValue(value)});
    }
    for (const QString &key : removedKeys) {
        valid = valid && validName(key, true);
        Edit removal{key.toUtf8(), QByteArray()};
        removal.removed = true;
        edits.append(removal);
    }
    if (!valid) {
        throw Error(QStringLiteral("Nom de section ou de clé invalide pour le fichier de paramètres %1")
                        .arg(shownPath(file)));
    }
    if (edits.isEmpty())
        return false;

    ExistingFile existing = inspect(file);
    // A new file is its owner's only already.
    const bool narrowed = access == IniFileAccess::OwnerOnly && existing.exists && (existing.access.mode & 077);
    if (narrowed)
        existing.access.mode &= 0600;
    Text text = decode(existing.data, true);
    if (!text.intact)
        throw writeFailure(file);
    text.utf8 = edited(text.utf8, section.toUtf8(), edits);
    saveFile(file, encode(text), existing);
    return narrowed;
}
