// The desktop entry on any program path: a launcher that reads the file as the
// Desktop Entry format says (string escapes first, then the Exec quoting, then the
// field codes) gets the very path back as the program's one argument before %f.
// What the format cannot hold (control characters but the tab, which has an escape)
// is refused, and nothing is written.
//
// Input: program path NUL working folder NUL shortcut name NUL options. An empty
// working folder writes no Path key; an empty name stands for the program's own one.
// Options: "F" and digits, no file may grow past that many bytes (a full disk).
#include "../support/DesktopEntryReader.h"
#include "FuzzInput.h"

#include "platform/SendTo.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cctype>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

QTemporaryDir *g_base = nullptr;  // in $TMPDIR: scripts/fuzz puts it in memory
QString g_folder;

bool unrepresentable(const QString &text)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QStringList FolderEntries()
{
    return QDir(g_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void RemoveEntries()
{
    for (const QString &name : FolderEntries())
        QFile::remove(g_folder + QLatin1Char('/') + name);
}

// The escapes alone, and the quoting alone, on any text.
void CheckPieces(const QString &text)
{
    const QString escaped = desktopEscapeStringValue(text);
    FUZZ_CHECK(UnescapeStringValue(escaped) == text, "a string value unescapes to what was escaped");
    FUZZ_CHECK(!escaped.contains(QLatin1Char('\t')), "no tab is left for a reader to take as a blank");
    FUZZ_CHECK(escaped.isEmpty() || (!IsDesktopEntryBlank(escaped.front()) && !IsDesktopEntryBlank(escaped.back())),
               "no blank at either end for a reader to drop");

    const std::optional<QList<ExecArgument>> args = SplitExec(desktopExecQuote(text));
    FUZZ_CHECK(args.has_value(), "a quoted argument follows the Exec rules");
    FUZZ_CHECK(*args == QList<ExecArgument>{ExecArgument{text}}, "a quoted argument unquotes to one argument, itself");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir base(QDir::tempPath() + QStringLiteral("/zirired-fuzz-XXXXXX"));
    g_base = &base;
    if (!g_base->isValid())
        std::abort();
    g_folder = g_base->filePath(QStringLiteral("applications"));
    // No update-desktop-database to find: a process for each input would be slow.
    qputenv("PATH", QFile::encodeName(g_base->path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> fields = SplitFields(data, size, 4);
    const QString program = QString::fromUtf8(fields.at(0));
    const QString workingDir = QString::fromUtf8(fields.at(1));
    const QString name = fields.at(2).isEmpty() ? QStringLiteral("Fax Nubo") : QString::fromUtf8(fields.at(2));
    long long sizeLimit = -1;
    if (fields.at(3).startsWith('F')) {
        sizeLimit = 0;
        for (qsizetype i = 1; i < fields.at(3).size() && i < 7 && std::isdigit(uchar(fields.at(3).at(i))); ++i)
            sizeLimit = sizeLimit * 10 + (fields.at(3).at(i) - '0');
    }

    CheckPieces(program);

    RemoveEntries();
    QString error;
    const bool emptyNameRefused = !writeSendToEntry(g_folder, QString(), program, workingDir, &error);
    FUZZ_CHECK(emptyNameRefused && FolderEntries().isEmpty(), "an empty name is refused");
    FUZZ_CHECK(!error.isEmpty(), "a refusal says why");

    const bool refused = name.contains(QLatin1Char('/')) || unrepresentable(name) || unrepresentable(program)
        || unrepresentable(workingDir);
    bool failed = false;
    {
        // Past the limit a write fails with EFBIG, as on a full disk, once the signal
        // (which libFuzzer takes for itself) is ignored.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (sizeLimit >= 0) {
            struct rlimit limit = saved;
            limit.rlim_cur = rlim_t(sizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        error.clear();
        failed = !writeSendToEntry(g_folder, name, program, workingDir, &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    // Not QDir::filePath, which takes a name starting with ':' for a Qt resource.
    const QString path = g_folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
    FUZZ_CHECK(failed != error.isEmpty(), "a failure says why, a success says nothing");
    if (refused) {
        FUZZ_CHECK(failed, "what the format cannot hold is refused");
        FUZZ_CHECK(FolderEntries().isEmpty(), "a refused entry writes nothing");
        return 0;
    }
    if (failed) {
        // Only a full disk, or a name the file system will not take, may fail here.
        const QByteArray fileName = QFile::encodeName(name + QStringLiteral(".desktop"));
        FUZZ_CHECK(sizeLimit >= 0 || fileName.contains('\0') || fileName.size() > 255,
                   "an entry the format can hold is written");
        FUZZ_CHECK(FolderEntries().isEmpty(), "a failed write leaves nothing behind");
        return 0;
    }
    FUZZ_CHECK(FolderEntries() == QStringList{name + QStringLiteral(".desktop")},
               "one file is written, no temporary one left");

    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "the entry can be read");
    const QByteArray bytes = file.readAll();
    for (const char c : bytes)
        FUZZ_CHECK((uchar(c) >= 0x20 && c != 0x7f) || c == '\n', "no control character but the line breaks");
    const std::optional<QMap<QString, QString>> entry = ReadDesktopEntry(bytes);
    FUZZ_CHECK(entry.has_value(), "every line of the entry is the group or one key");

    QStringList keys{"Categories", "Comment", "Exec", "MimeType", "Name", "NoDisplay", "Terminal", "Type"};
    if (!workingDir.isEmpty())
        keys.append(QStringLiteral("Path"));
    keys.sort();
    FUZZ_CHECK(entry->keys() == keys, "the entry has its own keys, no other");

    FUZZ_CHECK(UnescapeStringValue(entry->value(QStringLiteral("Name"))) == name, "the name reads back");
    if (!workingDir.isEmpty())
        FUZZ_CHECK(UnescapeStringValue(entry->value(QStringLiteral("Path"))) == workingDir, "the working folder reads back");

    const std::optional<QString> exec = UnescapeStringValue(entry->value(QStringLiteral("Exec")));
    FUZZ_CHECK(exec.has_value(), "the Exec value has only the format's escapes");
    const std::optional<QList<ExecArgument>> args = SplitExec(*exec);
    FUZZ_CHECK(args.has_value(), "the Exec value follows the quoting rules");
    FUZZ_CHECK(*args == (QList<ExecArgument>{ExecArgument{program}, ExecArgument{QStringLiteral("%f"), true}}),
               "Exec runs the program path, as it is, with the document");
    return 0;
}
