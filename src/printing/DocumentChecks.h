#pragma once
// The job's document before anything is done with it: a file that can be read
// from its start again, of a size the site could take, and a PDF.
#include "FileDescriptor.h"

#include <string>
#include <sys/types.h>

namespace printing {

// Larger than any fax the site would take.
constexpr off_t MaxDocumentBytes = 100 * 1024 * 1024;

// The job's document (fd) as a descriptor that can be read from its start again:
// fd itself when it can, else that of copy, an unnamed temporary file of the user's
// holding what a pipe (a filter's output) gave. -1 and why when it cannot be had.
int seekableDocument(int fd, FileDescriptor &copy, std::string &why);

// Refuses an empty document, one too large, or one that is no PDF (a raw job, say).
bool checkDocument(int fd, std::string &why);

} // namespace printing
