#pragma once
// A descriptor the backend opened, and writing a whole buffer to one.
#include <cerrno>
#include <string>
#include <unistd.h>
#include <utility>

namespace printing {

// Owns one open descriptor and closes it when it goes, so that a job refused half-way
// leaves nothing open behind it. Moved, never copied: one owner closes it once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    // -1 when it holds none.
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Gives the descriptor up, open: closing it is the caller's.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held, if any, and holds fd. errno is left as it was: a
    // failure being reported is never replaced by the close's.
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            const int error = errno;
            close(m_fd);
            errno = error;
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Writes text whole, again after a signal; stops quietly at the first failure.
void writeAll(int fd, const std::string &text);

} // namespace printing
