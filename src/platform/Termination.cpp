/*
 * Turns SIGINT and SIGTERM, or Windows console control events, into one terminationRequested()
 * emission, and copies standard input while watching for them. A handler records the first signal
 * in a file-scope variable that received() and copyStandardInput() read directly. On POSIX the
 * handler also writes a byte to a non-blocking pipe whose read end a QSocketNotifier watches; on
 * Windows it queues a call to deliver(). deliver() then emits once on the watcher's thread. The
 * state is file-scope, so only one watcher can exist at a time, and each construction resets it.
 */
#include "platform/Termination.h"

#include <QIODevice>

#include <csignal>

#ifdef Q_OS_WIN
#include <QMetaObject>
#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

constexpr int BufferSize = 64 * 1024;

// Returns Failed so a caller can set the message and end in one statement; a null errorString only
// drops the message.
StandardInputCopy failWith(QString *errorString, const QString &message)
{
    if (errorString)
        *errorString = message;
    return StandardInputCopy::Failed;
}

bool writeAll(QIODevice &destination, const char *data, qint64 size, QString *errorString)
{
    // QIODevice::write returns the count written or -1, so a short write counts as a failure and
    // ends the copy.
    if (destination.write(data, size) == size)
        return true;
    failWith(errorString, QStringLiteral("Impossible d'écrire la copie du document : %1")
                              .arg(destination.errorString()));
    return false;
}

} // namespace

#ifdef Q_OS_WIN

namespace {

std::atomic<int> s_received{0};
TerminationWatcher *s_watcher = nullptr;

// Runs on a thread the system creates. compare_exchange keeps the first event, so a later
// Ctrl+Break cannot overwrite an earlier Ctrl+C. Ctrl+C maps to SIGINT and every other event type
// to SIGTERM; returning TRUE marks the event handled.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    int expected = 0;
    s_received.compare_exchange_strong(expected, type == CTRL_C_EVENT ? SIGINT : SIGTERM);
    // Called on a thread of its own: the watcher hears of it in its event loop.
    if (s_watcher)
        QMetaObject::invokeMethod(s_watcher, "deliver", Qt::QueuedConnection);
    return TRUE;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent)
{
    // Reset so a new watcher does not report a signal an earlier one saw.
    s_received = 0;
    s_watcher = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminationWatcher::~TerminationWatcher()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    s_watcher = nullptr;
}

int TerminationWatcher::received() const
{
    return s_received;
}

StandardInputCopy TerminationWatcher::copyStandardInput(QIODevice &destination, int idleLimitMs,
                                                        QString *errorString) const
{
    // A console or pipe read cannot be bounded here: only a request to stop ends it early.
    Q_UNUSED(idleLimitMs);
    // Binary mode keeps the C runtime from translating line endings or stopping at Ctrl+Z inside
    // the document.
    _setmode(_fileno(stdin), _O_BINARY);
    static char buffer[BufferSize];
    for (;;) {
        if (s_received)
            return StandardInputCopy::Interrupted;
        const int n = _read(_fileno(stdin), buffer, BufferSize);
        if (n < 0)
            return failWith(errorString, QStringLiteral("Impossible de lire l'entrée standard."));
        // Zero bytes after a request was recorded counts as an interruption rather than the
        // input's end.
        if (n == 0)
            return s_received == 0 ? StandardInputCopy::Whole : StandardInputCopy::Interrupted;
        if (!writeAll(destination, buffer, n, errorString))
            return StandardInputCopy::Failed;
    }
}

#else

namespace {

volatile std::sig_atomic_t s_received = 0;
// The handler writes a byte here for the notifier; both ends non-blocking.
int s_pipe[2] = {-1, -1};
struct sigaction s_previousInt {};
struct sigaction s_previousTerm {};

// Does only async-signal-safe work: it keeps the first signal and writes one byte. It then
// restores errno, so the code it interrupted does not see the write's errno.
void onTermination(int signalNumber)
{
    const int savedErrno = errno;
    if (s_received == 0)
        s_received = signalNumber;
    const char byte = 1;
    // On a full pipe the non-blocking write fails instead of blocking inside the handler; a byte
    // already waiting is enough to wake the notifier or poll.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

bool makePipe()
{
    // With both ends non-blocking, the handler never blocks and deliver() can drain until the pipe
    // is empty. FD_CLOEXEC keeps the pipe out of programs started with exec.
    if (::pipe(s_pipe) != 0)
        return false;
    for (const int fd : s_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent)
{
    s_received = 0;
    // Without its pipe the watcher hears nothing, and the signals keep their usual
    // effect: a send is never refused for that.
    if (!makePipe())
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::deliver);
    struct sigaction action {};
    action.sa_handler = onTermination;
    // Both signals are blocked while the handler runs, so a SIGTERM arriving during a SIGINT's
    // handler waits instead of nesting.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // No SA_RESTART: a blocking call ends with EINTR and looks at the flag.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, &s_previousInt);
    ::sigaction(SIGTERM, &action, &s_previousTerm);
}

TerminationWatcher::~TerminationWatcher()
{
    // m_notifier is set only when the handlers were installed, so the previous handlers are put
    // back only then.
    if (m_notifier) {
        ::sigaction(SIGINT, &s_previousInt, nullptr);
        ::sigaction(SIGTERM, &s_previousTerm, nullptr);
    }
    delete m_notifier;
    for (int &fd : s_pipe) {
        if (fd >= 0)
            ::close(fd);
        // Reset to -1 so a later watcher, and copyStandardInput's test of s_pipe[0], see no pipe.
        fd = -1;
    }
}

int TerminationWatcher::received() const
{
    return s_received;
}

StandardInputCopy TerminationWatcher::copyStandardInput(QIODevice &destination, int idleLimitMs,
                                                        QString *errorString) const
{
    char buffer[BufferSize];
    for (;;) {
        if (s_received)
            return StandardInputCopy::Interrupted;
        // The pipe wakes the wait at once when a signal comes between the check and it.
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {s_pipe[0], POLLIN, 0}};
        // Watches the pipe too only when it exists. With idleLimitMs 30000, poll returns 0 after
        // 30 s with nothing to read; a negative value waits without limit.
        const int ready = ::poll(watched, s_pipe[0] >= 0 ? 2 : 1, idleLimitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            return failWith(errorString, QStringLiteral("Impossible de lire l'entrée standard : %1")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        // The message gives the limit in seconds, so 30000 shows as 30.
        if (ready == 0) {
            return failWith(errorString,
                            QStringLiteral("Rien n'est arrivé sur l'entrée standard pendant %1 s : "
                                           "la lecture du document est abandonnée.")
                                .arg(QString::number(idleLimitMs / 1000.0)));
        }
        // poll may have woken for the pipe alone, so the flag is checked again before reading.
        if (s_received)
            return StandardInputCopy::Interrupted;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // EAGAIN from a non-blocking standard input goes back to poll instead of failing.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            return failWith(errorString, QStringLiteral("Impossible de lire l'entrée standard : %1")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (n == 0)
            return StandardInputCopy::Whole;
        if (!writeAll(destination, buffer, n, errorString))
            return StandardInputCopy::Failed;
    }
}

#endif

// On POSIX the pipe is emptied first, so the notifier does not fire again for bytes already seen.
// m_delivered limits the emission to one, even when several signals or queued calls arrive.
void TerminationWatcher::deliver()
{
#ifndef Q_OS_WIN
    char drained[64];
    while (::read(s_pipe[0], drained, sizeof drained) > 0) {
    }
#endif
    const int signalNumber = received();
    if (m_delivered || signalNumber == 0)
        return;
    m_delivered = true;
    emit terminationRequested(signalNumber);
}
