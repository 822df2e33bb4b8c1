#pragma once
// The program's report of a failure it did not expect: a message box with the
// error icon, titled "Erreur", one OK button, as a platform's default report is.
#include "core/DialogHook.h"

#include <QMessageBox>
#include <QString>

class QWidget;

class FailureBox {
public:
    static void show(QWidget *parent, const QString &text);

    // Test hook: gets the text instead of the box being shown.
    static DialogHook<QMessageBox::StandardButton> testHook;
};
