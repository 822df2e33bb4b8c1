/*
 * Shows the journal's contacts in a read-only table, one row per entry of m_contacts in the same
 * order, each row's first cell holding the contact's id under IdRole. The selected row is the
 * current contact, read back by currentId(), with 0 for none. reload() refills the table from
 * m_reader whenever JournalWatcher reports a change or after a change made here, and keeps the
 * same contact selected where it can. Adding, editing and removing write through a Journal opened
 * for that one call, then reload and emit contactsChanged. Choosing closes the window and emits
 * the number.
 */
#include "gui/AddressBookWindow.h"

#include "core/TextRules.h"
#include "gui/ActionButtons.h"
#include "gui/ContactDialog.h"
#include "gui/FailureBox.h"
#include "gui/JournalWatcher.h"
#include "gui/WindowLayout.h"
#include "journal/Journal.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

DialogHook<QMessageBox::StandardButton> AddressBookWindow::removeConfirmationHook;

namespace {

const QString Section = QStringLiteral("AddressBookWindow");
// The role that holds the contact's id on column 0; every lookup by id goes through it.
constexpr int IdRole = Qt::UserRole + 1;

} // namespace

AddressBookWindow::AddressBookWindow(const QString &journalPath, const QString &settingsPath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_journalPath(journalPath), m_settingsPath(settingsPath),
      m_reader(std::make_unique<Journal>(journalPath))
{
    setWindowTitle(QStringLiteral("Carnet d'adresses"));
    setObjectName(QStringLiteral("AddressBookWindow"));

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("contactsView"));
    m_table->setAccessibleName(QStringLiteral("Carnet d'adresses"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Numéro"), QStringLiteral("Note")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons instead of stepping from cell to cell.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 220);
    m_table->setColumnWidth(1, 130);
    // The context menu lists the actions that makeWindowAction adds to the table.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_chooseAction = makeWindowAction(this, m_table, QStringLiteral("&Choisir"), {}, "chooseAction",
                                      &AddressBookWindow::chooseContact);
    // Hidden until setChoosing(true); its button follows through visibleChanged.
    m_chooseAction->setVisible(false);
    m_addAction = makeWindowAction(this, m_table, QStringLiteral("&Ajouter…"),
                                   {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)}, "addAction",
                                   &AddressBookWindow::addContact);
    m_editAction = makeWindowAction(this, m_table, QStringLiteral("&Modifier…"), {QKeySequence(Qt::Key_F2)},
                                    "editAction", &AddressBookWindow::editContact);
    m_removeAction = makeWindowAction(this, m_table, QStringLiteral("&Supprimer"),
                                      {QKeySequence(QKeySequence::Delete)}, "removeAction",
                                      &AddressBookWindow::removeContact);
    // The order of this list is the order of the buttons, and of Tab among them.
    QHBoxLayout *buttons = makeActionButtons(this, {m_chooseAction, m_addAction, m_editAction, m_removeAction});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    connect(m_table, &QAbstractItemView::activated, this, &AddressBookWindow::activateContact);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookWindow::updateActions);
    m_watcher = new JournalWatcher(journalPath, this);
    connect(m_watcher, &JournalWatcher::changed, this, &AddressBookWindow::reload);

    resize(620, 400);
    // Resized first, so whatever restoreWindowLayout applies comes after the default size.
    restoreWindowLayout(this, m_table->horizontalHeader(), m_settingsPath, Section);
    reload();
    // The first row is selected so that the keyboard has a contact to act on from the start.
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
    updateActions();
}

AddressBookWindow::~AddressBookWindow() = default;

qint64 AddressBookWindow::currentId() const
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    // Selection is by whole rows, one at a time, so every selected item shares one row; the id
    // comes from that row's first cell, whichever cell was listed first.
    return selected.isEmpty() ? 0 : m_table->item(selected.first()->row(), 0)->data(IdRole).toLongLong();
}

void AddressBookWindow::selectContact(qint64 id)
{
    // A linear search; when no row has the id, the selection is left as it was.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->data(IdRole).toLongLong() == id) {
            m_table->selectRow(row);
            m_table->scrollToItem(m_table->item(row, 0));
            return;
        }
    }
}

void AddressBookWindow::reload()
{
    // Read before setRowCount(0) below, which drops the items and the selection with them.
    const qint64 chosen = currentId();
    const int chosenRow = m_table->currentRow();
    m_contacts = m_reader->contacts();
    // Emptied first, so that no old item survives even when the count is unchanged.
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_contacts.size()));
    for (int row = 0; row < m_contacts.size(); ++row) {
        const Contact &contact = m_contacts.at(row);
        auto *name = new QTableWidgetItem(contact.name);
        name->setData(IdRole, contact.id);
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, new QTableWidgetItem(faxNumberForDisplay(contact.number)));
        m_table->setItem(row, 2, new QTableWidgetItem(contact.note));
    }
    if (chosen != 0)
        selectContact(chosen);
    // The contact chosen is gone: the one that took its place, for the keyboard's sake.
    if (chosen != 0 && currentId() == 0 && m_table->rowCount() > 0)
        m_table->selectRow(qMin(chosenRow, m_table->rowCount() - 1));
    updateActions();
}

void AddressBookWindow::setChoosing(bool choosing)
{
    m_choosing = choosing;
    m_chooseAction->setVisible(choosing);
    if (choosing)
        m_table->setFocus(Qt::OtherFocusReason);
}

void AddressBookWindow::activateContact()
{
    // Edited, unless the window was opened to choose one.
    if (m_choosing)
        chooseContact();
    else
        editContact();
}

void AddressBookWindow::chooseContact()
{
    const qint64 id = currentId();
    if (id == 0 || !m_choosing)
        return;
    // The selected row indexes m_contacts directly, because reload() fills both in the same order.
    const QString number = m_contacts.at(m_table->selectedItems().first()->row()).number;
    // Closed before the signal, so closeEvent has already ended choosing and saved the layout when
    // a receiver acts on the number.
    close();
    emit contactChosen(number);
}

void AddressBookWindow::updateActions()
{
    const bool chosen = currentId() != 0;
    m_chooseAction->setEnabled(chosen);
    m_editAction->setEnabled(chosen);
    m_removeAction->setEnabled(chosen);
}

void AddressBookWindow::addContact()
{
    // An id of 0 makes ContactDialog add a new contact; on success edit() hands it back with the
    // id it was given.
    Contact contact;
    if (!ContactDialog::edit(this, m_journalPath, contact))
        return;
    reload();
    selectContact(contact.id);
    emit contactsChanged();
}

void AddressBookWindow::editContact()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    // A copy of the selected contact, so the dialog opens on its current fields.
    Contact contact = m_contacts.at(m_table->selectedItems().first()->row());
    if (!ContactDialog::edit(this, m_journalPath, contact))
        return;
    reload();
    selectContact(id);
    emit contactsChanged();
}

void AddressBookWindow::removeContact()
{
    const qint64 id = currentId();
    if (id == 0)
        return;
    const QString name = m_contacts.at(m_table->selectedItems().first()->row()).name;
    const QString question = QStringLiteral("Supprimer le contact %1 ?").arg(name);
    // No by default, so only an explicit Yes removes anything.
    QMessageBox::StandardButton answer = QMessageBox::No;
    if (const auto hooked = removeConfirmationHook.answer(question))
        answer = *hooked;
    else {
        // The buttons say what they do, whatever translation of Qt is found.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Supprimer le contact"), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Supprimer"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Annuler"));
        // Both Enter and Esc leave the contact in place.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        // exec() returns the standard button clicked, which is cast back to it.
        answer = QMessageBox::StandardButton(box.exec());
    }
    if (answer != QMessageBox::Yes)
        return;
    // A writer opened only for this removal, distinct from m_reader.
    Journal journal(m_journalPath);
    const bool removed = journal.removeContact(id);
    // Reloaded whatever the outcome, so the table shows what the journal now holds before any
    // failure box appears.
    reload();
    if (!removed) {
        FailureBox::show(this, QStringLiteral("Le contact %1 n'a pas pu être supprimé : %2").arg(name, journal.errorString()));
        return;
    }
    emit contactsChanged();
}

void AddressBookWindow::closeEvent(QCloseEvent *event)
{
    // Choosing ends with each close, so the next opening is a plain one unless setChoosing(true)
    // is called again.
    setChoosing(false);
    saveWindowLayout(this, m_table->horizontalHeader(), m_settingsPath, Section);
    event->accept();
}
