#pragma once
// The requests to stop the process (SIGINT and SIGTERM; on Windows Ctrl+C, Ctrl+Break
// and the console's closing) turned into a Qt signal, so that a send under way ends
// as interrupted (uncertain, once its document went) and cleans up instead of dying
// half way.
#include <QObject>

class QIODevice;
class QSocketNotifier;

// How a copy of standard input ended: at the input's end, at a request to stop, or
// in a failure.
enum class StandardInputCopy { Whole, Interrupted, Failed };

class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one watcher at a time in the process. The handlers it
    // found (normally the default ones) come back when it goes.
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;
    TerminationWatcher(const TerminationWatcher &) = delete;
    TerminationWatcher &operator=(const TerminationWatcher &) = delete;

    // The first signal received (SIGINT or SIGTERM), 0 while none came. Set by the
    // handler itself: known before the event loop delivers terminationRequested().
    int received() const;

    // The exit status of a process that stops for it: 128 + the signal.
    static int exitStatus(int signalNumber) { return 128 + signalNumber; }

    // Copies standard input to destination up to its end. Failed, errorString (when
    // given) saying why in French, when standard input cannot be read, nothing arrives
    // for idleLimitMs, or the destination cannot be written.
    StandardInputCopy copyStandardInput(QIODevice &destination, int idleLimitMs,
                                        QString *errorString) const;

signals:
    // Once, at the first request; signalNumber is SIGINT or SIGTERM.
    void terminationRequested(int signalNumber);

private slots:
    void deliver();

private:
    QSocketNotifier *m_notifier = nullptr;
    bool m_delivered = false;
};
