/*
 * Writes a string whole, looping over short writes and EINTR, and stops silently at any other
 * failure or a zero-byte write.
 */
#include "FileDescriptor.h"

namespace printing {

void writeAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

} // namespace printing
