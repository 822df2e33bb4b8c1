/*
 * Lists the journal through a HistoryModel in a table, filtered by a search text and a result box.
 * Five actions work on the current row, and updateActions sets whether each is enabled on every
 * change of selection, current row or filter. The search filters SearchDelayMs after the last
 * keystroke; Enter and the result box filter at once, and applyFilter skips a filter equal to the
 * model's. A change seen by the JournalWatcher reloads the model through reloadKeepingPlace, which
 * restores selection, current row and scroll by entry id. Computed column widths and order give
 * way to the saved layout, which closeEvent writes back.
 */
#include "gui/HistoryWindow.h"

#include "core/TextRules.h"
#include "gui/ActionButtons.h"
#include "gui/ContactDialog.h"
#include "gui/FailureBox.h"
#include "gui/HistoryExport.h"
#include "gui/HistoryModel.h"
#include "gui/JournalWatcher.h"
#include "gui/WindowLayout.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

// Test hooks: the first answers the save dialog with a path, the second takes each document
// instead of the desktop opening it.
DialogHook<QString> HistoryWindow::exportDialogHook;
DialogHook<bool> HistoryWindow::openDocumentHook;

namespace {

// The settings section under which the header layout is restored and saved.
const QString Section = QStringLiteral("HistoryWindow");

// The run's documents that are still files; none for standard input.
QStringList existingDocuments(const JournalEntry &entry)
{
    QStringList documents;
    // A document read from standard input has no file to open, so the list stays empty.
    if (entry.documentFromStandardInput())
        return documents;
    for (const QString &path : entry.documentPaths()) {
        // Only paths that are regular files now are kept, so removed documents drop out while the
        // order stays.
        if (QFileInfo(path).isFile())
            documents.append(path);
    }
    return documents;
}

// Long enough for a word typed at once to filter once.
constexpr int SearchDelayMs = 250;

} // namespace

HistoryWindow::HistoryWindow(const QString &journalPath, const QString &settingsPath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_journalPath(journalPath), m_settingsPath(settingsPath)
{
    setWindowTitle(QStringLiteral("Historique des envois"));
    setObjectName(QStringLiteral("HistoryWindow"));

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("Rechercher un numéro, un nom, un document"));
    m_searchEdit->setAccessibleName(QStringLiteral("Rechercher"));
    m_searchEdit->setClearButtonEnabled(true);
    // Its button is named after its action, which Qt leaves without a text.
    if (auto *clear = m_searchEdit->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(QStringLiteral("Effacer la recherche"));
    auto *searchLabel = new QLabel(QStringLiteral("Rec&hercher :"), this);
    searchLabel->setBuddy(m_searchEdit);

    m_outcomeBox = new QComboBox(this);
    m_outcomeBox->setObjectName(QStringLiteral("outcomeBox"));
    m_outcomeBox->setAccessibleName(QStringLiteral("Résultat"));
    m_outcomeBox->addItem(QStringLiteral("Tous les résultats"));
    for (FaxResult result : {FaxResult::Sent, FaxResult::Uncertain, FaxResult::QuotaReached, FaxResult::Rejected,
                             FaxResult::Failed, FaxResult::Refused, FaxResult::Interrupted})
        m_outcomeBox->addItem(faxResultText(result), int(result));
    auto *outcomeLabel = new QLabel(QStringLiteral("Résu&ltat :"), this);
    outcomeLabel->setBuddy(m_outcomeBox);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));

    m_model = new HistoryModel(journalPath, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("historyView"));
    m_view->setAccessibleName(QStringLiteral("Historique des envois"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setTabKeyNavigation(false);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Until the user sets them: the date, the result and the duration whole, in the
    // view's own font; the recipient and the document as wide as usually needed.
    QStringList results;
    // From row 1, past "Tous les résultats", so the result column fits the longest result name
    // alone.
    for (int row = 1; row < m_outcomeBox->count(); ++row)
        results.append(m_outcomeBox->itemText(row));
    const auto widthOf = [this](const QStringList &texts) {
        int widest = 0;
        for (const QString &text : texts)
            widest = std::max(widest, m_view->fontMetrics().horizontalAdvance(text));
        // The widest text plus three focus margins and 12 pixels of slack.
        return widest + 3 * m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    };
    const int pagesWidth = widthOf({QStringLiteral("Pages"), QStringLiteral("000")});
    // In the order of the Column enum; the static_assert stops a new column from leaving this list
    // a width short.
    const int widths[] = {widthOf({QStringLiteral("00/00/0000 00:00:00")}), 240, 200, widthOf(results),
                          widthOf({QStringLiteral("0000,0 s")}), 110, pagesWidth};
    static_assert(std::size(widths) == HistoryModel::ColumnCount);
    for (int column = 0; column < HistoryModel::ColumnCount; ++column)
        m_view->setColumnWidth(column, widths[column]);
    // The pages beside the document they count.
    QHeaderView *header = m_view->horizontalHeader();
    // Moves the pages column, on screen only, to just after the document column and says whether
    // it moved; the model's column numbers stay as they are.
    const auto placePages = [header] {
        const int after = header->visualIndex(HistoryModel::DocumentColumn) + 1;
        if (header->visualIndex(HistoryModel::PagesColumn) == after)
            return false;
        header->moveSection(header->visualIndex(HistoryModel::PagesColumn), after);
        return true;
    };
    // On the default layout this moves pages from last to after the document.
    placePages();

    const auto action = [this](const QString &text, const QKeySequence &key, const char *name,
                               void (HistoryWindow::*slot)()) {
        return makeWindowAction(this, m_view, text, {key}, name, slot);
    };
    m_openAction = action(QStringLiteral("&Ouvrir le document"), QKeySequence(Qt::CTRL | Qt::Key_O), "openAction",
                          &HistoryWindow::openDocument);
    m_resendAction = action(QStringLiteral("&Renvoyer…"), QKeySequence(Qt::CTRL | Qt::Key_R), "resendAction",
                            &HistoryWindow::resend);
    m_copyAction = action(QStringLiteral("&Copier"), QKeySequence::Copy, "copyAction", &HistoryWindow::copyRows);
    m_exportAction = action(QStringLiteral("E&xporter en CSV…"), QKeySequence(Qt::CTRL | Qt::Key_E), "exportAction",
                            &HistoryWindow::exportCsv);
    m_nameAction = action(QStringLiteral("&Nommer ce numéro…"), QKeySequence(Qt::CTRL | Qt::Key_N), "nameAction",
                          &HistoryWindow::nameNumber);
    auto *filters = new QHBoxLayout;
    filters->addWidget(searchLabel);
    filters->addWidget(m_searchEdit, 1);
    filters->addWidget(outcomeLabel);
    filters->addWidget(m_outcomeBox);
    filters->addWidget(m_countLabel);
    QHBoxLayout *buttons =
        makeActionButtons(this, {m_openAction, m_resendAction, m_copyAction, m_exportAction, m_nameAction});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    // Each textChanged restarts the single-shot timer, so "dupont" typed in quick keystrokes
    // filters once, 250 ms after the last one.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &HistoryWindow::applyFilter);
    connect(m_searchEdit, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &HistoryWindow::applyFilter);
    connect(m_outcomeBox, &QComboBox::currentIndexChanged, this, &HistoryWindow::applyFilter);
    // Enter, or a double click, on a run sends it again, as « Renvoyer… ».
    connect(m_view, &QAbstractItemView::activated, this, &HistoryWindow::resend);
    // Both the selection and the current index decide currentRow(), so either change rechecks the
    // actions.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryWindow::updateActions);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &HistoryWindow::updateActions);
    // The count label follows resets and the pages fetched as the view scrolls.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryWindow::updateCount);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &HistoryWindow::updateCount);

    m_watcher = new JournalWatcher(journalPath, this);
    connect(m_watcher, &JournalWatcher::changed, this, &HistoryWindow::reloadKeepingPlace);

    resize(1000, 520);
    // Restored after the defaults are set, so a saved layout overrides them.
    restoreWindowLayout(this, header, m_settingsPath, Section);
    // A layout saved before the pages had them last, at Qt's width: theirs instead.
    if (placePages())
        m_view->setColumnWidth(HistoryModel::PagesColumn, pagesWidth);
    // A first row selected at once, so the actions have a run to work on.
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    updateCount();
    updateActions();
}

HistoryWindow::~HistoryWindow() = default;

const HistoryRow *HistoryWindow::currentRow() const
{
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    // The current row wins when it is selected; otherwise the lowest selected row number; none
    // when nothing is selected.
    if (current.isValid() && m_view->selectionModel()->isRowSelected(current.row(), {}))
        return &m_model->rowAt(current.row());
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return &m_model->rowAt(std::min_element(rows.begin(), rows.end())->row());
}

void HistoryWindow::applyFilter()
{
    // Stopped first so that a filter applied by Enter or the result box does not run again when
    // the timer fires.
    m_searchTimer->stop();
    HistoryFilter filter{m_searchEdit->text(), std::nullopt};
    const QVariant outcome = m_outcomeBox->currentData();
    if (outcome.isValid())
        filter.outcome = FaxResult(outcome.toInt());
    const HistoryFilter before = m_model->filter();
    // An unchanged filter, e.g. Enter after the timer already applied the text, keeps the rows
    // read, the selection and the scroll as they are.
    if (before.text == filter.text && before.outcome == filter.outcome)
        return;
    m_model->setFilter(filter);
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    m_view->scrollToTop();
    updateActions();
}

void HistoryWindow::reloadKeepingPlace()
{
    // Selection and current row are kept as entry ids, not row numbers, since new runs at the top
    // shift every row down.
    QList<qint64> selected;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        selected.append(m_model->rowAt(index.row()).entry.id);
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    // 0 when there is no current index.
    const qint64 currentId = current.isValid() ? m_model->rowAt(current.row()).entry.id : 0;
    // Whether the view shows the very top, and which run sits at its top edge.
    const bool atTop = m_view->verticalScrollBar()->value() == 0;
    const QModelIndex top = m_view->indexAt(QPoint(0, 0));
    const qint64 topId = top.isValid() ? m_model->rowAt(top.row()).entry.id : 0;

    // Reads as many rows as before; a kept run that is now beyond them cannot be found and leaves
    // the selection.
    m_model->reload();

    QItemSelection selection;
    for (qint64 id : selected) {
        const int row = m_model->rowOfId(id);
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, HistoryModel::ColumnCount - 1));
    }
    const int currentRow = m_model->rowOfId(currentId);
    // NoUpdate moves the current index without touching the selection, which the next step sets in
    // one go.
    if (currentRow >= 0)
        m_view->selectionModel()->setCurrentIndex(m_model->index(currentRow, current.column()),
                                                  QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The first row is selected only when nothing was selected before; a selection whose runs all
    // vanished stays empty.
    if (selection.isEmpty() && currentRow < 0 && m_model->rowCount() > 0 && selected.isEmpty())
        m_view->selectRow(0);
    // At the top, the new runs show; further down, the runs read stay where they were.
    const int topRow = m_model->rowOfId(topId);
    if (atTop || topRow < 0)
        m_view->scrollToTop();
    else
        m_view->scrollTo(m_model->index(topRow, 0), QAbstractItemView::PositionAtTop);
    updateActions();
}

void HistoryWindow::updateCount()
{
    const int count = m_model->totalCount();
    // A journal that could not be read shows its error instead of a count.
    if (!m_model->errorString().isEmpty())
        m_countLabel->setText(QStringLiteral("Historique illisible : %1").arg(m_model->errorString()));
    else if (count == 0)
        m_countLabel->setText(QStringLiteral("Aucun envoi"));
    else
        m_countLabel->setText(QStringLiteral("%1 %2").arg(QLocale(QLocale::French).toString(count),
                                                          count == 1 ? QStringLiteral("envoi") : QStringLiteral("envois")));
}

void HistoryWindow::updateActions()
{
    const HistoryRow *row = currentRow();
    // Open needs at least one document still on disk.
    m_openAction->setEnabled(row && !existingDocuments(row->entry).isEmpty());
    const QString number = row ? row->entry.recipientNumber() : QString();
    m_resendAction->setEnabled(row && !number.isEmpty());
    // Naming needs a number that normalizes to something, reads as fax number text and holds no
    // control character.
    m_nameAction->setEnabled(row && !normalizeFaxNumber(number).isEmpty() && isFaxNumberText(number)
                             && !hasControlCharacter(number));
    // Copy works on the whole selection, not on the current row alone.
    m_copyAction->setEnabled(m_view->selectionModel()->hasSelection());
    // Export depends on the filtered total, not on any selection.
    m_exportAction->setEnabled(m_model->totalCount() > 0);
}

void HistoryWindow::openDocument()
{
    const HistoryRow *row = currentRow();
    // Rechecked here: a document removed since the row was chosen leaves Open disabled and nothing
    // is opened.
    updateActions();  // the file may have gone since the row was chosen
    if (!row || !m_openAction->isEnabled())
        return;
    // Each of a fax's documents still there, in order.
    for (const QString &path : existingDocuments(row->entry)) {
        // When the hook does not take a path, the desktop opens it with the program it uses for
        // that file type.
        if (!openDocumentHook.answer(path))
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

void HistoryWindow::resend()
{
    const HistoryRow *row = currentRow();
    if (!row || !m_resendAction->isEnabled())
        return;
    // A run read from standard input has no path to send again, so the request carries the number
    // and no documents.
    emit resendRequested(row->entry.recipientNumber(),
                         row->entry.documentFromStandardInput() ? QStringList() : row->entry.documentPaths());
}

void HistoryWindow::copyRows()
{
    QModelIndexList indexes = m_view->selectionModel()->selectedRows();
    if (indexes.isEmpty())
        return;
    // Sorted so the copied lines follow the table's order, not the order the rows were clicked.
    std::sort(indexes.begin(), indexes.end());
    QList<HistoryRow> rows;
    for (const QModelIndex &index : indexes)
        rows.append(m_model->rowAt(index.row()));
    QApplication::clipboard()->setText(tabSeparatedText(historyTable(rows)));
}

void HistoryWindow::exportCsv()
{
    const QString title = QStringLiteral("Exporter l'historique en CSV");
    QString file;
    // A test's answer replaces the dialog; an empty path, from either, cancels.
    if (const auto answer = exportDialogHook.answer(title))
        file = *answer;
    else
        file = QFileDialog::getSaveFileName(this, title, QStringLiteral("historique.csv"),
                                            QStringLiteral("Fichiers CSV (*.csv)"));
    if (file.isEmpty())
        return;
    // QSaveFile writes beside the target and replaces it only on commit, so a failed export leaves
    // an existing file as it was.
    QSaveFile out(file);
    // allRows reads every run the filter lets through, not only those loaded in the view.
    if (!out.open(QIODevice::WriteOnly) || out.write(csvBytes(historyTable(m_model->allRows()))) < 0 || !out.commit()) {
        FailureBox::show(this, QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                                   .arg(QDir::toNativeSeparators(file), out.errorString()));
    }
}

void HistoryWindow::nameNumber()
{
    const HistoryRow *row = currentRow();
    if (!row || !m_nameAction->isEnabled())
        return;
    const QString number = row->entry.recipientNumber();
    // A contact built from the normalized number alone, replaced by the journal's contact for this
    // number when it has one.
    Contact contact{0, QString(), normalizeFaxNumber(number), QString()};
    if (const auto known = Journal(m_journalPath).contactForNumber(number))
        contact = *known;
    // Reloaded when edit returns true, so the recipient column shows the new name.
    if (ContactDialog::edit(this, m_journalPath, contact))
        reloadKeepingPlace();
}

void HistoryWindow::closeEvent(QCloseEvent *event)
{
    // The header's widths and order saved on close, for restoreWindowLayout to apply next time.
    saveWindowLayout(this, m_view->horizontalHeader(), m_settingsPath, Section);
    event->accept();
}
