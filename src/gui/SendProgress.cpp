/*
 * Keeps one log line counting an upload. start records the size and restarts both the clock and
 * the one-second timer. Each tick formats the size and the rounded seconds: the first tick adds
 * the line, later ticks rewrite that same row. stop halts the timer and forgets the row, so the
 * next start adds a new line.
 */
#include "gui/SendProgress.h"

#include "gui/StatusLog.h"

#include <QLocale>

SendProgress::SendProgress(StatusLog *log, QObject *parent) : QObject(parent), m_log(log)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &SendProgress::update);
}

void SendProgress::start(qint64 documentSize)
{
    m_size = documentSize;
    m_row = -1;
    m_clock.start();
    m_timer.start();
}

void SendProgress::stop()
{
    m_timer.stop();
    m_row = -1;
}

void SendProgress::update()
{
    // Rounded: a tick a few milliseconds early still reads as the second it is.
    const QString shown = text(m_size, (m_clock.elapsed() + 500) / 1000);
    // On the first tick the line is appended and its row remembered; that row keeps pointing at it
    // because the log never drops a row.
    if (m_row < 0) {
        m_log->addLine(StatusLine::command(shown));
        m_row = m_log->count() - 1;
        return;
    }
    QListWidgetItem *line = m_log->item(m_row);
    line->setText(shown);
    line->setToolTip(shown);
    line->setData(Qt::AccessibleTextRole, shown);
}

QString SendProgress::text(qint64 documentSize, qint64 seconds)
{
    // 45 seconds reads « 45 s », 62 reads « 1 min 02 s » and 75 reads « 1 min 15 s ».
    const QString elapsed = seconds < 60 ? QStringLiteral("%1 s").arg(seconds)
                                         : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10,
                                                                                                QLatin1Char('0'));
    return QStringLiteral("Envoi du document (%1)… %2").arg(sizeText(documentSize), elapsed);
}

QString SendProgress::sizeText(qint64 bytes)
{
    const QLocale french(QLocale::French);
    // 999 499 bytes show as « 999 ko »; 999 500 would round to « 1 000 ko », so from there on Mo
    // is used: 0,9995 shows as « 1,0 Mo ».
    const bool mega = bytes >= 999500;  // never « 1 000 ko »
    // The switch is at 9.95, not 10, because anything from 9.95 up would round to « 10,0 »; 9.96
    // shows as « 10 ».
    const double value = double(bytes) / (mega ? 1000.0 * 1000.0 : 1000.0);
    // One decimal below ten, where it tells something.
    return QStringLiteral("%1 %2").arg(french.toString(value, 'f', value < 9.95 ? 1 : 0),
                                       mega ? QStringLiteral("Mo") : QStringLiteral("ko"));
}
