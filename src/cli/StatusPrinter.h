#pragma once
// How the command line writes a send's lines on standard error: on a terminal,
// failures in red and stages in green; elsewhere plain, failures after "error: ",
// for a script or a log to find them.
#include "core/StatusLine.h"

#include <QString>

#include <cstdio>

// text and a line feed, in the local encoding, flushed at once.
void writeLine(std::FILE *stream, const QString &text);

class StatusPrinter {
public:
    // In colours when stream is a terminal.
    explicit StatusPrinter(std::FILE *stream = stderr);
    StatusPrinter(std::FILE *stream, bool colours);

    // A status line of the submission.
    void print(const StatusLine &line) const;
    // A failure of the send, said as the log says it (in red, or after "error: ").
    void printFailure(const QString &text) const;
    // A fault of the command line itself, or a refusal: after "error: ", in red or not.
    void printError(const QString &text) const;

private:
    std::FILE *m_stream;
    bool m_colours;
};
