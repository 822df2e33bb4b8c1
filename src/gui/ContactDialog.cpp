/*
 * Edits one contact: the constructor fills three fields from it, and accept() writes them to the
 * journal. If the journal refuses, the dialog stays open with its message and focus on the field
 * at fault; otherwise the saved form is kept in m_saved and the dialog closes. contact() gives
 * m_saved only once accepted, and the typed fields before that. edit() runs the dialog through
 * exec(), or, while testHook is set, through a loop of hook answers, each one pushed through the
 * same accept().
 */
#include "gui/ContactDialog.h"

#include "core/TextRules.h"
#include "journal/Journal.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ContactDialog::TestAnswer ContactDialog::testHook;

namespace {

// A user who keeps answering the same refused fields would hold a test forever.
constexpr int MaxTestAnswers = 20;

} // namespace

ContactDialog::ContactDialog(const QString &journalPath, const Contact &contact, QWidget *parent)
    : QDialog(parent), m_journalPath(journalPath), m_id(contact.id)
{
    setWindowTitle(contact.id == 0 ? QStringLiteral("Nouveau contact") : QStringLiteral("Modifier le contact"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_numberEdit = new QLineEdit(this);
    m_numberEdit->setObjectName(QStringLiteral("numberEdit"));
    m_noteEdit = new QLineEdit(this);
    m_noteEdit->setObjectName(QStringLiteral("noteEdit"));
    m_nameEdit->setMinimumWidth(260);

    auto *form = new QFormLayout;
    const auto row = [&](const QString &text, QLineEdit *field, const QString &accessible) {
        auto *label = new QLabel(text, this);
        // With a buddy, the label's & letter moves the focus to its field.
        label->setBuddy(field);
        field->setAccessibleName(accessible);
        form->addRow(label, field);
    };
    row(QStringLiteral("&Nom :"), m_nameEdit, QStringLiteral("Nom"));
    row(QStringLiteral("N&uméro de fax :"), m_numberEdit, QStringLiteral("Numéro de fax"));
    row(QStringLiteral("N&ote :"), m_noteEdit, QStringLiteral("Note"));

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0);"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAccessibleName(QStringLiteral("Erreur"));
    m_errorLabel->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Routed to the overridden accept(), so OK always goes through the journal first.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ContactDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ContactDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_errorLabel);
    layout->addWidget(m_buttons);
    setFields(contact);
}

Contact ContactDialog::contact() const
{
    if (result() == Accepted)
        return m_saved;
    // Before acceptance the fields are given as typed, the number not normalized.
    return {m_id, m_nameEdit->text(), m_numberEdit->text(), m_noteEdit->text()};
}

void ContactDialog::setFields(const Contact &contact)
{
    m_nameEdit->setText(contact.name);
    // As it reads: the journal stores it normalized.
    m_numberEdit->setText(faxNumberForDisplay(contact.number));
    m_noteEdit->setText(contact.note);
}

QString ContactDialog::errorText() const
{
    return m_errorLabel->text();
}

void ContactDialog::refuse(const QString &text, QLineEdit *field)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
    // A screen reader reads it with the field the focus goes back to.
    m_nameEdit->setAccessibleDescription(field == m_nameEdit ? text : QString());
    m_numberEdit->setAccessibleDescription(field == m_numberEdit ? text : QString());
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void ContactDialog::accept()
{
    // The journal's own checks: an empty field is refused before the file is touched.
    const Contact typed{m_id, m_nameEdit->text(), m_numberEdit->text(), m_noteEdit->text()};
    Journal journal(m_journalPath);
    Contact saved = typed;
    bool written = false;
    if (m_id == 0) {
        // An empty optional means a refusal; otherwise it holds the new contact's id.
        const auto id = journal.addContact(typed);
        written = bool(id);
        saved.id = id.value_or(0);
    } else {
        written = journal.updateContact(typed);
    }
    // Any refusal not on the name puts the focus on the number.
    if (!written)
        return refuse(journal.errorString(), journal.refusedField() == ContactField::Name ? m_nameEdit : m_numberEdit);
    // Made to match the stored form: the name trimmed, the number trimmed and normalized; the note
    // is left as typed.
    saved.name = saved.name.trimmed();
    saved.number = normalizeFaxNumber(saved.number.trimmed());
    m_saved = saved;
    // Cleared so that errorText() is empty once the contact is saved.
    m_errorLabel->clear();
    m_errorLabel->hide();
    QDialog::accept();
}

bool ContactDialog::edit(QWidget *parent, const QString &journalPath, Contact &contact)
{
    ContactDialog dialog(journalPath, contact, parent);
    if (testHook) {
        QString message = dialog.windowTitle();
        // Each round the hook sees the fields and the last message: the title at first, then the
        // journal's refusal. If a number is refused once, the second round gets that refusal's
        // text, and an accepted third answer returns true.
        for (int answer = 0; answer < MaxTestAnswers; ++answer) {
            const std::optional<Contact> typed = testHook(dialog.contact(), message);
            if (!typed)
                return false;
            dialog.m_nameEdit->setText(typed->name);
            dialog.m_numberEdit->setText(typed->number);
            dialog.m_noteEdit->setText(typed->note);
            dialog.accept();
            // result() becomes Accepted only when accept() got through to QDialog::accept.
            if (dialog.result() == Accepted) {
                contact = dialog.contact();
                return true;
            }
            message = dialog.errorText();
        }
        // Twenty refusals in a row end as if Annuler had been pressed.
        return false;
    }
    if (dialog.exec() != Accepted)
        return false;
    contact = dialog.contact();
    return true;
}
