#pragma once
// « Historique des envois »: every run of the journal, newest first, searched and
// filtered as one types, kept up to date while other processes send. It sends
// nothing itself: « Renvoyer… » hands the run to whoever listens.
#include "core/DialogHook.h"

#include <QWidget>

class HistoryModel;
class JournalWatcher;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
struct HistoryRow;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const QString &journalPath, const QString &settingsPath, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    HistoryModel *model() const { return m_model; }

    // Test hooks: the file to export to (empty: cancelled), given the dialog's title;
    // and each document to open, given its path (the answer is ignored).
    static DialogHook<QString> exportDialogHook;
    static DialogHook<bool> openDocumentHook;

signals:
    // The number as the site got it, and the document's path; the path is empty for a
    // document that came from standard input, which is gone. A fax of several
    // documents gives their paths joined by "\n", as the journal keeps them
    // (JournalEntry::documentPaths()).
    void resendRequested(const QString &recipient, const QStringList &documents);  // in order; none for standard input

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    const HistoryRow *currentRow() const;
    void applyFilter();
    void reloadKeepingPlace();
    void updateActions();
    void updateCount();

    void openDocument();
    void resend();
    void copyRows();
    void exportCsv();
    void nameNumber();

    QString m_journalPath;
    QString m_settingsPath;
    HistoryModel *m_model = nullptr;
    JournalWatcher *m_watcher = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QComboBox *m_outcomeBox = nullptr;
    QLabel *m_countLabel = nullptr;
    QTableView *m_view = nullptr;
    QTimer *m_searchTimer = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_resendAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_nameAction = nullptr;
};
