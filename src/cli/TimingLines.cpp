#include "cli/TimingLines.h"

#include "cli/StatusPrinter.h"

#include <QFile>

#include <cstring>

namespace {

QByteArray readAll(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 sinceProcessStartMs()
{
#ifdef Q_OS_LINUX
    const QByteArray stat = readAll("/proc/self/stat");
    // The command name, in parentheses, may hold spaces: count fields after it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    constexpr int StartTimeField = 22 - 3;  // field 3 (state) comes first
    bool startOk = false;
    bool uptimeOk = false;
    const qint64 startTicks = fields.value(StartTimeField).toLongLong(&startOk);
    const double uptimeSeconds = readAll("/proc/uptime").split(' ').value(0).toDouble(&uptimeOk);
    if (!startOk || !uptimeOk)
        return 0;
    const qint64 startMs = startTicks * 1000 / ProcessClock::clockTicksPerSecond();
    return qMax<qint64>(0, qint64(uptimeSeconds * 1000) - startMs);
#else
    return 0;
#endif
}

} // namespace

ProcessClock::ProcessClock() : m_offsetMs(sinceProcessStartMs())
{
    m_timer.start();
}

qint64 ProcessClock::clockTicksPerSecond()
{
    // The kernel tells every process in its auxiliary vector, pairs of native words
    // read here from /proc rather than through a system header: AT_CLKTCK is 17.
    constexpr quintptr ClockTicksEntry = 17;
    const QByteArray vector = readAll("/proc/self/auxv");
    for (qsizetype at = 0; at + qsizetype(2 * sizeof(quintptr)) <= vector.size(); at += 2 * sizeof(quintptr)) {
        quintptr entry[2];
        std::memcpy(entry, vector.constData() + at, sizeof entry);
        if (entry[0] == ClockTicksEntry && entry[1] > 0)
            return qint64(entry[1]);
    }
    return 100;
}

TimingLines::TimingLines(const ProcessClock &clock, bool enabled, std::FILE *stream)
    : m_clock(clock), m_enabled(enabled), m_stream(stream)
{
}

void TimingLines::mark(const QString &event) const
{
    if (m_enabled)
        writeLine(m_stream, QStringLiteral("zirired-timing: %1 %2").arg(QString::number(m_clock.elapsedMs()), event));
}
