#pragma once
// The journal of sends: one row per run of the fax procedure, from the window or
// the command line, in an SQLite file shared by every process of the user. A row is
// written when the run starts, as interrupted, and completed when it ends, so that
// a run cut short by a crash or a kill is found as interrupted.
//
// The journal never stands in the way of a fax: nothing here throws; a write that
// fails returns false and errorString() says why, in French.
#include "core/FaxResult.h"
#include "journal/Contact.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct JournalEntry {
    enum class Origin { Window, CommandLine, PrintQueue };

    qint64 id = 0;
    QDateTime startedAt;  // UTC
    QDateTime endedAt;    // invalid while the run goes on, and after a crash or a kill
    Origin origin = Origin::Window;
    QString login;
    QString recipientTyped;
    QString recipientSent;  // the number as the site got it
    bool hideSender = true;
    // Absolute; "-" for standard input. A fax of several documents holds their paths
    // in order, joined by "\n": no path holds a control character.
    QString documentPath;
    QString documentName;       // the name the site got
    qint64 documentSize = -1;   // of what the site got; -1 when the file could not be read
    QString documentSha256;     // lower-case hex; empty when the file could not be read
    int pages = -1;             // -1: unknown (a format only the site converts, a refusal, an older row)
    FaxResult outcome = FaxResult::Interrupted;  // stored by faxResultName()
    QString message;  // the words the run ended on (the column last_status)
    qint64 durationMs = -1;

    // The stored names, also those of the JSON listing: "window", "command-line",
    // "print-queue".
    static QString originName(Origin origin);
    static std::optional<Origin> originFromName(const QString &name);
    // The words for people, the same in the listing and the history window:
    // « fenêtre », « ligne de commande », « impression ».
    static QString originText(Origin origin);

    // The number the run went to: as the site got it, else as typed (a run stopped
    // before the number was sent).
    QString recipientNumber() const { return recipientSent.isEmpty() ? recipientTyped : recipientSent; }
    bool documentFromStandardInput() const { return documentPath == QLatin1String("-"); }
    // Each document's path, in order; "-" alone for standard input.
    QStringList documentPaths() const;
};

// A recipient of earlier runs, with the moment it was last used.
struct JournalRecipient {
    QString number;  // as it was typed the last time
    QDateTime lastUsed;
};

// Which runs the history shows. The text is looked for, ignoring case, in the
// recipient as typed and as sent, the name of the contact sent to, the name the site
// got and the file name of each document (not the folders above it); empty, every run.
struct HistoryFilter {
    QString text;
    std::optional<FaxResult> outcome;
};

struct HistoryRow {
    JournalEntry entry;
    QString contactName;  // of the number sent to, empty when it is no contact's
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
    bool finish(qint64 id, FaxResult outcome, const QString &message,
                const QDateTime &endedAt, qint64 durationMs);

    // The latest runs, newest first; empty when there are none or the file cannot be
    // read. Reading never makes the file, nor moves a damaged one aside, nor migrates
    // a file of an earlier Zirired: that one lists as it is.
    QList<JournalEntry> latest(int limit);
    // The distinct recipients of runs that went to the site and were not rejected by
    // it, the most recently used first. Two spellings of one number count once, under
    // the latest.
    QList<JournalRecipient> recentRecipients(int limit);

    // The runs the filter lets through, newest first, from the offset-th on; and how
    // many there are in all.
    QList<HistoryRow> history(const HistoryFilter &filter, int offset, int limit);
    int historyCount(const HistoryFilter &filter);

    // The address book, by name as French sorts it (case and accents after the
    // letters). Reading it never makes or migrates the file: one of an earlier Zirired
    // has no contacts.
    QList<Contact> contacts();
    // A name is unique ignoring case, a number once normalized; either refused says
    // why in errorString(). A write brings an earlier file up to date first.
    std::optional<qint64> addContact(const Contact &contact);
    bool updateContact(const Contact &contact);  // the contact of that id
    bool removeContact(qint64 id);
    // The contacts a name given by the user stands for: the one of that very name,
    // ignoring case; else every one whose name holds it, ignoring case.
    QList<Contact> contactsNamed(const QString &name);
    // The contact of that number, however it is spelled.
    std::optional<Contact> contactForNumber(const QString &number);
    // After a contact refused for what the user typed, the field at fault; nothing
    // after a success or a failure of the file itself.
    std::optional<ContactField> refusedField() const { return m_refusedField; }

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
    class QSqlDatabase database() const;
    // Whether the open file has the address book: reading it leaves a file of an
    // earlier version as it is, and another process may migrate it meanwhile.
    bool hasContacts();
    // Whether the open file's runs have their page count: one of an earlier version,
    // read as it is, has none.
    bool hasPages();
    bool checkContact(Contact &contact);
    bool refuseContact(ContactField field, const QString &reason);
    bool writeContact(const Contact &contact, qint64 *id);

    QString m_path;
    QString m_connection;
    int m_busyTimeoutMs;
    bool m_open = false;
    bool m_damaged = false;
    bool m_current = false;  // the open file is of this version's schema
    QString m_errorString;
    QString m_movedAside;
    std::optional<ContactField> m_refusedField;
};
