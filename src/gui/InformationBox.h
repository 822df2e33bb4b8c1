#pragma once
// The program's information message box (title "Information", one OK button).
#include "core/DialogHook.h"

#include <QMessageBox>
#include <QString>

class QWidget;

class InformationBox {
public:
    static void show(QWidget *parent, const QString &text);

    // Test hook: gets the text instead of the box being shown.
    static DialogHook<QMessageBox::StandardButton> testHook;
};
