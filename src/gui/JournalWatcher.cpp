#include "gui/JournalWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// A commit writes the log, then its index, then may checkpoint: one reload for all.
constexpr int SettleMs = 60;

} // namespace

JournalWatcher::JournalWatcher(const QString &journalPath, QObject *parent)
    : QObject(parent), m_path(QFileInfo(journalPath).absoluteFilePath()),
      m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this))
{
    m_files = {m_path, m_path + QStringLiteral("-wal"), m_path + QStringLiteral("-journal")};
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    connect(m_settle, &QTimer::timeout, this, &JournalWatcher::settled);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &JournalWatcher::touched);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &JournalWatcher::touched);
    watch();
    m_signature = signature();
}

// What a write changes: the file, or its log. A reader's own connection makes an
// empty log when it opens and removes it when it closes: that is no change, else
// a window that reads on every change would read for ever.
QString JournalWatcher::signature() const
{
    QStringList parts;
    for (const QString &file : m_files) {
        const QFileInfo info(file);
        if (info.isFile() && info.size() > 0)
            parts.append(QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
        else
            parts.append(QString());
    }
    return parts.join(QLatin1Char('|'));
}

void JournalWatcher::settled()
{
    const QString now = signature();
    if (now == m_signature)
        return;
    m_signature = now;
    emit changed();
}

void JournalWatcher::touched()
{
    // A file removed or replaced is no longer watched: its new one is, from now on.
    watch();
    m_settle->start();
}

void JournalWatcher::watch()
{
    // The folder, for the files that come; where it does not exist yet, the nearest
    // folder above it that does, until it comes.
    QString folder = QFileInfo(m_path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            break;
        folder = above;
    }
    // The files are watched anew each time: one replaced (a checkpoint, a file moved
    // aside) is another inode, which the old watch no longer sees.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    const QStringList folders = m_watcher->directories();
    if (!folders.isEmpty() && folders != QStringList{folder})
        m_watcher->removePaths(folders);
    if (!m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    QStringList existing;
    for (const QString &file : m_files) {
        if (QFileInfo(file).isFile())
            existing.append(file);
    }
    if (!existing.isEmpty())
        m_watcher->addPaths(existing);
}
