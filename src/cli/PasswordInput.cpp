/*
 * Reads one password line from standard input. Echo is turned off during the read, and a prompt
 * goes to standard error only when echo could actually be turned off.
 */
#include "cli/PasswordInput.h"

#include "platform/TerminalInput.h"

#include <cstdio>
#include <iostream>
#include <string>

QString readPasswordLine()
{
    std::string line;
    bool prompted = false;
    {
        const ScopedEchoOff echoOff(stdin);
        prompted = echoOff.isActive();
        if (prompted)
            std::fputs(QStringLiteral("Mot de passe : ").toLocal8Bit().constData(), stderr);
        std::getline(std::cin, line);
    }
    if (prompted)
        std::fputc('\n', stderr);  // the line feed typed was not echoed either
    // Strips the carriage return left by CRLF input; getline has already removed the LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}
