// The watcher of the requests to stop the process, and its reading of standard input.
#include "platform/Termination.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>

namespace {

// While it lives, standard input is the reading end of a pipe this test writes to.
class StandardInputPipe {
public:
    StandardInputPipe()
    {
        int ends[2];
        m_ok = ::pipe(ends) == 0;
        if (!m_ok)
            return;
        m_saved = ::dup(STDIN_FILENO);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        m_writer = ends[1];
    }
    ~StandardInputPipe()
    {
        closeWriter();
        if (m_saved >= 0) {
            ::dup2(m_saved, STDIN_FILENO);
            ::close(m_saved);
        }
    }
    bool isOpen() const { return m_ok; }
    bool write(const QByteArray &bytes) { return ::write(m_writer, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    void closeWriter()
    {
        if (m_writer >= 0)
            ::close(m_writer);
        m_writer = -1;
    }

private:
    bool m_ok = false;
    int m_saved = -1;
    int m_writer = -1;
};

// The handler in place: the test framework's own, or the default one.
void (*currentHandler(int signalNumber))(int)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace
#endif

class TestTermination : public QObject {
    Q_OBJECT
private slots:
#ifdef Q_OS_UNIX
    void signalIsDeliveredOnce_data();
    void signalIsDeliveredOnce();
    void copiesStandardInputWhole();
    void signalEndsABlockedRead();
    void idleInputEndsTheRead();
#endif
};

#ifdef Q_OS_UNIX
void TestTermination::signalIsDeliveredOnce_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitStatus");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestTermination::signalIsDeliveredOnce()
{
    QFETCH(int, signalNumber);
    QFETCH(int, exitStatus);
    const auto previousInt = currentHandler(SIGINT);
    const auto previousTerm = currentHandler(SIGTERM);
    {
        TerminationWatcher watcher;
        QVERIFY(currentHandler(signalNumber) != previousInt && currentHandler(signalNumber) != previousTerm);
        QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
        QCOMPARE(watcher.received(), 0);
        QCOMPARE(::raise(signalNumber), 0);
        // Known at once, before the event loop has run.
        QCOMPARE(watcher.received(), signalNumber);
        QVERIFY(requested.wait(5000));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), signalNumber);
        // A second request changes nothing: the first one is under way.
        ::raise(signalNumber == SIGINT ? SIGTERM : SIGINT);
        QVERIFY(!requested.wait(200));
        QCOMPARE(watcher.received(), signalNumber);
        QCOMPARE(TerminationWatcher::exitStatus(watcher.received()), exitStatus);
    }
    // Whatever was there before comes back.
    QVERIFY(currentHandler(SIGINT) == previousInt);
    QVERIFY(currentHandler(SIGTERM) == previousTerm);
}

void TestTermination::copiesStandardInputWhole()
{
    StandardInputPipe input;
    QVERIFY(input.isOpen());
    QByteArray sent(200 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + 3);
    // More than a pipe holds: written from a thread while the copy reads.
    std::thread writer([&] {
        input.write(sent);
        input.closeWriter();
    });
    TerminationWatcher watcher;
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    QString error;
    const StandardInputCopy copied = watcher.copyStandardInput(copy, 20000, &error);
    writer.join();
    if (copied == StandardInputCopy::Failed)
        QFAIL(qPrintable(error));
    QVERIFY(copied == StandardInputCopy::Whole);
    QCOMPARE(copy.data(), sent);
}

void TestTermination::signalEndsABlockedRead()
{
    StandardInputPipe input;
    QVERIFY(input.isOpen());
    QVERIFY(input.write("the start of a document"));
    TerminationWatcher watcher;
    // From another thread, whenever it runs: before the read or during it, the read ends.
    std::thread stopper([] { ::kill(::getpid(), SIGTERM); });
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    QString error;
    const StandardInputCopy copied = watcher.copyStandardInput(copy, 20000, &error);
    stopper.join();
    if (copied == StandardInputCopy::Failed)
        QFAIL(qPrintable(error));
    QVERIFY(copied == StandardInputCopy::Interrupted);
    QCOMPARE(watcher.received(), int(SIGTERM));
}

void TestTermination::idleInputEndsTheRead()
{
    StandardInputPipe input;
    QVERIFY(input.isOpen());
    TerminationWatcher watcher;
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY(watcher.copyStandardInput(copy, 300, &error) == StandardInputCopy::Failed);
    QVERIFY2(error.contains(QStringLiteral("Rien n'est arrivé sur l'entrée standard")), qPrintable(error));
    QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}
#endif

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
