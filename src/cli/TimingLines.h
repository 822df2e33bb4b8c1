#pragma once
// What `--timings` writes: "zirired-timing: <ms> <event>" lines on standard error,
// the milliseconds counted from the start of the process, for the benchmark and the
// tests to time each stage of a send.
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// Milliseconds since the process started. On Linux the start is the kernel's start
// time of the process (/proc/self/stat, in clock ticks since boot, against
// /proc/uptime), so the dynamic loading before main() is counted, within 10-20 ms;
// elsewhere, or when it cannot be read, the clock starts when made.
class ProcessClock {
public:
    ProcessClock();
    qint64 elapsedMs() const { return m_offsetMs + m_timer.elapsed(); }

    // The ticks per second /proc counts in: the kernel's word, else Linux's usual 100.
    static qint64 clockTicksPerSecond();

private:
    qint64 m_offsetMs;
    QElapsedTimer m_timer;
};

class TimingLines {
public:
    // Writes nothing unless enabled.
    TimingLines(const ProcessClock &clock, bool enabled, std::FILE *stream = stderr);

    void mark(const QString &event) const;

private:
    const ProcessClock &m_clock;
    bool m_enabled;
    std::FILE *m_stream;
};
