#pragma once
// « Carnet d'adresses »: the journal's contacts, added, edited and removed through
// ContactDialog; kept up to date when another window or process changes them.
// Opened to choose a recipient, it offers « Choisir » too, which Enter and a double
// click on a contact do then.
#include "core/DialogHook.h"
#include "journal/Contact.h"

#include <QMessageBox>
#include <QWidget>

#include <memory>

class Journal;
class JournalWatcher;
class QAction;
class QPushButton;
class QTableWidget;

class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    AddressBookWindow(const QString &journalPath, const QString &settingsPath, QWidget *parent = nullptr);
    ~AddressBookWindow() override;

    // Reads the contacts again, the one chosen kept chosen.
    void reload();
    // The id of the chosen contact, 0 when none.
    qint64 currentId() const;
    void selectContact(qint64 id);

    // Whether the window is there to choose a contact; it stops being so once closed.
    void setChoosing(bool choosing);
    bool isChoosing() const { return m_choosing; }

    // Test hook: gets the question « Supprimer le contact … ? » instead of the box.
    static DialogHook<QMessageBox::StandardButton> removeConfirmationHook;

signals:
    // After every change made here.
    void contactsChanged();
    // « Choisir »: the contact's number as the book keeps it; the window closes then.
    void contactChosen(const QString &number);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addContact();
    void editContact();
    void removeContact();
    void chooseContact();
    // Enter, or a double click, on a contact.
    void activateContact();
    void updateActions();

    QString m_journalPath;
    QString m_settingsPath;
    // Open as long as the window: a reader's last connection closing would remove the
    // journal's log, and the watcher would see a change.
    std::unique_ptr<Journal> m_reader;
    QList<Contact> m_contacts;  // as listed, a row each
    QTableWidget *m_table = nullptr;
    JournalWatcher *m_watcher = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_removeAction = nullptr;
    QAction *m_chooseAction = nullptr;
    bool m_choosing = false;
};
