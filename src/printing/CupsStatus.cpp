/*
 * Writes one status line to standard error, its text made printable, and turns an errno into its
 * system message.
 */
#include "CupsStatus.h"

#include "FileDescriptor.h"
#include "JobRules.h"

#include <cstring>
#include <unistd.h>

namespace printing {

void say(const char *prefix, const std::string &text)
{
    writeAll(STDERR_FILENO, prefix + printableLine(text) + "\n");
}

std::string errorText(int error)
{
    return std::strerror(error);
}

} // namespace printing
