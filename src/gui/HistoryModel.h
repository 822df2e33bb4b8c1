#pragma once
// The journal's runs as the history window lists them, newest first, read a page at
// a time as the view scrolls, so that a journal of years opens at once.
#include "journal/Journal.h"

#include <QAbstractTableModel>
#include <QColor>

#include <memory>

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The page count came last: a layout saved before it still fits the others. The
    // window shows it after the document.
    enum Column {
        DateColumn,
        RecipientColumn,
        DocumentColumn,
        ResultColumn,
        DurationColumn,
        OriginColumn,
        PagesColumn,
        ColumnCount
    };
    enum Role { IdRole = Qt::UserRole + 1 };
    static constexpr int PageSize = 200;

    explicit HistoryModel(const QString &journalPath, QObject *parent = nullptr);
    ~HistoryModel() override;

    void setFilter(const HistoryFilter &filter);
    HistoryFilter filter() const { return m_filter; }
    // Reads the journal again, as many rows as were read before.
    void reload();

    // Every run the filter lets through, not only those read so far.
    int totalCount() const { return m_total; }
    const HistoryRow &rowAt(int row) const { return m_rows.at(row); }
    int rowOfId(qint64 id) const;  // -1 when not read
    QList<HistoryRow> allRows() const;  // for the export: read from the journal
    QString errorString() const { return m_errorString; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void read(int count);

    std::unique_ptr<Journal> m_journal;
    HistoryFilter m_filter;
    QList<HistoryRow> m_rows;
    int m_total = 0;
    QString m_errorString;
};

// The words of a run as the window, the copy and the export show them.
QString historyDateText(const JournalEntry &entry);
QString historyRecipientText(const HistoryRow &row);
QString historyDurationText(const JournalEntry &entry);  // "12,3 s"
// Green for a fax sent, red for a failure, dark orange when it may have gone or
// was stopped.
QColor historyResultColor(FaxResult result);
// The document's path for people, one line each when there are several; « entrée
// standard » for a document read from it.
QString historyDocumentPathText(const JournalEntry &entry);
// The document's name; of several, the first one's and how many others.
QString historyDocumentText(const JournalEntry &entry);
// The number of pages that went; empty when unknown.
QString historyPagesText(const JournalEntry &entry);
