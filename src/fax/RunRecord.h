#pragma once
// The journal's row of one run of the submission, and what it costs. The row is
// begun as the run starts (while the login request is on its way, so that the send
// does not wait for it) and completed with the run's outcome. A document sent to
// several recipients in turn is read for its digest once, while it stays the same file.
#include "core/StatusLine.h"
#include "document/FaxComposer.h"
#include "fax/FaxRequest.h"
#include "journal/Journal.h"

#include <QDateTime>
#include <QList>
#include <optional>

class RunRecord {
public:
    enum Timing { OnTheSendsPath, WhileWaiting };

    // Where runs are recorded, and as coming from where; nullptr records nothing.
    void setJournal(Journal *journal, JournalEntry::Origin origin);

    // Forgets the last run's row and times.
    void reset();
    // What the run sends (its digest is journaled, and its pages), before begin().
    void setFax(const ComposedFax &fax) { m_fax = fax; }
    void begin(const FaxRequest &request, Timing timing = OnTheSendsPath);
    // The address book's name for that number; empty when it has none, or no journal is set.
    QString contactName(const QString &number) const;
    bool begun() const { return m_begun; }
    // The journal's trouble met by begin(), as status lines: a damaged file moved
    // aside (said once), a row that could not be written.
    QList<StatusLine> journalWarnings();
    // Completes the row; the status line to post when it could not be written.
    std::optional<StatusLine> finish(const FaxOutcome &outcome, qint64 durationMs);

    // The time the last run spent on its journal (the document's digest and the two
    // writes), and the part of it the send waited for, in microseconds.
    qint64 microseconds() const { return m_nanoseconds / 1000; }
    qint64 waitedMicroseconds() const { return m_waitedNanoseconds / 1000; }

private:
    // The SHA-256 of the last document journaled, and what identified it.
    struct DocumentDigest {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        QString sha256;
    };
    void digest(JournalEntry &entry);
    StatusLine notWritten() const;

    Journal *m_journal = nullptr;
    JournalEntry::Origin m_origin = JournalEntry::Origin::Window;
    std::optional<qint64> m_row;
    ComposedFax m_fax;
    DocumentDigest m_digest;
    qint64 m_nanoseconds = 0;
    qint64 m_waitedNanoseconds = 0;
    bool m_begun = false;
    bool m_moveReported = false;
};
