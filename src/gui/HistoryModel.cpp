/*
 * Owns a Journal and keeps only the runs read so far in m_rows, with m_total as the count the
 * filter lets through. read() refreshes both from the first run. fetchMore appends the next
 * PageSize runs when the view asks, and canFetchMore stops once m_rows reaches m_total. setFilter
 * and reload wrap read in a model reset so views drop their old indexes first. The free functions
 * turn one entry into the texts and colors data() returns, which the export reuses.
 */
#include "gui/HistoryModel.h"

#include "core/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <limits>

HistoryModel::HistoryModel(const QString &journalPath, QObject *parent)
    : QAbstractTableModel(parent), m_journal(std::make_unique<Journal>(journalPath))
{
    read(PageSize);
}

HistoryModel::~HistoryModel() = default;

// The total is counted before the rows are read. At least PageSize rows are read, so reload(30)
// still reads 200 and reload(450) reads 450.
void HistoryModel::read(int count)
{
    m_total = m_journal->historyCount(m_filter);
    m_rows = m_journal->history(m_filter, 0, qMax(count, PageSize));
    // Kept after each read so the window can show why the journal could not be read.
    m_errorString = m_journal->errorString();
}

void HistoryModel::setFilter(const HistoryFilter &filter)
{
    beginResetModel();
    m_filter = filter;
    read(PageSize);
    endResetModel();
}

void HistoryModel::reload()
{
    beginResetModel();
    // As many rows as were loaded, so the ids the window remembers for selection and scroll are
    // likely still among them.
    read(int(m_rows.size()));
    endResetModel();
}

int HistoryModel::rowOfId(qint64 id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).entry.id == id)
            return row;
    }
    return -1;
}

QList<HistoryRow> HistoryModel::allRows() const
{
    // The largest int as the limit reads every run the filter lets through in one go, whatever the
    // view has paged in.
    return m_journal->history(m_filter, 0, std::numeric_limits<int>::max());
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool HistoryModel::canFetchMore(const QModelIndex &parent) const
{
    // Only the top level has rows to fetch; e.g. 200 read of 450 counted asks for more, 450 of 450
    // does not.
    return !parent.isValid() && m_rows.size() < m_total;
}

void HistoryModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    // The next page starts where the read rows end: with 200 read, offset 200, at most 200 more.
    const QList<HistoryRow> more = m_journal->history(m_filter, int(m_rows.size()), PageSize);
    if (more.isEmpty()) {
        // Fewer runs than counted: some were removed meanwhile; the next reload counts again.
        m_total = int(m_rows.size());
        return;
    }
    // With 200 rows read and 150 more, rows 200 to 349 are announced before they are appended.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + more.size()) - 1);
    m_rows.append(more);
    endInsertRows();
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // A row beyond those read gives an empty value rather than reading past m_rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HistoryRow &row = m_rows.at(index.row());
    const JournalEntry &entry = row.entry;
    if (role == IdRole)
        return entry.id;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case DateColumn:
            return historyDateText(entry);
        case RecipientColumn:
            return historyRecipientText(row);
        case DocumentColumn:
            return historyDocumentText(entry);
        case ResultColumn:
            return faxResultText(entry.outcome);
        case DurationColumn:
            return historyDurationText(entry);
        case OriginColumn:
            return JournalEntry::originText(entry.origin);
        case PagesColumn:
            return historyPagesText(entry);
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == ResultColumn)
        return historyResultColor(entry.outcome);
    if (role == Qt::ToolTipRole) {
        if (index.column() == DocumentColumn) {
            const QString path = historyDocumentPathText(entry);
            // A negative size stands for unknown: the tooltip is then the path alone; otherwise a
            // second line gives the bytes with French digit grouping.
            if (entry.documentSize < 0)
                return path;
            return QStringLiteral("%1\n%2 octets").arg(path, QLocale(QLocale::French).toString(entry.documentSize));
        }
        if (index.column() == ResultColumn && !entry.message.isEmpty())
            return entry.message;
    }
    if (role == Qt::TextAlignmentRole && (index.column() == DurationColumn || index.column() == PagesColumn))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DateColumn:
        return QStringLiteral("Date");
    case RecipientColumn:
        return QStringLiteral("Destinataire");
    case DocumentColumn:
        return QStringLiteral("Document");
    case ResultColumn:
        return QStringLiteral("Résultat");
    case DurationColumn:
        return QStringLiteral("Durée");
    case OriginColumn:
        return QStringLiteral("Origine");
    case PagesColumn:
        return QStringLiteral("Pages");
    default:
        return {};
    }
}

QString historyDateText(const JournalEntry &entry)
{
    // Stored time converted to local time first, so the date shown is the user's clock.
    return entry.startedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString historyDocumentPathText(const JournalEntry &entry)
{
    if (entry.documentFromStandardInput())
        return QStringLiteral("entrée standard");
    QStringList paths = entry.documentPaths();
    for (QString &path : paths)
        path = QDir::toNativeSeparators(path);
    return paths.join(QLatin1Char('\n'));
}

QString historyDocumentText(const JournalEntry &entry)
{
    const QStringList paths = entry.documentPaths();
    // With one path or none the stored documentName is shown; with three, e.g. "lettre.pdf + 2
    // autres", the first file's name alone without its folder.
    if (paths.size() < 2)
        return entry.documentName;
    const qsizetype others = paths.size() - 1;
    return QStringLiteral("%1 + %2 %3")
        .arg(QFileInfo(paths.first()).fileName())
        .arg(others)
        .arg(others == 1 ? QStringLiteral("autre") : QStringLiteral("autres"));
}

QString historyPagesText(const JournalEntry &entry)
{
    // A negative count means unknown and shows as an empty cell.
    return entry.pages >= 0 ? QString::number(entry.pages) : QString();
}

QString historyRecipientText(const HistoryRow &row)
{
    const QString number = faxNumberForDisplay(row.entry.recipientNumber());
    // With a known name: "Name — number"; without one, the number alone in its display form.
    return row.contactName.isEmpty() ? number : QStringLiteral("%1 — %2").arg(row.contactName, number);
}

QString historyDurationText(const JournalEntry &entry)
{
    // A negative duration is unknown and shows empty; 12345 ms becomes "12,3 s".
    if (entry.durationMs < 0)
        return {};
    // One decimal, with the French comma.
    return QString::number(double(entry.durationMs) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))
        + QStringLiteral(" s");
}

QColor historyResultColor(FaxResult result)
{
    // The four failure results break out to the red after the switch, as does any value the switch
    // does not list.
    switch (result) {
    case FaxResult::Sent:
        return QColor(0, 119, 0);
    case FaxResult::Uncertain:
    case FaxResult::Interrupted:
        return QColor(184, 92, 0);
    case FaxResult::QuotaReached:
    case FaxResult::Refused:
    case FaxResult::Rejected:
    case FaxResult::Failed:
        break;
    }
    return QColor(204, 0, 0);
}
