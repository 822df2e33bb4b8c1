#pragma once
// Key presses of the user never reach the hidden page, which has the keyboard only
// for the key press the program posts itself; the debug view lets the user in.
#include <QObject>

class QWidget;

class UserKeyFilter : public QObject {
public:
    // Filters view and every widget it has or comes to have (the engine adds its own).
    explicit UserKeyFilter(QWidget *view);

    // Whether the user's keys reach the page: only once the debug view is open.
    void setPassesUserKeys(bool passes) { m_passesUserKeys = passes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);

    bool m_passesUserKeys = false;
};
