#include "core/IniFile.h"

#include "core/Error.h"
#include "platform/FileOwnership.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

// The file's text in UTF-8, whatever it is stored in, and how to store it back.
// Windows-1252 is read only: it is stored back in UTF-8.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Windows1252 };

struct Text {
    Encoding encoding = Encoding::Utf8;
    QByteArray utf8; // without its byte order mark
    bool intact = true; // false: stored back, some of the file's text would be lost
};

// Windows-1252 from 0x80 to 0x9F, where it is not Latin-1. Windows itself turns the
// five bytes the code page leaves undefined into the control characters of the same
// number: so do we, and no byte of the file is lost.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte is a character: ASCII stays ASCII, so lines and their breaks are the
// same lines in the UTF-8 text.
QByteArray utf8FromWindows1252(QByteArrayView data)
{
    QString text(data.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : data) {
        const uchar byte = uchar(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : char16_t(byte));
    }
    return text.toUtf8();
}

QStringConverter::Encoding utf16Of(Encoding encoding)
{
    return encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

QByteArray encode(const Text &text)
{
    switch (text.encoding) {
    case Encoding::Utf8:
    case Encoding::Windows1252:
        return text.utf8;
    case Encoding::Utf8Bom:
        return Utf8Bom + text.utf8;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        break;
    }
    QStringEncoder encoder(utf16Of(text.encoding), QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf8(text.utf8));
}

// Bytes FF FE or FE FF never start UTF-8 text: such a file is UTF-16, as Notepad
// saves "Unicode". A UTF-8 byte order mark says UTF-8 whatever follows, and bytes that
// are no UTF-8 after it are kept as they are. Without a mark, a file that is not UTF-8
// from end to end comes from the Windows version of the program, which stores its
// values in the ANSI code page, Windows-1252 in France: read as UTF-8, an "é" there
// would come back as U+FFFD and a save would lose it for good.
Text decode(const QByteArray &data, bool forWriting)
{
    Text text;
    const bool little = data.startsWith(Utf16LeBom);
    if (little || data.startsWith(Utf16BeBom)) {
        text.encoding = little ? Encoding::Utf16Le : Encoding::Utf16Be;
        QStringDecoder decoder(utf16Of(text.encoding)); // drops the byte order mark
        const QString decoded = decoder(data);
        text.utf8 = decoded.toUtf8();
        // An odd last byte or half a surrogate pair would not survive a save.
        text.intact = !forWriting || (!decoder.hasError() && encode(text) == data);
    } else if (data.startsWith(Utf8Bom)) {
        text.encoding = Encoding::Utf8Bom;
        text.utf8 = data.sliced(Utf8Bom.size());
    } else if (QByteArrayView(data).isValidUtf8()) {
        text.utf8 = data;
    } else {
        text.encoding = Encoding::Windows1252;
        text.utf8 = utf8FromWindows1252(data);
    }
    return text;
}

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

QString shownPath(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

Error writeFailure(const QString &file, const QString &reason = QString())
{
    return Error(QStringLiteral("Impossible d'écrire le fichier de paramètres %1%2")
                     .arg(shownPath(file), reason));
}

Error readFailure(const QString &file)
{
    return Error(QStringLiteral("Impossible de lire le fichier de paramètres %1").arg(shownPath(file)));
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

struct ExistingFile {
    QString path; // the file saved: the settings file, or the file its links lead to
    bool exists = false;
    QByteArray data;
    FileAccess access; // its owner, group and mode
};

const QString ForeignLink = QStringLiteral(" : c'est un lien d'un autre utilisateur");
const QString ForeignFile = QStringLiteral(" : c'est un lien vers un fichier d'un autre utilisateur");

// The system gives up after 40 links in a path; so do we, on a loop of links too.
constexpr int MaxLinks = 40;

// The file at the end of the settings file's chain of links. A settings file kept in
// another folder (with the user's dotfiles, say) and linked from beside the program is
// saved where it is: replacing the link by a copy would quietly part the two. A link
// or a file of someone else is refused: through a link another user planted, the
// password would land in a file of their choosing, with its mode; and their file is
// not ours to replace. A link to nothing is refused as well rather than making a file
// wherever it points: the user sees the error and decides.
QString linkedFile(const QString &file)
{
    QByteArray path = QFile::encodeName(file);
    for (int links = 0; links <= MaxLinks; ++links) {
        const PathEntry entry = pathEntry(path.toStdString());
        if (entry.kind == PathKind::Missing)
            throw writeFailure(file, QStringLiteral(" : c'est un lien vers un fichier qui n'existe pas"));
        if (entry.kind == PathKind::Inaccessible)
            throw writeFailure(file);
        const bool isLink = entry.kind == PathKind::Link;
        if (!entry.ours)
            throw writeFailure(file, isLink ? ForeignLink : ForeignFile);
        if (!isLink) {
            // A name that is no text in the system's encoding would not name this file again.
            const QString found = QFile::decodeName(path);
            if (QFile::encodeName(found) != path)
                throw writeFailure(file);
            return found;
        }
        const std::optional<std::string> target = linkTarget(path.toStdString());
        if (!target)
            throw writeFailure(file);
        const QByteArray next = QByteArray::fromStdString(*target);
        // A relative target starts from the link's folder, as the system resolves it. The
        // path is not tidied: after a linked folder, ".." is not the folder it was linked in.
        const qsizetype slash = path.lastIndexOf('/');
        path = next.startsWith('/') || slash < 0 ? next : path.left(slash + 1) + next;
    }
    throw writeFailure(file, QStringLiteral(" : ses liens ne mènent à aucun fichier"));
}

ExistingFile inspect(const QString &file)
{
    ExistingFile existing;
    existing.path = file;
    const bool linked = QFileInfo(file).isSymLink();
    if (linked) {
        // Without owners to compare, there is no telling whose file a link leads to:
        // the save stops with the error, and the user decides.
        if (!filesHaveOwners())
            throw writeFailure(file, QStringLiteral(" : c'est un lien vers un autre fichier"));
        existing.path = linkedFile(file);
    }
    const QFileInfo info(existing.path);
    if (!info.exists()) {
        // Gone since its links were followed: no new file where it was.
        if (linked)
            throw writeFailure(file, QStringLiteral(" : c'est un lien vers un fichier qui n'existe pas"));
        return existing;
    }
    existing.exists = true;
    // Rewriting what we could not read whole would lose its content.
    QFile in(existing.path);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly))
        throw readFailure(file);
    existing.data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw readFailure(file);
    const std::optional<FileAccess> access = fileAccess(in.handle());
    if (!access)
        throw readFailure(file);
    // The file read must be the one checked, not another put in its place since.
    if (linked && !access->ours)
        throw writeFailure(file, ForeignFile);
    existing.access = *access;
    return existing;
}

// The new file takes the old one's place, so it takes its mode and, where this user
// may, its owner and group: root saving a user's file leaves it theirs. Where the
// group cannot be kept, group and others lose their rights rather than pass them to
// another group. A new file is private to its owner: it holds a password.
bool keepAccess(QSaveFile &out, const ExistingFile &existing)
{
    return existing.exists ? takeAccess(out.handle(), existing.access) : makePrivate(out.handle());
}

// Through a link, the file it leads to is replaced, in its own folder; the link stays.
void saveFile(const QString &file, const QByteArray &data, const ExistingFile &existing)
{
    const QString reason = existing.path == file
        ? QString()
        : QStringLiteral(" (lien vers %1)").arg(shownPath(existing.path));
    QSaveFile out(existing.path);
    if (!out.open(QIODevice::WriteOnly))
        throw writeFailure(file, reason);
    // commit() flushes the write buffer but ignores a failure there (a full disk when
    // the whole file fits in the buffer) and would put a cut file in place: flush first.
    if (!keepAccess(out, existing) || out.write(data) != data.size() || !out.flush()
        || !out.commit()) {
        out.cancelWriting();
        throw writeFailure(file, reason);
    }
}

struct Edit {
    QByteArray key;
    QByteArray value;       // encoded
    qsizetype from = -1;    // the value's bytes in the file, when the key is there
    qsizetype to = -1;
};

// The text with the keys set in the first section of that name, in one pass.
QByteArray edited(const QByteArray &text, QByteArrayView section, QList<Edit> &edits)
{
    const QByteArray end = lineEnd(text);
    LineReader lines(text);
    Line line;
    Line last;
    bool lastBlank = true;
    bool found = false;
    Line lastFilled; // the section's last line that is not blank, its header at least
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
            if (parsed.kind == LineKind::Key) {
                for (Edit &edit : edits) {
                    if (edit.from < 0 && sameName(parsed.name, edit.key)) {
                        edit.from = line.begin + parsed.valueAt;
                        edit.to = line.end;
                        break;
                    }
                }
            }
            if (parsed.kind != LineKind::Blank)
                lastFilled = line;
        }
    }

    // A last line without a line break gets one before a line is added after it; after
    // a lone CR only "\r\n" keeps that CR in the line rather than in the break.
    const QByteArray breakLast = text.endsWith('\r') ? QByteArray("\r\n") : end;
    QByteArray added;
    for (const Edit &edit : edits) {
        if (edit.from < 0)
            added += edit.key + '=' + edit.value + end;
    }
    QByteArray out;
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
    QList<const Edit *> replaced;
    for (const Edit &edit : edits) {
        if (edit.from >= 0)
            replaced.append(&edit);
    }
    std::sort(replaced.begin(), replaced.end(),
              [](const Edit *a, const Edit *b) { return a->from < b->from; });
    qsizetype copied = 0;
    for (const Edit *edit : replaced) {
        out += QByteArrayView(text).sliced(copied, edit->from - copied);
        out += edit->value;
        copied = edit->to;
    }
    // Added keys go after the section's last filled line, before its trailing blanks.
    out += QByteArrayView(text).sliced(copied, lastFilled.next - copied);
    if (!added.isEmpty() && lastFilled.next == lastFilled.end)
        out += breakLast;
    out += added;
    out += QByteArrayView(text).sliced(lastFilled.next);
    return out;
}

} // namespace

QString readIniValue(const QString &file, const QString &section, const QString &key,
                     const QString &defaultValue, int maxChars)
{
    QByteArray data;
    if (!readRegularFile(file, &data))
        return truncated(defaultValue, maxChars);
    const Text text = decode(data, false);
    const QByteArray wantedSection = section.toUtf8();
    const QByteArray wantedKey = key.toUtf8();
    LineReader lines(text.utf8);
    Line line;
    bool inSection = false;
    while (lines.next(line)) {
        const ParsedLine parsed = parseLine(lines.text(line));
        if (parsed.kind == LineKind::Section) {
            // Only the first section of that name counts.
            if (inSection)
                break;
            inSection = sameName(parsed.name, wantedSection);
        } else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, wantedKey)) {
            return truncated(decodePrefix(unquote(parsed.value), maxChars), maxChars);
        }
    }
    return truncated(defaultValue, maxChars);
}

void writeIniValue(const QString &file, const QString &section, const QString &key,
                   const QString &value)
{
    writeIniValues(file, section, {{key, value}});
}

void writeIniValues(const QString &file, const QString &section,
                    const QList<std::pair<QString, QString>> &values)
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
    if (!valid) {
        throw Error(QStringLiteral("Nom de section ou de clé invalide pour le fichier de paramètres %1")
                        .arg(shownPath(file)));
    }
    if (edits.isEmpty())
        return;

    const ExistingFile existing = inspect(file);
    Text text = decode(existing.data, true);
    if (!text.intact)
        throw writeFailure(file);
    text.utf8 = edited(text.utf8, section.toUtf8(), edits);
    saveFile(file, encode(text), existing);
}
