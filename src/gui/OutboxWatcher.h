#pragma once
// The outbox the print queue drops documents in, watched as they come, and which
// of its documents the window offers in its document field: the oldest waiting.
#include <QObject>
#include <QString>

class QFileSystemWatcher;

class OutboxWatcher : public QObject {
    Q_OBJECT
public:
    // Makes the folder, the user's alone, and watches it.
    explicit OutboxWatcher(const QString &folder, QObject *parent = nullptr);

    // The oldest waiting document, from then on the offered one; empty when none
    // waits, or when the one offered last still waits and is the shownDocument.
    QString nextDocument(const QString &shownDocument);
    // Removes the offered document from the outbox when sentDocument is that one.
    void removeSent(const QString &sentDocument);

signals:
    // A document came to the folder, or left it.
    void changed();

private:
    QString m_folder;
    QString m_offered;
    QFileSystemWatcher *m_watcher = nullptr;
};
