/*
 * Asks whether a cover page goes with the fax and for its words. The constructor builds the check
 * box and three fields, fixes their Tab order and loads the given choice through setChoice();
 * choice() reads the widgets back as one value. Nothing is checked or stored here: OK and Annuler
 * only close the dialog, so the caller reads choice() after exec(), and tests reach the widgets
 * through the accessors. The fields stay editable whether or not the box is checked.
 */
#include "gui/CoverDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CoverDialog::CoverDialog(const CoverChoice &choice, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("coverDialog"));
    setWindowTitle(QStringLiteral("Page de garde"));
    m_joinedBox = new QCheckBox(QStringLiteral("&Joindre une page de garde"), this);
    m_joinedBox->setObjectName(QStringLiteral("coverJoinedBox"));
    m_joinedBox->setAccessibleName(QStringLiteral("Joindre une page de garde"));
    m_senderNameEdit = new QLineEdit(this);
    m_senderNameEdit->setObjectName(QStringLiteral("coverSenderNameEdit"));
    m_senderNameEdit->setMinimumWidth(280);
    // The words stay editable without the box checked: kept for when it is.
    m_subjectEdit = new QLineEdit(this);
    m_subjectEdit->setObjectName(QStringLiteral("coverSubjectEdit"));
    m_messageEdit = new QPlainTextEdit(this);
    m_messageEdit->setObjectName(QStringLiteral("coverMessageEdit"));
    // Tab leaves the message for OK, as in every other field: a tab in a fax's message
    // is no help to anyone.
    m_messageEdit->setTabChangesFocus(true);
    // Room for about five lines in the dialog's own font.
    m_messageEdit->setMinimumHeight(5 * fontMetrics().lineSpacing());

    auto *form = new QFormLayout;
    const auto row = [&](const QString &text, QWidget *field, const QString &accessible) {
        auto *label = new QLabel(text, this);
        label->setBuddy(field);
        field->setAccessibleName(accessible);
        form->addRow(label, field);
    };
    row(QStringLiteral("Votre &nom :"), m_senderNameEdit, QStringLiteral("Votre nom"));
    row(QStringLiteral("&Objet :"), m_subjectEdit, QStringLiteral("Objet"));
    row(QStringLiteral("&Message :"), m_messageEdit, QStringLiteral("Message"));

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Accessible names given explicitly, the same words as the visible texts.
    m_buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Annuler"));
    // No check on OK: any words are accepted, empty ones included.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CoverDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CoverDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_joinedBox);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    // Reading order: the choice, its words, then OK and Annuler.
    setTabOrder(m_joinedBox, m_senderNameEdit);
    setTabOrder(m_senderNameEdit, m_subjectEdit);
    setTabOrder(m_subjectEdit, m_messageEdit);
    setTabOrder(m_messageEdit, m_buttons->button(QDialogButtonBox::Ok));
    setTabOrder(m_buttons->button(QDialogButtonBox::Ok), m_buttons->button(QDialogButtonBox::Cancel));

    // Loaded after every widget exists, since setChoice writes to all four.
    setChoice(choice);
    // The focus starts on the check box, at the head of the Tab order set above.
    m_joinedBox->setFocus(Qt::OtherFocusReason);
}

CoverChoice CoverDialog::choice() const
{
    return {m_joinedBox->isChecked(), m_senderNameEdit->text(), m_subjectEdit->text(),
            m_messageEdit->toPlainText()};
}

void CoverDialog::setChoice(const CoverChoice &choice)
{
    m_joinedBox->setChecked(choice.joined);
    m_senderNameEdit->setText(choice.senderName);
    m_subjectEdit->setText(choice.subject);
    m_messageEdit->setPlainText(choice.message);
}
