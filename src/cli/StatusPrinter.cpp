/*
 * Writes status lines to a stream one at a time, flushing each one. ANSI colour codes are added
 * only when the printer was built with colours on.
 */
#include "cli/StatusPrinter.h"

#include "platform/TerminalInput.h"

void writeLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Each line is flushed so it is out before the send goes on, whatever buffering the stream
    // has.
    std::fflush(stream);
}

StatusPrinter::StatusPrinter(std::FILE *stream) : StatusPrinter(stream, isTerminal(stream))
{
}

StatusPrinter::StatusPrinter(std::FILE *stream, bool colours) : m_stream(stream), m_colours(colours)
{
}

void StatusPrinter::print(const StatusLine &line) const
{
    switch (line.kind) {
    case StatusKind::Failure:
        printFailure(line.text);
        break;
    case StatusKind::Command:
        writeLine(m_stream, m_colours ? QStringLiteral("\x1b[32m%1\x1b[0m").arg(line.text) : line.text);
        break;
    case StatusKind::Info:
        writeLine(m_stream, line.text);
        break;
    }
}

void StatusPrinter::printFailure(const QString &text) const
{
    // Without colours a failure also gets the "error: " prefix, so it reads like printError. With
    // colours only printError adds the prefix.
    writeLine(m_stream, m_colours ? QStringLiteral("\x1b[31m%1\x1b[0m").arg(text) : QStringLiteral("error: ") + text);
}

void StatusPrinter::printError(const QString &text) const
{
    writeLine(m_stream,
              m_colours ? QStringLiteral("\x1b[31merror: %1\x1b[0m").arg(text) : QStringLiteral("error: ") + text);
}
