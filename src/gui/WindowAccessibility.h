#pragma once
// What a screen reader is told about our windows. A window made of a plain QWidget
// reads as a frame with its title, as QDialog and QMainWindow do, rather than as
// an unnamed filler; a widget left out (the hidden browser, a page no user reads)
// is not among the window's children; and a window never shown is not among the
// application's.
//
// A password field (a line edit whose echo mode is not Normal) gives a screen reader
// its mask, one character as shown for each one typed, and never its characters: not
// in its text, nor in the events that tell of its changes, which Qt fills with the
// typed text whatever the echo mode.
class QWidget;

// Once, before the first window is made.
void installWindowAccessibility();

void setLeftOutOfAccessibility(QWidget *widget, bool leftOut);
