/*
 * Renders journal rows for --journal. printJournal reads the latest rows and, when there are any,
 * the address book's names by number, then passes both to journalTable for people or
 * journalJsonLines for scripts. The helpers in the anonymous namespace turn sizes, durations and
 * page counts into French text. A negative value means unknown and becomes a dash in the table or
 * null in JSON. Times are local in the table and UTC in JSON.
 */
#include "cli/JournalListing.h"

#include "cli/ListingText.h"
#include "cli/StatusPrinter.h"
#include "core/ExitStatusAndFolders.h"
#include "core/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QLocale>

#include <utility>

namespace {

// Shown in any table cell whose value is negative (unknown) or empty.
const QString Unknown = QStringLiteral("—");

QString sizeText(qint64 bytes)
{
    if (bytes < 0)
        return Unknown;
    const QLocale french(QLocale::French, QLocale::France);
    // Under 1024 the count is exact: 1023 gives "1023 o"; 1536 gives "1,5 Ko", with a French
    // decimal comma.
    if (bytes < 1024)
        return QStringLiteral("%1 o").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 Ko").arg(french.toString(bytes / 1024.0, 'f', 1));
    // 2621440 bytes is 2.5 × 1024 × 1024, so it gives "2,5 Mo".
    return QStringLiteral("%1 Mo").arg(french.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

QString durationText(qint64 ms)
{
    if (ms < 0)
        return Unknown;
    // Under a minute a tenth of a second is kept: 12345 ms gives "12,3 s".
    if (ms < 60000)
        return QStringLiteral("%1 s").arg(QLocale(QLocale::French, QLocale::France).toString(ms / 1000.0, 'f', 1));
    // From a minute on, the seconds are truncated and padded to two digits: 125900 ms gives 125 s,
    // then "2 min 05 s".
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString pagesText(int pages)
{
    if (pages < 0)
        return Unknown;
    // French counts 0 and 1 in the singular.
    return QStringLiteral("%1 %2").arg(pages).arg(pages < 2 ? QStringLiteral("page") : QStringLiteral("pages"));
}

QString orUnknown(const QString &text)
{
    return text.isEmpty() ? Unknown : text;
}

QJsonValue timeValue(const QDateTime &moment)
{
    // An invalid moment gives null rather than an empty string.
    return moment.isValid() ? QJsonValue(moment.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

QJsonValue knownOrNull(qint64 value)
{
    return value >= 0 ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

} // namespace

QStringList journalTable(const QList<JournalEntry> &entries, const QHash<QString, QString> &contactNames)
{
    if (entries.isEmpty())
        return {QStringLiteral("Aucun envoi enregistré.")};
    QList<QStringList> rows{{QStringLiteral("Date"), QStringLiteral("Origine"), QStringLiteral("Destinataire"),
                             QStringLiteral("Document"), QStringLiteral("Taille"), QStringLiteral("Pages"),
                             QStringLiteral("Résultat"), QStringLiteral("Durée")}};
    for (const JournalEntry &entry : entries) {
        // Names are looked up by the number as it was sent. A number with a name shows as "name
        // (number)", with the number formatted for reading.
        QString recipient = entry.recipientNumber();
        if (const QString name = contactNames.value(entry.recipientSent); !name.isEmpty())
            recipient = QStringLiteral("%1 (%2)").arg(name, faxNumberForDisplay(entry.recipientSent));
        // An entry with no valid start time shows a dash; otherwise its start is shown in local
        // time, to the minute.
        rows.append({entry.startedAt.isValid() ? entry.startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                               : Unknown,
                     JournalEntry::originText(entry.origin), orUnknown(recipient), orUnknown(entry.documentName),
                     sizeText(entry.documentSize), pagesText(entry.pages), faxResultText(entry.outcome),
                     durationText(entry.durationMs)});
    }
    // Sizes, pages and durations are numbers: aligned on their right.
    return alignedColumns(rows, {false, false, false, false, true, true, false, true});
}

QByteArray journalJsonLines(const QList<JournalEntry> &entries, const QHash<QString, QString> &contactNames)
{
    QByteArray text;
    for (const JournalEntry &entry : entries) {
        // jsonObjectText writes the members in this list's order, so every line has its keys in
        // the same order.
        text += jsonObjectText({
                    {"id", entry.id},
                    {"started_at", timeValue(entry.startedAt)},
                    {"ended_at", timeValue(entry.endedAt)},
                    {"origin", JournalEntry::originName(entry.origin)},
                    {"login", entry.login},
                    {"recipient_typed", entry.recipientTyped},
                    {"recipient_sent", entry.recipientSent},
                    {"recipient_name", contactNames.value(entry.recipientSent)},
                    {"hide_sender", entry.hideSender},
                    {"document_path", entry.documentPath},
                    {"document_name", entry.documentName},
                    {"document_size", knownOrNull(entry.documentSize)},
                    {"document_sha256",
                     entry.documentSha256.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(entry.documentSha256)},
                    {"pages", knownOrNull(entry.pages)},
                    {"outcome", faxResultName(entry.outcome)},
                    {"last_status", entry.message},
                    {"duration_ms", knownOrNull(entry.durationMs)},
                })
            + '\n';
    }
    return text;
}

int printJournal(const QString &path, int limit, bool json)
{
    // Each read failure goes through here, so they all print the same prefix on standard error and
    // exit with 1.
    const auto fail = [](const QString &errorString) {
        writeLine(stderr, QStringLiteral("error: Impossible de lire le journal des envois : %1").arg(errorString));
        return int(zirired::ExitFailed);
    };
    QList<JournalEntry> entries;
    QHash<QString, QString> contactNames;
    // Only an existing file is opened, so listing never creates a journal.
    if (QFileInfo::exists(path)) {
        Journal journal(path);
        entries = journal.latest(limit);
        // A journal that was moved aside fails the listing even if some rows were read, and this
        // is checked before errorString.
        if (!journal.movedAsidePath().isEmpty()) {
            return fail(QStringLiteral("le fichier était endommagé ; il a été mis de côté sous le nom %1")
                            .arg(QDir::toNativeSeparators(journal.movedAsidePath())));
        }
        if (!journal.errorString().isEmpty())
            return fail(journal.errorString());
        // The names the book gives the numbers today; a book that cannot be read
        // leaves the runs listed by their numbers.
        if (!entries.isEmpty()) {
            for (const Contact &contact : journal.contacts())
                contactNames.insert(contact.number, contact.name);
        }
    }
    if (json) {
        const QByteArray text = journalJsonLines(entries, contactNames);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    } else {
        for (const QString &line : journalTable(entries, contactNames))
            writeLine(stdout, line);
    }
    return zirired::ExitSent;
}
