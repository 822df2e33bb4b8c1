#pragma once
// The log's line for a document on its way to the site: from the moment the form
// left, the document's size and the seconds gone, one line replaced in place each
// second (« Envoi du document (2,1 Mo)… 12 s »). It first shows after a second, so
// that a quick upload adds nothing, and it stays as it last read once the run ends
// or another line follows: the log keeps how long the upload took. It is the
// window's own line, not one of the run's (MainWindow::statusPosted).
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class StatusLog;

class SendProgress : public QObject {
    Q_OBJECT
public:
    explicit SendProgress(StatusLog *log, QObject *parent = nullptr);

    // The form left with a document of this size.
    void start(qint64 documentSize);
    // The line, if shown, stays as it reads.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    static QString text(qint64 documentSize, qint64 seconds);
    // In French: « 340 ko », « 2,1 Mo » (powers of 1000, as ko and Mo mean).
    static QString sizeText(qint64 bytes);

private:
    void update();

    StatusLog *m_log;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_size = 0;
    int m_row = -1;  // the line's row, once shown; the log never drops a row
};
