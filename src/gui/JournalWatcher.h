#pragma once
// Tells when the journal may have changed: a run written by this window, the command
// line or the print queue, each in a process of its own. SQLite in WAL mode writes
// its log beside the file, in rollback mode a journal file; the file itself may not
// exist yet. Watched by the system's notifications, never by polling.
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

class JournalWatcher : public QObject {
    Q_OBJECT
public:
    // Watching never makes the file nor its folder.
    explicit JournalWatcher(const QString &journalPath, QObject *parent = nullptr);

signals:
    // Once for a burst of writes: a commit touches several files.
    void changed();

private:
    void watch();
    void touched();
    void settled();
    QString signature() const;

    QString m_path;
    QStringList m_files;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QString m_signature;
};
