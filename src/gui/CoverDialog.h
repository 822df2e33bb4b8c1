#pragma once
// « Page de garde »: whether a cover page goes in front of the documents, and its
// words: the sender's name (kept in the settings file with the choice, as the next
// faxes' default), the subject and a message of several lines (this fax's only).
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QDialogButtonBox;

// What the dialog shows and gives back.
struct CoverChoice {
    bool joined = false;
    QString senderName;
    QString subject;
    QString message;
};

class CoverDialog : public QDialog {
    Q_OBJECT
public:
    explicit CoverDialog(const CoverChoice &choice, QWidget *parent = nullptr);

    // The fields as they are.
    CoverChoice choice() const;
    void setChoice(const CoverChoice &choice);

    QCheckBox *joinedBox() const { return m_joinedBox; }
    QLineEdit *senderNameEdit() const { return m_senderNameEdit; }
    QLineEdit *subjectEdit() const { return m_subjectEdit; }
    QPlainTextEdit *messageEdit() const { return m_messageEdit; }
    QDialogButtonBox *buttons() const { return m_buttons; }

private:
    QCheckBox *m_joinedBox = nullptr;
    QLineEdit *m_senderNameEdit = nullptr;
    QLineEdit *m_subjectEdit = nullptr;
    QPlainTextEdit *m_messageEdit = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
