#pragma once
// The status log under the window's fields: a row a line, its text as shown and
// its kind in StatusKindRole, drawn by StatusLineDelegate. Its action Copy
// (Ctrl+C, context menu) gives the texts, for a bug report. With the focus, it frames
// the row the keyboard is on, or itself while it has no row.
#include "core/StatusLine.h"

#include <QListWidget>

// A line's kind in words, as a screen reader says it after the line.
QString statusKindDescription(StatusKind kind);

class StatusLog : public QListWidget {
    Q_OBJECT
public:
    explicit StatusLog(QWidget *parent = nullptr);

    // Appends a line, keeps the newest line the last visible one, and paints at once;
    // a failure is announced to a screen reader.
    void addLine(const StatusLine &line);

    // To the clipboard, one a line: the texts of the selected rows in the log's
    // order, or of the whole log when none is selected.
    void copyLines() const;

protected:
    // Reached with the keyboard, the log is on its newest line.
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
