#pragma once
// The status log under the window's fields: a row a line, its text as shown and
// its kind in StatusKindRole, drawn by StatusLineDelegate. Its action Copy
// (Ctrl+C, context menu) gives the texts, for a bug report. With the focus, it frames
// the row the keyboard is on, or itself while it has no row.
#include "core/StatusLine.h"

#include <QListWidget>
#include <QPointer>

class AccessibleNotice;

// A line's kind in words, as a screen reader says it after the line.
QString statusKindDescription(StatusKind kind);

class StatusLog : public QListWidget {
    Q_OBJECT
public:
    explicit StatusLog(QWidget *parent = nullptr);

    // Appends a line, keeps the newest line the last visible one, and paints at once;
    // a failure raises an alert, which Qt 6.4's AT-SPI bridge drops.
    void addLine(const StatusLine &line);

    // To the clipboard, one a line: the texts of the selected rows in the log's
    // order, or of the whole log when none is selected.
    void copyLines() const;

    // Says the lines that end a run, the rows from `firstRow` on after its last stage
    // line (its outcome, and what followed), to a screen reader at once, wherever the
    // user is; nothing when the run added none.
    void announceEnding(int firstRow);

protected:
    // Reached with the keyboard, the log is on its newest line.
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AccessibleNotice> m_notice;  // the window's, made on the first announcement
};
