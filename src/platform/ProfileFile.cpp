/*
 * Reads and rewrites single keys of INI-style settings files in the Windows profile manner,
 * working on bytes. Both entry points split the file into Line records and classify each one with
 * Parse. They find the first section whose name matches ignoring ASCII case, and look for the key
 * only up to the next section header. A write changes only the one value line or adds lines,
 * keeping every other line's bytes, its terminator and a leading byte order mark. It then replaces
 * the file through QSaveFile, with the old mode or with access for the owner only.
 */
#include "platform/ProfileFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// One physical line: its text, and the terminator it had ("\r\n", "\n", or "" for a
// last line without one), so that untouched lines are written back as they were.
struct Line {
    QByteArray text;
    QByteArray end;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;      // section or key name
    QString value;     // key value, trimmed and unquoted
    // This is set only for Key lines. WriteProfileString keeps the bytes before it, so "Port = 80"
    // keeps "Port = " when rewritten.
    qsizetype valueAt; // byte offset of the value in the line (after '=' and blanks)
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsBlank(text.at(from)))
        ++from;
    while (to > from && IsBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Windows compares profile names without regard to case, but only for ASCII letters.
bool SameName(const QString &a, const QString &b)
{
    // Sizes are in UTF-16 units, and only A to Z are folded, so "É" and "é" differ.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x = x - u'A' + u'a';
        if (y >= u'A' && y <= u'Z')
            y = y - u'A' + u'a';
        if (x != y)
            return false;
    }
    return true;
}

QString Unquote(const QString &value)
{
    // Only matching outer quotes of one kind are stripped: "x' is returned unchanged.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

ParsedLine Parse(const QByteArray &text)
{
    ParsedLine parsed;
    const QByteArray trimmed = TrimBlanks(text);
    if (trimmed.isEmpty()) {
        parsed.kind = LineKind::Blank;
    } else if (trimmed.front() == ';') {
        parsed.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        parsed.kind = LineKind::Section;
        // A header without ']' takes the rest of the line as its name.
        qsizetype close = trimmed.indexOf(']');
        if (close < 0)
            close = trimmed.size();
        parsed.name = QString::fromUtf8(TrimBlanks(trimmed.mid(1, close - 1)));
    } else {
        // '=' never occurs inside a multi-byte UTF-8 sequence, so byte offsets are safe.
        const qsizetype equals = text.indexOf('=');
        if (equals < 0) {
            parsed.kind = LineKind::Other;
        } else {
            parsed.kind = LineKind::Key;
            parsed.name = QString::fromUtf8(TrimBlanks(text.left(equals)));
            qsizetype at = equals + 1;
            while (at < text.size() && IsBlank(text.at(at)))
                ++at;
            parsed.valueAt = at;
            parsed.value = Unquote(QString::fromUtf8(TrimBlanks(text.mid(equals + 1))));
        }
    }
    return parsed;
}

QList<Line> SplitLines(const QByteArray &data)
{
    QList<Line> lines;
    qsizetype from = 0;
    // A final '\n' ends the loop without adding an empty line, and empty data gives no lines.
    while (from < data.size()) {
        const qsizetype newline = data.indexOf('\n', from);
        Line line;
        if (newline < 0) {
            line.text = data.mid(from);
            from = data.size();
        } else {
            line.text = data.mid(from, newline - from);
            line.end = "\n";
            // Only a '\r' right before '\n' becomes part of the terminator; a lone '\r' stays in
            // the text.
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.end = "\r\n";
            }
            from = newline + 1;
        }
        lines.append(line);
    }
    return lines;
}

QByteArray DetectLineEnd(const QList<Line> &lines)
{
    for (const Line &line : lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    // A file with no terminator at all, new or a single unended line, gets "\n".
    return "\n";
}

// Index of the first line naming the section, or -1.
qsizetype FindSection(const QList<Line> &lines, const QString &section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = Parse(lines.at(i).text);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section))
            return i;
    }
    return -1;
}

// Index of the line after the section's content: the next section header, or the end.
qsizetype SectionEnd(const QList<Line> &lines, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < lines.size() && Parse(lines.at(i).text).kind != LineKind::Section)
        ++i;
    return i;
}

QByteArray StripBom(QByteArray data, bool *hadBom = nullptr)
{
    // Only a leading mark is removed, and hadBom tells WriteProfileString to put it back.
    const bool bom = data.startsWith(Utf8Bom);
    if (bom)
        data.remove(0, Utf8Bom.size());
    if (hadBom)
        *hadBom = bom;
    return data;
}

QString Truncate(const QString &text, int maxChars)
{
    // A negative limit counts as zero; "abc" with maxChars 2 gives "ab".
    const qsizetype limit = qMax(maxChars, 0);
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    // Half a surrogate pair is not a character: drop it rather than return garbage.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

QString ShownPath(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

bool ValidName(const QString &name, bool isKey)
{
    // A name with blanks at either end, or with line breaks, would not read back the same after
    // TrimBlanks and SplitLines.
    if (name.isEmpty() || IsBlank(name.front()) || IsBlank(name.back()))
        return false;
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
        return false;
    if (isKey) {
        // A key starting with ';' or '[' would parse as a comment or a header, and an '=' would
        // split it.
        return !name.contains(QLatin1Char('='))
            && name.front() != QLatin1Char(';') && name.front() != QLatin1Char('[');
    }
    // A ']' would end the section name early when read back.
    return !name.contains(QLatin1Char(']'));
}

// A value must stay on its line, and must read back as written.
QByteArray EncodeValue(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The value is quoted when blanks at an end would be trimmed or Unquote would strip quotes.
    // For example, 'a' is 3 units and unquotes to 1, so it is written as "'a'" and reads back as
    // 'a'.
    if (!text.isEmpty()
        && (IsBlank(text.front()) || IsBlank(text.back()) || Unquote(text).size() != text.size()))
        text = QLatin1Char('"') + text + QLatin1Char('"');
    return text.toUtf8();
}

void InsertLine(QList<Line> &lines, qsizetype at, const QByteArray &text, const QByteArray &end)
{
    // A last line without a terminator gets one first, so the new line does not join it.
    if (at > 0 && lines.at(at - 1).end.isEmpty())
        lines[at - 1].end = end;
    lines.insert(at, Line{text, end});
}

void SaveFile(const QString &file, const QByteArray &data, bool existed,
              QFileDevice::Permissions existingMode)
{
    const Error failure(
        QStringLiteral("Impossible d'écrire le fichier de paramètres %1").arg(ShownPath(file)));
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failure
    // leaves the old file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw failure;
    // The file may hold a password: never readable by others unless its owner chose so.
    const QFileDevice::Permissions mode = existed
        ? existingMode
        : QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Permissions are set before any data is written, so the content only ever lands in a file
    // with the final access. cancelWriting discards the temporary file.
    if (!out.setPermissions(mode) || out.write(data) != data.size() || !out.commit()) {
        out.cancelWriting();
        throw failure;
    }
}

} // namespace

QString ReadProfileString(const QString &file, const QString &section, const QString &key,
                          const QString &defaultValue, int maxChars)
{
    QFile in(file);
    // A missing or unreadable file yields the default, truncated like a found value.
    if (!in.open(QIODevice::ReadOnly))
        return Truncate(defaultValue, maxChars);
    const QList<Line> lines = SplitLines(StripBom(in.readAll()));
    const qsizetype header = FindSection(lines, section);
    if (header < 0)
        return Truncate(defaultValue, maxChars);
    const qsizetype end = SectionEnd(lines, header);
    // Only the first matching section and its first matching key are consulted; later duplicates
    // are ignored.
    for (qsizetype i = header + 1; i < end; ++i) {
        const ParsedLine parsed = Parse(lines.at(i).text);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key))
            return Truncate(parsed.value, maxChars);
    }
    return Truncate(defaultValue, maxChars);
}

void WriteProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value)
{
    if (!ValidName(section, false) || !ValidName(key, true)) {
        throw Error(QStringLiteral("Nom de section ou de clé invalide pour le fichier de paramètres %1")
                        .arg(ShownPath(file)));
    }

    QByteArray data;
    const QFileInfo info(file);
    // mode is set only when existed is true, and SaveFile reads it only then.
    const bool existed = info.exists();
    QFileDevice::Permissions mode;
    if (existed) {
        // Rewriting a file we could not read would lose its content.
        QFile in(file);
        // A folder or other non-regular file at the path is refused rather than replaced.
        if (!info.isFile() || !in.open(QIODevice::ReadOnly)) {
            throw Error(QStringLiteral("Impossible de lire le fichier de paramètres %1")
                            .arg(ShownPath(file)));
        }
        data = in.readAll();
        mode = in.permissions();
    }

    bool hadBom = false;
    QList<Line> lines = SplitLines(StripBom(data, &hadBom));
    // New lines take the file's first terminator, so a "\r\n" file stays "\r\n".
    const QByteArray end = DetectLineEnd(lines);
    const QByteArray encoded = EncodeValue(value);

    const qsizetype header = FindSection(lines, section);
    if (header >= 0) {
        const qsizetype sectionEnd = SectionEnd(lines, header);
        // This tracks the last non-blank line, so a new key goes before the blank lines that
        // separate this section from the next.
        qsizetype lastFilled = header;
        bool replaced = false;
        for (qsizetype i = header + 1; i < sectionEnd; ++i) {
            const ParsedLine parsed = Parse(lines.at(i).text);
            if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
                // Everything from the value's start onward is replaced, trailing text included,
                // while the key's spelling and the spacing around '=' stay.
                lines[i].text = lines.at(i).text.left(parsed.valueAt) + encoded;
                replaced = true;
                break;
            }
            if (parsed.kind != LineKind::Blank)
                lastFilled = i;
        }
        // In the lines "[A]", "x=1", "", "[B]", lastFilled is 1, so the new key is inserted at
        // index 2, after x=1 and before the blank line.
        if (!replaced)
            InsertLine(lines, lastFilled + 1, key.toUtf8() + '=' + encoded, end);
    } else {
        // A new section is set apart by one blank line unless the file already ends with one; an
        // empty file gets none.
        if (!lines.isEmpty() && Parse(lines.back().text).kind != LineKind::Blank)
            InsertLine(lines, lines.size(), QByteArray(), end);
        InsertLine(lines, lines.size(), '[' + section.toUtf8() + ']', end);
        InsertLine(lines, lines.size(), key.toUtf8() + '=' + encoded, end);
    }

    QByteArray out = hadBom ? Utf8Bom : QByteArray();
    for (const Line &line : lines)
        out += line.text + line.end;
    SaveFile(file, out, existed, mode);
}
