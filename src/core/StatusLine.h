#pragma once
// A line of the status log: its kind, and the text shown. The window keeps the kind
// in a role of its own; prefixed() writes it as the first three characters ("cmd",
// "inf", "err"), the form the --timings lines and the tests use.
#include <QMetaType>
#include <QString>

enum class StatusKind {
    Command,  // a stage begins: "cmd", drawn green
    Info,     // a result: "inf", drawn black
    Failure,  // "err", drawn red
};

struct StatusLine {
    StatusKind kind = StatusKind::Info;
    QString text;

    static StatusLine command(const QString &text) { return {StatusKind::Command, text}; }
    static StatusLine info(const QString &text) { return {StatusKind::Info, text}; }
    static StatusLine failure(const QString &text) { return {StatusKind::Failure, text}; }

    // The line as the log keeps it, its kind as a three-letter prefix.
    QString prefixed() const;

    bool operator==(const StatusLine &other) const { return kind == other.kind && text == other.text; }
};

Q_DECLARE_METATYPE(StatusLine)
