// The settings file module on any file content: reads never fail, and a write keeps
// every other line, reads back as its rules say and never leaves a half-written file.
// A file starting with a UTF-16 byte order mark is checked through reads only, and may
// be refused when it would not survive a save (an odd byte, half a surrogate pair).
// A file that is not UTF-8 and has no byte order mark is Windows-1252: a write leaves
// it in UTF-8, every other line with the text it was read with.
//
// Input: options NUL section NUL key NUL value NUL the file's bytes. Options, in any
// order: "N" no file before the write; "P" and octal digits, the existing file's mode
// (owner read and write always added); "F" and digits, no file may grow past that many
// bytes (a full disk); "M" and digits (or "-" and digits), a limit for the short reads.
#include "FuzzInput.h"

#include "core/Error.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");
const QString FileName = QStringLiteral("zirired.ini");

QTemporaryDir *g_folder = nullptr;  // in $TMPDIR: scripts/fuzz puts it in memory
QString g_path;

// Never read from a file: fromUtf8 does not make lone surrogates.
const QString Absent(QChar(0xD800));

struct Options {
    bool absent = false;
    mode_t mode = 0600;
    long long sizeLimit = -1;
    int shortLimit = 5;
};

long long Digits(const QByteArray &text, qsizetype &at, int base, long long cap)
{
    long long value = 0;
    while (at + 1 < text.size()) {
        const char c = text.at(at + 1);
        const int digit = (c >= '0' && c <= '9') ? c - '0' : 99;
        if (digit >= base)
            break;
        value = qMin(value * base + digit, cap);
        ++at;
    }
    return value;
}

Options ParseOptions(const QByteArray &text)
{
    Options options;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text.at(i)) {
        case 'N':
            options.absent = true;
            break;
        case 'P':
            options.mode = mode_t(Digits(text, i, 8, 0777)) | 0600;
            break;
        case 'F':
            options.sizeLimit = Digits(text, i, 10, 1 << 20);
            break;
        case 'M': {
            const bool negative = i + 1 < text.size() && text.at(i + 1) == '-';
            if (negative)
                ++i;
            const int limit = int(Digits(text, i, 10, 100000));
            options.shortLimit = negative ? -limit : limit;
            break;
        }
        default:
            break;
        }
    }
    return options;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QByteArray trimBlanks(QByteArray text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Names match ignoring the case of ASCII letters only.
bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a.at(i).unicode()) != fold(b.at(i).unicode()))
            return false;
    }
    return true;
}

// Names that a reader would see as written: nothing trimmed, nothing that ends the
// name early or makes the line something else.
bool Readable(const QString &name, bool isKey)
{
    if (name.isEmpty() || isBlank(name.front()) || isBlank(name.back())
        || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
        return false;
    if (isKey)
        return !name.contains(QLatin1Char('=')) && name.front() != QLatin1Char(';')
            && name.front() != QLatin1Char('[');
    return !name.contains(QLatin1Char(']'));
}

QString Flattened(QString value)
{
    return value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Physical lines, each with its "\n" (the last one may have none).
QList<QByteArray> Lines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < data.size()) {
        const qsizetype newline = data.indexOf('\n', from);
        const qsizetype to = newline < 0 ? data.size() : newline + 1;
        lines.append(data.mid(from, to - from));
        from = to;
    }
    return lines;
}

QByteArray WithoutEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray EndOf(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return "\r\n";
    return line.endsWith('\n') ? "\n" : "";
}

// The first line ending of the file, which added lines take.
QByteArray FirstLineEnd(const QByteArray &data)
{
    const qsizetype newline = data.indexOf('\n');
    if (newline > 0 && data.at(newline - 1) == '\r')
        return "\r\n";
    return "\n";
}

bool IsUtf16(const QByteArray &data)
{
    return data.startsWith(Utf16LeBom) || data.startsWith(Utf16BeBom);
}

// UTF-16 that would not come back byte for byte once decoded and encoded again.
bool BrokenUtf16(const QByteArray &data)
{
    const auto encoding = data.startsWith(Utf16LeBom) ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    QStringDecoder decoder(encoding);
    const QString text = decoder(data);
    if (decoder.hasError() || data.size() % 2 != 0)
        return true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return QByteArray(encoder(text)) != data;
}

// No byte order mark, and bytes that are no UTF-8: the ANSI code page of Windows.
bool IsWindows1252(const QByteArray &data)
{
    if (IsUtf16(data) || data.startsWith(Bom))
        return false;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(data);  // decoded only once made a QString
    return decoder.hasError();
}

// Latin-1, but for 0x80 to 0x9F; the bytes Windows-1252 leaves undefined stay the
// control characters Latin-1 gives them.
QByteArray Windows1252AsUtf8(const QByteArray &data)
{
    static const char16_t high[32] = {
        u'€', 0x81, u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', 0x8D, u'Ž', 0x8F,
        0x90, u'‘', u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', 0x9D, u'ž', u'Ÿ',
    };
    QString text = QString::fromLatin1(data);
    for (QChar &c : text) {
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            c = QChar(high[c.unicode() - 0x80]);
    }
    return text.toUtf8();
}

// The file's text as the names in it are spelled, for reads.
QByteArray AsUtf8(const QByteArray &data)
{
    if (IsUtf16(data)) {
        QStringDecoder decoder(data.startsWith(Utf16LeBom) ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        return QString(decoder(data)).toUtf8();
    }
    if (IsWindows1252(data))
        return Windows1252AsUtf8(data);
    return data.startsWith(Bom) ? data.mid(Bom.size()) : data;
}

struct Pair {
    QString section;
    QString key;
};

// Section and key names as they appear in the file, for reads before and after.
QList<Pair> NamesIn(const QByteArray &data)
{
    QList<Pair> pairs;
    QString section;
    bool inSection = false;
    for (const QByteArray &line : Lines(data)) {
        const QByteArray trimmed = trimBlanks(WithoutEnd(line));
        if (trimmed.startsWith('[')) {
            qsizetype close = trimmed.indexOf(']');
            if (close < 0)
                close = trimmed.size();
            section = QString::fromUtf8(trimBlanks(trimmed.mid(1, close - 1)));
            inSection = true;
            pairs.append({section, QStringLiteral("Password")});
        } else if (inSection && !trimmed.startsWith(';') && trimmed.contains('=')) {
            pairs.append({section, QString::fromUtf8(trimBlanks(trimmed.left(trimmed.indexOf('='))))});
        }
        if (pairs.size() >= 24)
            break;
    }
    return pairs;
}

QString Read(const Pair &pair, int maxChars = INT_MAX)
{
    return readIniValue(g_path, pair.section, pair.key, Absent, maxChars);
}

// A short read is the full value cut at the limit, never in the middle of a pair.
void CheckShortRead(const QString &shortRead, const QString &full, int limit)
{
    const qsizetype cap = qMax(limit, 0);
    // Compared by content: startsWith tells a null string from an empty one.
    FUZZ_CHECK(full.left(shortRead.size()) == shortRead, "a limited read is the start of the value");
    if (full.size() <= cap) {
        FUZZ_CHECK(shortRead == full, "a value within the limit comes back whole");
    } else {
        FUZZ_CHECK(shortRead.size() == cap
                       || (shortRead.size() == cap - 1 && full.at(cap - 1).isHighSurrogate()),
                   "a longer value comes back cut at the limit, or one before it to keep a pair whole");
    }
}

QByteArray FileBytes(bool *exists = nullptr)
{
    QFile file(g_path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (exists)
        *exists = opened;
    return opened ? file.readAll() : QByteArray();
}

mode_t ModeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QStringList FolderEntries()
{
    return QDir(g_folder->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void SetUp(const Options &options, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(g_path);
    ::unlink(path.constData());
    if (options.absent)
        return;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        std::abort();
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n <= 0)
            std::abort();
        written += n;
    }
    ::fchmod(fd, options.mode);
    ::close(fd);
}

// Checks the new file against the old one, line by line.
void CheckLinesKept(const QByteArray &before, bool existed, const QByteArray &after,
                    const QString &section, const QString &key)
{
    FUZZ_CHECK(before.startsWith(Bom) == after.startsWith(Bom), "the byte order mark is kept, or not added");
    const QByteArray oldData = before.startsWith(Bom) ? before.mid(Bom.size()) : before;
    const QByteArray newData = after.startsWith(Bom) ? after.mid(Bom.size()) : after;
    const QList<QByteArray> oldLines = existed ? Lines(oldData) : QList<QByteArray>();
    const QList<QByteArray> newLines = Lines(newData);
    const QByteArray end = FirstLineEnd(oldData);

    qsizetype prefix = 0;
    while (prefix < oldLines.size() && prefix < newLines.size() && oldLines.at(prefix) == newLines.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix
           && oldLines.at(oldLines.size() - 1 - suffix) == newLines.at(newLines.size() - 1 - suffix))
        ++suffix;
    const QList<QByteArray> oldWindow = oldLines.mid(prefix, oldLines.size() - prefix - suffix);
    QList<QByteArray> added = newLines.mid(prefix, newLines.size() - prefix - suffix);

    FUZZ_CHECK(oldWindow.size() <= 1, "at most one line of the file is changed");
    if (oldWindow.size() == 1) {
        const QByteArray &old = oldWindow.front();
        FUZZ_CHECK(!added.isEmpty(), "no line is removed");
        const bool lastWithoutEnd = prefix == oldLines.size() - 1 && !old.endsWith('\n');
        // A last line without a line break gets one before a line is added after it
        // (a CR it ends with may stay its own and take a whole CRLF).
        if (lastWithoutEnd && (added.front() == old + end || (old.endsWith('\r') && added.front() == old + "\r\n"))) {
            added.removeFirst();
            FUZZ_CHECK(!added.isEmpty(), "a line break is added only before an added line");
        } else {
            const qsizetype equals = old.indexOf('=');
            FUZZ_CHECK(equals >= 0, "only a key line is rewritten");
            FUZZ_CHECK(sameName(QString::fromUtf8(trimBlanks(old.left(equals))), key),
                       "only the line of the key written is rewritten");
            FUZZ_CHECK(added.size() == 1, "a rewritten key line is not split");
            FUZZ_CHECK(added.front().startsWith(old.left(equals + 1)),
                       "a rewritten key line keeps the key as spelled, and its spacing");
            FUZZ_CHECK(EndOf(added.front()) == EndOf(old), "a rewritten key line keeps its line ending");
            return;
        }
    }
    // Lines added: the key line, after a blank line and the header for a new section.
    FUZZ_CHECK(added.size() <= 3, "at most a blank line, a header and the key line are added");
    if (added.isEmpty())
        return;  // the key line was rewritten with the same bytes
    const QByteArray keyLine = added.takeLast();
    FUZZ_CHECK(keyLine.startsWith(key.toUtf8() + '=') && EndOf(keyLine) == end,
               "an added key line has the caller's spelling and the file's line ending");
    if (!added.isEmpty()) {
        FUZZ_CHECK(added.takeLast() == '[' + section.toUtf8() + ']' + end,
                   "a new section has the caller's spelling and the file's line ending");
    }
    if (!added.isEmpty())
        FUZZ_CHECK(added.takeLast() == end, "a new section is set apart by one blank line");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zirired-fuzz-XXXXXX"));
    g_folder = &folder;
    if (!g_folder->isValid())
        std::abort();
    g_path = g_folder->filePath(FileName);
    // A new file must be private whatever the umask.
    ::umask(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> fields = SplitFields(data, size, 5);
    const Options options = ParseOptions(fields.at(0));
    const QString section = QString::fromUtf8(fields.at(1));
    const QString key = QString::fromUtf8(fields.at(2));
    const QString value = QString::fromUtf8(fields.at(3));
    const QByteArray &content = fields.at(4);
    const Pair target{section, key};

    SetUp(options, content);
    const mode_t modeBefore = ModeOf(g_path);

    // Reads never fail, and limited reads agree with whole ones.
    QList<Pair> pairs = NamesIn(AsUtf8(content));
    pairs.append(target);
    pairs.append({section.toUpper(), key.toLower()});
    QList<QString> readBefore;
    for (const Pair &pair : pairs) {
        const QString full = Read(pair);
        readBefore.append(full);
        if (full == Absent) {
            FUZZ_CHECK(readIniValue(g_path, pair.section, pair.key).isNull(),
                       "a missing key gives the default");
            continue;
        }
        CheckShortRead(Read(pair, options.shortLimit), full, options.shortLimit);
        CheckShortRead(readIniValue(g_path, pair.section, pair.key), full, 2047);
    }

    bool thrown = false;
    {
        // Past the limit a write fails with EFBIG, as on a full disk, once the signal
        // (which libFuzzer takes for itself) is ignored.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (options.sizeLimit >= 0) {
            struct rlimit limit = saved;
            limit.rlim_cur = rlim_t(options.sizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        try {
            writeIniValue(g_path, section, key, value);
        } catch (const Error &) {
            thrown = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }

    const bool readable = Readable(section, false) && Readable(key, true);
    bool exists = false;
    const QByteArray after = FileBytes(&exists);
    if (thrown) {
        FUZZ_CHECK(!readable || options.sizeLimit >= 0 || (!options.absent && IsUtf16(content) && BrokenUtf16(content)),
                   "a write with names that read back fails only on a full disk or damaged UTF-16");
        FUZZ_CHECK(exists == !options.absent && after == (options.absent ? QByteArray() : content),
                   "a failed write leaves the file as it was");
        FUZZ_CHECK(FolderEntries() == (options.absent ? QStringList() : QStringList{FileName}),
                   "a failed write leaves no temporary file");
        FUZZ_CHECK(options.absent || ModeOf(g_path) == modeBefore, "a failed write keeps the mode");
        return 0;
    }
    FUZZ_CHECK(readable, "a name that would not read back as such is refused");
    FUZZ_CHECK(exists, "a write leaves the file");
    FUZZ_CHECK(FolderEntries() == QStringList{FileName}, "a write leaves no temporary file");
    FUZZ_CHECK(ModeOf(g_path) == (options.absent ? mode_t(0600) : modeBefore),
               "a new file is private, an existing one keeps its mode");

    if (!options.absent && IsWindows1252(content)) {
        FUZZ_CHECK(!after.startsWith(Bom) && !IsUtf16(after) && !IsWindows1252(after),
                   "a Windows-1252 file is UTF-8, without a byte order mark, once written");
        // Its text line by line, as it was read, now in UTF-8.
        CheckLinesKept(Windows1252AsUtf8(content), true, after, section, key);
    } else if (options.absent || !IsUtf16(content)) {
        CheckLinesKept(options.absent ? QByteArray() : content, !options.absent, after, section, key);
    }

    const QString expected = Flattened(value);
    FUZZ_CHECK(Read(target) == expected, "the key reads back as written, CR and LF as spaces");
    CheckShortRead(readIniValue(g_path, section, key), expected, 2047);
    CheckShortRead(Read(target, options.shortLimit), expected, options.shortLimit);

    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const Pair &pair = pairs.at(i);
        if (sameName(pair.section, section) && sameName(pair.key, key))
            continue;
        FUZZ_CHECK(Read(pair) == readBefore.at(i), "every other key reads as before");
    }
    return 0;
}
