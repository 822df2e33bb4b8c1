/*
 * Shows the program's information box unless the test hook answers first, taking the text instead.
 */
#include "gui/InformationBox.h"

DialogHook<QMessageBox::StandardButton> InformationBox::testHook;

void InformationBox::show(QWidget *parent, const QString &text)
{
    // Any answer from the hook means no box appears and nothing waits for a click.
    if (testHook.answer(text))
        return;
    QMessageBox::information(parent, QStringLiteral("Information"), text, QMessageBox::Ok);
}
