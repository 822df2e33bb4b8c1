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
#include <QObject>
#include <QString>

class QWidget;

// Once, before the first window is made.
void installWindowAccessibility();

void setLeftOutOfAccessibility(QWidget *widget, bool leftOut);

// Words a screen reader says as they come, wherever the user is: a notification
// among the children of its window (its QObject parent), with nothing on screen.
// Orca speaks a notification as it shows; Qt 6.4's AT-SPI bridge drops alerts and
// tells of a new name without the name, and Orca reads inserted text only where
// the focus is.
class AccessibleNotice : public QObject {
    Q_OBJECT
public:
    explicit AccessibleNotice(QWidget *window);

    QWidget *window() const;
    // The last words said, its accessible name; empty until then.
    QString words() const { return m_words; }
    void say(const QString &words);

private:
    QString m_words;
};
