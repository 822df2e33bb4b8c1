#pragma once
// Reads a desktop entry back as the Desktop Entry format says, strictly: string
// escapes first, then the Exec quoting, then the field codes. Whatever breaks the
// format's rules gives nothing.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The escapes of a string value; nothing when the value uses one the format lacks.
inline std::optional<QString> UnescapeStringValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value.at(i).unicode()) {
        case u's': out += QLatin1Char(' '); break;
        case u'n': out += QLatin1Char('\n'); break;
        case u't': out += QLatin1Char('\t'); break;
        case u'r': out += QLatin1Char('\r'); break;
        case u'\\': out += QLatin1Char('\\'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

struct ExecArgument {
    QString text;
    bool fieldCode = false;  // the whole argument is one field code, such as %f
    bool operator==(const ExecArgument &other) const
    {
        return text == other.text && fieldCode == other.fieldCode;
    }
};

// An Exec value (already unescaped) as arguments; nothing when it breaks the rules:
// a reserved character outside quotes, an escape inside quotes of anything but
// " ` $ \, an unterminated quote, a % that is neither %% nor a field code.
inline std::optional<QList<ExecArgument>> SplitExec(const QString &exec)
{
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    static const QString escapable = QStringLiteral("\"`$\\");
    static const QString fieldCodes = QStringLiteral("fFuUdDnNickvm");
    QList<QString> raw;
    QString current;
    bool inArg = false;
    bool inQuote = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuote) {
            if (c == QLatin1Char('\\')) {
                if (i + 1 == exec.size() || !escapable.contains(exec.at(i + 1)))
                    return std::nullopt;
                current += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuote = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArg)
                raw.append(current);
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            inQuote = inArg = true;
        } else if (reserved.contains(c)) {
            return std::nullopt;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inQuote)
        return std::nullopt;
    if (inArg)
        raw.append(current);

    QList<ExecArgument> args;
    for (const QString &text : raw) {
        ExecArgument arg;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('%')) {
                arg.text += text.at(i);
                continue;
            }
            if (i + 1 == text.size())
                return std::nullopt;
            const QChar code = text.at(++i);
            if (code == QLatin1Char('%')) {
                arg.text += code;
            } else if (fieldCodes.contains(code) && text.size() == 2) {
                arg.text = text;
                arg.fieldCode = true;
            } else {
                return std::nullopt;
            }
        }
        args.append(arg);
    }
    return args;
}

inline bool IsDesktopEntryBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The entry's keys and raw values; nothing when a line is neither the group header
// nor a key, or a key comes twice. Blanks around "=" and at the ends are dropped.
inline std::optional<QMap<QString, QString>> ReadDesktopEntry(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (!text.endsWith(QLatin1Char('\n')))
        return std::nullopt;
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    if (lines.isEmpty() || lines.takeFirst() != QLatin1String("[Desktop Entry]"))
        return std::nullopt;
    QMap<QString, QString> entry;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return std::nullopt;
        QString key = line.left(equals);
        while (!key.isEmpty() && key.back() == QLatin1Char(' '))
            key.chop(1);
        for (const QChar c : key) {
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-'))
                return std::nullopt;
        }
        QString value = line.mid(equals + 1);
        while (!value.isEmpty() && IsDesktopEntryBlank(value.front()))
            value.remove(0, 1);
        while (!value.isEmpty() && IsDesktopEntryBlank(value.back()))
            value.chop(1);
        if (key.isEmpty() || entry.contains(key))
            return std::nullopt;
        entry.insert(key, value);
    }
    return entry;
}
