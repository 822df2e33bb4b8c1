/*
 * Records one run as a journal row. begin() builds a JournalEntry from the request and the
 * composed fax, hashes the document and keeps the row the journal hands back in m_row. finish()
 * completes that row and then drops it. The time spent in both calls adds up in nanoseconds:
 * everything finish() spends counts as waited, while begin() counts as waited only when given
 * OnTheSendsPath. The document's SHA-256 is kept across runs, keyed by path, size and modification
 * time.
 */
#include "fax/RunRecord.h"

#include "core/TextRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

void RunRecord::setJournal(Journal *journal, JournalEntry::Origin origin)
{
    m_journal = journal;
    m_origin = origin;
}

void RunRecord::reset()
{
    m_row.reset();
    m_fax = {};
    m_begun = false;
    m_nanoseconds = 0;
    m_waitedNanoseconds = 0;
}

void RunRecord::begin(const FaxRequest &request, Timing timing)
{
    // Set before the journal check, so begun() is true even when nothing gets recorded.
    m_begun = true;
    if (!m_journal)
        return;
    QElapsedTimer clock;
    clock.start();
    // The guard adds the elapsed time on every way out of begin() from here on.
    const auto timed = qScopeGuard([&] {
        m_nanoseconds += clock.nsecsElapsed();
        if (timing == OnTheSendsPath)
            m_waitedNanoseconds += clock.nsecsElapsed();
    });
    JournalEntry entry;
    entry.startedAt = QDateTime::currentDateTimeUtc();
    entry.origin = m_origin;
    entry.login = request.login;
    // The typed recipient falls back to the sent one when it was left empty.
    entry.recipientTyped = request.recipientTyped.isEmpty() ? request.recipient : request.recipientTyped;
    entry.recipientSent = normalizeFaxNumber(request.recipient);
    entry.hideSender = request.hideSender;
    // Several documents: their paths one per line (no path holds a control character),
    // the name, size and digest those of the one PDF the site gets.
    QStringList paths;
    for (const QString &document : request.documents)
        paths << QDir::toNativeSeparators(document);
    entry.documentPath = request.documentFromStandardInput ? QStringLiteral("-") : paths.join(QLatin1Char('\n'));
    // value(0) yields an empty path, and so an empty name, when the request lists no document.
    entry.documentName = !m_fax.siteName.isEmpty() ? m_fax.siteName
                                                   : QFileInfo(request.documents.value(0)).fileName();
    if (m_fax.path.isEmpty() && request.documents.size() == 1)
        m_fax.path = request.documents.first();  // refused: the digest of what was chosen
    entry.pages = m_fax.pages;
    digest(entry);
    // Without a row, journalWarnings() reports the write as failed and finish() does nothing.
    m_row = m_journal->begin(entry);
}

QString RunRecord::contactName(const QString &number) const
{
    if (!m_journal)
        return QString();
    const std::optional<Contact> contact = m_journal->contactForNumber(number);
    return contact ? contact->name : QString();
}

void RunRecord::digest(JournalEntry &entry)
{
    const QFileInfo document(m_fax.path);
    // With no path or no regular file, the entry keeps its default size and digest.
    if (m_fax.path.isEmpty() || !document.isFile())
        return;
    const DocumentDigest seen{document.absoluteFilePath(), document.size(), document.lastModified(), {}};
    // Same absolute path, size and modification time: the stored digest is reused without reading
    // the file, so one PDF sent to three recipients is read once.
    if (!(seen.path == m_digest.path && seen.size == m_digest.size && seen.modified == m_digest.modified)) {
        // Cleared first, so a failed open or read leaves no digest, and the next call reads the
        // file again.
        m_digest = {};
        QFile file(m_fax.path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            m_digest = {seen.path, file.size(), seen.modified, QString::fromLatin1(hash.result().toHex())};
    }
    if (!m_digest.sha256.isEmpty()) {
        entry.documentSize = m_digest.size;
        entry.documentSha256 = m_digest.sha256;
    }
}

StatusLine RunRecord::notWritten() const
{
    return StatusLine::info(QStringLiteral("Le journal des envois n'a pas pu être écrit : ") + m_journal->errorString());
}

QList<StatusLine> RunRecord::journalWarnings()
{
    QList<StatusLine> lines;
    if (!m_journal)
        return lines;
    // Said once per RunRecord, since reset() leaves m_moveReported alone.
    if (!m_journal->movedAsidePath().isEmpty() && !m_moveReported) {
        m_moveReported = true;
        lines.append(StatusLine::info(QStringLiteral("Le journal des envois était endommagé : il a été mis de côté "
                                                     "sous le nom %1, et un nouveau journal commence.")
                                          .arg(QFileInfo(m_journal->movedAsidePath()).fileName())));
    }
    if (!m_row)
        lines.append(notWritten());
    return lines;
}

std::optional<StatusLine> RunRecord::finish(const FaxOutcome &outcome, qint64 durationMs)
{
    if (!m_journal || !m_row)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    const auto timed = qScopeGuard([&] { m_nanoseconds += clock.nsecsElapsed(); });
    const bool written = m_journal->finish(*m_row, outcome.result, outcome.message,
                                           QDateTime::currentDateTimeUtc(), durationMs);
    // The whole journal write counts as waited time; the guard still adds it to the total on
    // return.
    m_waitedNanoseconds += clock.nsecsElapsed();
    // Dropped whether or not the write succeeded, so a second finish() returns nothing.
    m_row.reset();
    if (written)
        return std::nullopt;
    return notWritten();
}
