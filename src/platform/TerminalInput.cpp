/*
 * Turns a stream's terminal echo off for the lifetime of a ScopedEchoOff and tells whether a
 * stream is a terminal. A Windows console version and a POSIX termios version are chosen at build
 * time. The constructor records the settings it found in m_saved before changing them, and the
 * destructor writes back only those, so a stream that is no terminal is never touched.
 */
#include "platform/TerminalInput.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

struct ScopedEchoOff::Settings {
    HANDLE console;
    DWORD mode;
};

bool isTerminal(std::FILE *stream)
{
    return _isatty(_fileno(stream));
}

ScopedEchoOff::ScopedEchoOff(std::FILE *input) : m_input(input)
{
    // A file or a pipe has no console mode.
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return;
    // Saved before the change, so the destructor puts back exactly the mode found.
    m_saved.reset(new Settings{console, mode});
    SetConsoleMode(console, mode & ~DWORD(ENABLE_ECHO_INPUT));
}

ScopedEchoOff::~ScopedEchoOff()
{
    if (m_saved)
        SetConsoleMode(m_saved->console, m_saved->mode);
}

#else

struct ScopedEchoOff::Settings {
    termios terminal;
};

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream));
}

ScopedEchoOff::ScopedEchoOff(std::FILE *input) : m_input(input)
{
    const int fd = ::fileno(input);
    termios found{};
    if (!::isatty(fd) || ::tcgetattr(fd, &found) != 0)
        return;
    m_saved.reset(new Settings{found});
    termios quiet = found;
    // TCSAFLUSH also discards input typed but not yet read, so nothing typed before the prompt
    // ends up in the password.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
}

ScopedEchoOff::~ScopedEchoOff()
{
    if (m_saved)
        ::tcsetattr(::fileno(m_input), TCSAFLUSH, &m_saved->terminal);
}

#endif
