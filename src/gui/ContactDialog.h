#pragma once
// The dialog of one contact of the address book: its name, fax number and note.
// OK writes it to the journal; a refusal is shown in the dialog, which stays open on
// the field at fault.
#include "journal/Contact.h"

#include <QDialog>

#include <functional>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class ContactDialog : public QDialog {
    Q_OBJECT
public:
    // A new contact when contact.id is 0, else the contact of that id.
    ContactDialog(const QString &journalPath, const Contact &contact, QWidget *parent = nullptr);

    // The fields as they are, and, once accepted, as saved (the number normalized).
    Contact contact() const;
    void setFields(const Contact &contact);
    // The refusal shown, empty when none.
    QString errorText() const;

    void accept() override;

    // Shows the dialog, or asks the test hook; true when the contact was saved, then
    // given back in contact.
    static bool edit(QWidget *parent, const QString &journalPath, Contact &contact);

    // Test hook: while set, edit() shows nothing and asks it instead, with the fields
    // as the dialog shows them and its message (its title, then each refusal); it
    // answers the fields as the user leaves them on OK, or nothing for Annuler.
    using TestAnswer = std::function<std::optional<Contact>(const Contact &shown, const QString &message)>;
    static TestAnswer testHook;

private:
    void refuse(const QString &text, QLineEdit *field);

    QString m_journalPath;
    qint64 m_id = 0;
    Contact m_saved;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_numberEdit = nullptr;
    QLineEdit *m_noteEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
