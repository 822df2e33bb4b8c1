/*
 * Shows the error box, unless the test hook is given the text first, in which case no box appears.
 */
#include "gui/FailureBox.h"

#include "gui/BoxText.h"

DialogHook<QMessageBox::StandardButton> FailureBox::testHook;

void FailureBox::show(QWidget *parent, const QString &text)
{
    if (testHook.answer(text))
        return;
    QMessageBox::critical(parent, QStringLiteral("Erreur"), boxText(text), QMessageBox::Ok);
}
