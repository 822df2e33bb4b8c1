/*
 * Watches the outbox folder and remembers which waiting file is offered: nextDocument takes the
 * first entry of waitingDocuments' list and stores it in m_offered, and removeSent deletes that
 * file once it was sent, clearing the offer.
 */
#include "gui/OutboxWatcher.h"

#include "core/Outbox.h"
#include "core/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>

OutboxWatcher::OutboxWatcher(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder)
{
    makePrivateFolder(m_folder);  // without it nothing is watched, and nothing comes
    m_watcher = new QFileSystemWatcher(this);
    if (QFileInfo(m_folder).isDir())
        m_watcher->addPath(m_folder);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &OutboxWatcher::changed);
}

QString OutboxWatcher::nextDocument(const QString &shownDocument)
{
    const QStringList waiting = waitingDocuments(m_folder);
    const QString shown = QFileInfo(shownDocument).absoluteFilePath();
    // Returns empty when the offered file still waits and the field already shows it; otherwise
    // the first waiting file is offered again, even if it is the same one.
    if (waiting.isEmpty() || (!m_offered.isEmpty() && waiting.contains(m_offered) && shown == m_offered))
        return {};
    m_offered = waiting.first();
    return m_offered;
}

void OutboxWatcher::removeSent(const QString &sentDocument)
{
    if (m_offered.isEmpty() || QFileInfo(sentDocument).absoluteFilePath() != m_offered)
        return;
    QFile::remove(m_offered);
    m_offered.clear();
}
