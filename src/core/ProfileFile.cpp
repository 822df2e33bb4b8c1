#include "core/ProfileFile.h"

#include "core/Error.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

// The file's text in UTF-8, whatever it is stored in, and how to store it back.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

struct Text {
    Encoding encoding = Encoding::Utf8;
    QByteArray utf8; // without its byte order mark
    bool intact = true; // false: stored back, the file's bytes would not be the same
};

QStringConverter::Encoding utf16Of(Encoding encoding)
{
    return encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

QByteArray encode(const Text &text)
{
    switch (text.encoding) {
    case Encoding::Utf8:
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
// saves "Unicode". Without a byte order mark, a file is taken as UTF-8.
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
    } else {
        text.utf8 = data;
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

// Windows compares profile names without regard to case, but only for ASCII letters.
// On UTF-8 bytes this is the same as on characters: other bytes are compared as they are.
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
    bool exists = false;
    QByteArray data;
#ifdef Q_OS_UNIX
    struct stat info {};
#else
    QFileDevice::Permissions permissions;
#endif
};

ExistingFile inspect(const QString &file)
{
    const QFileInfo info(file);
    // A link in place of the settings file is neither written through nor replaced.
    // Through it, the password would land in whatever file it names, with that file's
    // mode, or in a new file wherever a link to nothing points; replaced, a link the
    // user made on purpose would silently turn into a copy. Both files stay as they
    // are: the save stops with the error, and the user decides.
    if (info.isSymLink())
        throw writeFailure(file, QStringLiteral(" : c'est un lien vers un autre fichier"));
    ExistingFile existing;
    if (!info.exists())
        return existing;
    existing.exists = true;
    // Rewriting what we could not read whole would lose its content.
    QFile in(file);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly))
        throw readFailure(file);
    existing.data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw readFailure(file);
#ifdef Q_OS_UNIX
    if (::fstat(in.handle(), &existing.info) != 0)
        throw readFailure(file);
#else
    existing.permissions = in.permissions();
#endif
    return existing;
}

// The new file takes the old one's place, so it takes its mode and, where this user
// may, its owner and group: root saving a user's file leaves it theirs. Where the
// group cannot be kept, group and others lose their rights rather than pass them to
// another group. A new file is private to its owner: it holds a password.
bool keepAccess(QSaveFile &out, const ExistingFile &existing)
{
#ifdef Q_OS_UNIX
    const int fd = out.handle();
    mode_t mode = 0600;
    if (existing.exists) {
        mode = existing.info.st_mode & 0777;
        if (::fchown(fd, existing.info.st_uid, existing.info.st_gid) != 0
            && ::fchown(fd, uid_t(-1), existing.info.st_gid) != 0)
            mode &= 0700;
    }
    return ::fchmod(fd, mode) == 0;
#else
    return out.setPermissions(existing.exists ? existing.permissions
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

void saveFile(const QString &file, const QByteArray &data, const ExistingFile &existing)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw writeFailure(file);
    // commit() flushes the write buffer but ignores a failure there (a full disk when
    // the whole file fits in the buffer) and would put a cut file in place: flush first.
    if (!keepAccess(out, existing) || out.write(data) != data.size() || !out.flush()
        || !out.commit()) {
        out.cancelWriting();
        throw writeFailure(file);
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

QString readProfileString(const QString &file, const QString &section, const QString &key,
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

void writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value)
{
    writeProfileStrings(file, section, {{key, value}});
}

void writeProfileStrings(const QString &file, const QString &section,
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
