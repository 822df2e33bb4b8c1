#pragma once
// The lines of the settings file's UTF-8 text, read and edited as the Windows
// private-profile functions do: a section or key found by name, the first of that
// name only, and a key's value replaced inside its line, every other byte of the
// file (line breaks, blanks, comments, duplicates) kept as it is.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace ini {

// Whether two section or key names are the same, ASCII case ignored.
bool sameName(QByteArrayView a, QByteArrayView b);

// Whether name can be written as a key's (isKey) or a section's and read back as it is.
bool validName(const QString &name, bool isKey);

// The value's text on its line: one line, quoted where the reader would trim it.
QByteArray encodeValue(const QString &value);

// The value of key in the first section of that name, trimmed and one pair of
// matching quotes removed, as a view into text; nothing when section or key is missing.
std::optional<QByteArrayView> findValue(QByteArrayView text, QByteArrayView section,
                                        QByteArrayView key);

struct Edit {
    QByteArray key;
    QByteArray value;       // encoded
    qsizetype from = -1;    // the value's bytes in the file, when the key is there
    qsizetype to = -1;
    bool removed = false;   // every line of the key in the section goes, none is added
};

// The text with the keys set in the first section of that name, in one pass: a key
// there gets its value in place, the others are added after the section's last line
// that is not blank, in a new section at the end when there is none. A removed key
// loses each of its lines in that section (a duplicate would otherwise be read next).
QByteArray edited(const QByteArray &text, QByteArrayView section, QList<Edit> &edits);

} // namespace ini
