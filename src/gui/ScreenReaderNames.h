#pragma once
// What a screen reader says of the main window's controls, the texts on screen kept
// as they are: each field named by its label, the browse button and the log named,
// the hidden browser left out.
namespace Ui {
class MainWindow;
}

class QWidget;

void nameForScreenReaders(Ui::MainWindow &ui, QWidget *hiddenBrowser);
