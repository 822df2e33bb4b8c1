#pragma once
// Key presses of the user never reach the hidden page, which has the keyboard only
// for the key press the program posts itself, and Tab never enters it: a user who
// got in could not get out. Nor do the user's drops reach it. The debug view lets
// the user in.
#include <QObject>

#include <functional>

class QDropEvent;
class QWidget;

class UserKeyFilter : public QObject {
public:
    // Filters view and every widget it has or comes to have (the engine adds its own).
    explicit UserKeyFilter(QWidget *view);

    // Whether the user's keys reach the page: only once the debug view is open.
    void setPassesUserKeys(bool passes);
    // Given the drops on the page that does not take them (entered, moved, dropped);
    // true when it took the drop, which is otherwise refused.
    using DropTaker = std::function<bool(QDropEvent *event)>;
    void setDropTaker(DropTaker taker);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    void keepOutOfTheTabChain(QWidget *widget) const;

    QWidget *m_view;
    bool m_passesUserKeys = false;
    DropTaker m_dropTaker;
};
