#pragma once
// What the command line asks of a terminal: whether a stream is one (for colours and
// a prompt), and a password typed on it without its echo. Qt Core only, and no
// exception: a terminal that cannot be set is simply left as it is.
#include <QtGlobal>

#include <cstdio>
#include <memory>

// Whether stream is a terminal (a console on Windows).
bool isTerminal(std::FILE *stream);

// Turns off the echo of what is typed on input's terminal while it lives, and gives
// the terminal back its settings when it goes. Does nothing when input is not a
// terminal.
class ScopedEchoOff {
public:
    explicit ScopedEchoOff(std::FILE *input);
    ~ScopedEchoOff();
    ScopedEchoOff(const ScopedEchoOff &) = delete;
    ScopedEchoOff &operator=(const ScopedEchoOff &) = delete;

    // Whether input is a terminal, its echo turned off until this object goes.
    bool isActive() const { return m_saved != nullptr; }

private:
    struct Settings;  // the terminal's own, as found
    std::FILE *m_input;
    std::unique_ptr<Settings> m_saved;
};
