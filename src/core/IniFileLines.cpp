#include "core/IniFileLines.h"

#include <algorithm>

namespace ini {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.sliced(from, to - from);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

QByteArrayView unquote(QByteArrayView value)
{
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == '"' || value.front() == '\''))
        return value.sliced(1, value.size() - 2);
    return value;
}

// One physical line: its text from begin to end, then its line break ("\r\n", "\n",
// or none for a last line without one) up to next.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// Walks the lines of a text without copying them: a 10 MB file costs one pass.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : m_text(text) {}

    bool next(Line &line)
    {
        if (m_at >= m_text.size())
            return false;
        line.begin = m_at;
        const qsizetype newline = m_text.indexOf('\n', m_at);
        if (newline < 0) {
            line.end = line.next = m_text.size();
        } else {
            line.end = newline > m_at && m_text.at(newline - 1) == '\r' ? newline - 1 : newline;
            line.next = newline + 1;
        }
        m_at = line.next;
        return true;
    }

    QByteArrayView text(const Line &line) const
    {
        return m_text.sliced(line.begin, line.end - line.begin);
    }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArrayView name;  // section or key name
    QByteArrayView value; // key value, trimmed, quotes still on
    qsizetype valueAt = 0; // offset of the value in the line (after '=' and blanks)
};

ParsedLine parseLine(QByteArrayView text)
{
    ParsedLine parsed;
    const QByteArrayView trimmed = trimBlanks(text);
    if (trimmed.isEmpty()) {
        parsed.kind = LineKind::Blank;
    } else if (trimmed.front() == ';') {
        parsed.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        parsed.kind = LineKind::Section;
        qsizetype close = trimmed.indexOf(']');
        if (close < 0)
            close = trimmed.size();
        parsed.name = trimBlanks(trimmed.sliced(1, close - 1));
    } else {
        // '=' never occurs inside a multi-byte UTF-8 sequence, so byte offsets are safe.
        const qsizetype equals = text.indexOf('=');
        if (equals >= 0) {
            parsed.kind = LineKind::Key;
            parsed.name = trimBlanks(text.first(equals));
            qsizetype at = equals + 1;
            while (at < text.size() && isBlank(text.at(at)))
                ++at;
            parsed.valueAt = at;
            parsed.value = trimBlanks(text.sliced(at));
        }
    }
    return parsed;
}

// The line break of the file's first line, for the lines we add.
QByteArray lineEnd(QByteArrayView text)
{
    const qsizetype newline = text.indexOf('\n');
    return newline > 0 && text.at(newline - 1) == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

} // namespace

// Windows compares section and key names without regard to case, for ASCII letters
// only. On UTF-8 bytes that is the same as on characters: other bytes compare as they are.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i)) != asciiLower(b.at(i)))
            return false;
    }
    return true;
}

bool validName(const QString &name, bool isKey)
{
    if (name.isEmpty() || isBlank(name.front()) || isBlank(name.back()))
        return false;
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
        return false;
    if (isKey) {
        return !name.contains(QLatin1Char('='))
            && name.front() != QLatin1Char(';') && name.front() != QLatin1Char('[');
    }
    return !name.contains(QLatin1Char(']'));
}

// A value must stay on its line, and must read back as written.
QByteArray encodeValue(const QString &value)
{
    QByteArray text = value.toUtf8();
    text.replace('\r', ' ').replace('\n', ' ');
    if (!text.isEmpty()
        && (isBlank(text.front()) || isBlank(text.back()) || unquote(text).size() != text.size()))
        text = '"' + text + '"';
    return text;
}

std::optional<QByteArrayView> findValue(QByteArrayView text, QByteArrayView section, QByteArrayView key)
{
    LineReader lines(text);
    Line line;
    bool inSection = false;
    while (lines.next(line)) {
        const ParsedLine parsed = parseLine(lines.text(line));
        if (parsed.kind == LineKind::Section) {
            // Only the first section of that name counts.
            if (inSection)
                break;
            inSection = sameName(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
            return unquote(parsed.value);
        }
    }
    return std::nullopt;
}

QByteArray edited(const QByteArray &text, QByteArrayView section, QList<Edit> &edits)
{
    const QByteArray end = lineEnd(text);
    LineReader lines(text);
    Line line;
    Line last;
    bool lastBlank = true;
    bool found = false;
    Line lastFilled; // the section's last line that is not blank, its header at least
    QList<std::pair<qsizetype, qsizetype>> dropped; // whole lines of removed keys
    while (lines.next(line)) {
        const ParsedLine parsed = parseLine(lines.text(line));
        last = line;
        lastBlank = parsed.kind == LineKind::Blank;
        if (parsed.kind == LineKind::Section) {
            if (found)
                break;
            found = sameName(parsed.name, section);
            lastFilled = line;
        } else if (found) {
            bool droppedLine = false;
            if (parsed.kind == LineKind::Key) {
                for (Edit &edit : edits) {
                    if (edit.removed && sameName(parsed.name, edit.key)) {
                        dropped.append({line.begin, line.next});
                        droppedLine = true;
                        break;
                    }
                    if (edit.from < 0 && sameName(parsed.name, edit.key)) {
                        edit.from = line.begin + parsed.valueAt;
                        edit.to = line.end;
                        break;
                    }
                }
            }
            if (parsed.kind != LineKind::Blank && !droppedLine)
                lastFilled = line;
        }
    }

    // A last line without a line break gets one before a line is added after it; after
    // a lone CR only "\r\n" keeps that CR in the line rather than in the break.
    const QByteArray breakLast = text.endsWith('\r') ? QByteArray("\r\n") : end;
    QByteArray added;
    for (const Edit &edit : edits) {
        if (edit.from < 0 && !edit.removed)
            added += edit.key + '=' + edit.value + end;
    }
    QByteArray out;
    if (!found && added.isEmpty())
        return text;  // only keys to remove, and no section holding them
    if (!found) {
        out = text;
        if (!text.isEmpty()) {
            if (last.next == last.end)
                out += breakLast;
            if (!lastBlank)
                out += end;
        }
        out += '[' + section.toByteArray() + ']' + end + added;
        return out;
    }

    out.reserve(text.size() + added.size() + 256);
    // Each change is a span of the text and what takes its place: a value replaced, a
    // removed key's line (nothing), and the added keys, after the section's last filled
    // line, before its trailing blanks. None overlaps another.
    struct Cut {
        qsizetype from;
        qsizetype to;
        QByteArray with;
    };
    QList<Cut> cuts;
    if (!added.isEmpty()) {
        const bool needsBreak = lastFilled.next == lastFilled.end;
        cuts.append({lastFilled.next, lastFilled.next, (needsBreak ? breakLast : QByteArray()) + added});
    }
    for (const Edit &edit : edits) {
        if (edit.from >= 0)
            cuts.append({edit.from, edit.to, edit.value});
    }
    for (const auto &[from, to] : dropped)
        cuts.append({from, to, QByteArray()});
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut &a, const Cut &b) { return a.from < b.from; });
    qsizetype copied = 0;
    for (const Cut &cut : std::as_const(cuts)) {
        out += QByteArrayView(text).sliced(copied, cut.from - copied);
        out += cut.with;
        copied = cut.to;
    }
    out += QByteArrayView(text).sliced(copied);
    return out;
}

} // namespace ini
