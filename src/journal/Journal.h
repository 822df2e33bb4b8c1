#pragma once
// The journal of sends: one row per run of the fax procedure, from the window or
// the command line, in an SQLite file shared by every process of the user. A row is
// written when the run starts, as interrupted, and completed when it ends, so that
// a run cut short by a crash or a kill is found as interrupted.
//
// The journal never stands in the way of a fax: nothing here throws; a write that
// fails returns false and errorString() says why, in French.
#include "core/FaxResult.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct JournalEntry {
    enum class Origin { Window, CommandLine };

    qint64 id = 0;
    QDateTime startedAt;  // UTC
    QDateTime endedAt;    // invalid while the run goes on, and after a crash or a kill
    Origin origin = Origin::Window;
    QString login;
    QString recipientTyped;
    QString recipientSent;  // the number as the site got it
    bool hideSender = true;
    QString documentPath;   // absolute; "-" for standard input
    QString documentName;
    qint64 documentSize = -1;   // -1 when the file could not be read
    QString documentSha256;     // lower-case hex; empty when the file could not be read
    FaxResult outcome = FaxResult::Interrupted;  // stored by faxResultName()
    QString lastStatus;
    qint64 durationMs = -1;

    // The stored names, also those of the JSON listing: "window", "command-line".
    static QString originName(Origin origin);
    static std::optional<Origin> originFromName(const QString &name);
};

// A recipient of earlier runs, with the moment it was last used.
struct JournalRecipient {
    QString number;  // as it was typed the last time
    QDateTime lastUsed;
};

class Journal {
public:
    // How long a write waits for another process holding the file.
    static constexpr int DefaultBusyTimeoutMs = 2000;

    explicit Journal(const QString &path, int busyTimeoutMs = DefaultBusyTimeoutMs);
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    QString path() const { return m_path; }

    // Writes the row of a run that starts, as interrupted; its id, or nothing when
    // the journal could not be written. A file of an earlier Zirired is brought up to
    // date first, its rows kept.
    std::optional<qint64> begin(const JournalEntry &entry);
    // Completes the row begun as id.
    bool finish(qint64 id, FaxResult outcome, const QString &lastStatus,
                const QDateTime &endedAt, qint64 durationMs);

    // The latest runs, newest first; empty when there are none or the file cannot be
    // read. Reading never makes the file, nor moves a damaged one aside, nor migrates
    // a file of an earlier Zirired: that one lists as it is.
    QList<JournalEntry> latest(int limit);
    // The distinct recipients of runs that went to the site and were not rejected by
    // it, the most recently used first. Two spellings of one number count once, under
    // the latest.
    QList<JournalRecipient> recentRecipients(int limit);

    // Why the last operation failed, in French; empty after a success.
    QString errorString() const { return m_errorString; }
    // Where a damaged file was moved when the journal was started anew; empty if never.
    QString movedAsidePath() const { return m_movedAside; }

private:
    enum class Use { Write, Read };
    bool open(Use use);
    bool createSchema(Use use);
    void moveDamagedFileAside();
    void close();
    QString describe(const class QSqlError &error) const;

    QString m_path;
    QString m_connection;
    int m_busyTimeoutMs;
    bool m_open = false;
    bool m_damaged = false;
    bool m_current = false;  // the open file is of this version's schema
    QString m_errorString;
    QString m_movedAside;
};
