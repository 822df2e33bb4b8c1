/*
 * Makes the job's document rereadable and checks it. seekableDocument returns the descriptor
 * itself when it can rewind; otherwise it copies the input into an unnamed temporary file held by
 * copy. checkDocument then tests the size and the first bytes through fstat and pread, so it needs
 * the seekable descriptor seekableDocument gives.
 */
#include "DocumentChecks.h"

#include "CupsStatus.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {
namespace {

// An unnamed file the system removes once closed, as std::tmpfile() makes it. Only
// its descriptor is needed: a dup() of it, the same open file, outlives the FILE.
FileDescriptor temporaryFile(std::string &why)
{
    std::FILE *file = std::tmpfile();
    if (!file) {
        why = "fichier temporaire impossible : " + errorText(errno);
        return {};
    }
    FileDescriptor fd(dup(fileno(file)));
    // errno is kept right after dup, before fclose can change it.
    const int error = errno;
    std::fclose(file);
    if (!fd.isOpen())
        why = "fichier temporaire impossible : " + errorText(error);
    return fd;
}

} // namespace

int seekableDocument(int fd, FileDescriptor &copy, std::string &why)
{
    // A pipe cannot seek, so lseek fails and the copy is made; a regular file is used as it is,
    // rewound.
    if (lseek(fd, 0, SEEK_SET) == 0)
        return fd;
    copy = temporaryFile(why);
    if (!copy.isOpen())
        return -1;
    char buffer[65536];
    off_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = "lecture du document impossible : " + errorText(errno);
            return -1;
        }
        if (n == 0)
            break;
        total += n;
        // Counted as it arrives, so an endless pipe stops just past MaxDocumentBytes instead of
        // filling the disk.
        if (total > MaxDocumentBytes) {
            why = "document trop volumineux";
            return -1;
        }
        writeAll(copy.get(), std::string(buffer, std::size_t(n)));
    }
    // Rewound so the caller reads the copy from its first byte.
    if (lseek(copy.get(), 0, SEEK_SET) != 0) {
        why = "fichier temporaire illisible";
        return -1;
    }
    return copy.get();
}

bool checkDocument(int fd, std::string &why)
{
    struct stat info{};
    if (fstat(fd, &info) != 0) {
        why = "document illisible : " + errorText(errno);
        return false;
    }
    if (info.st_size == 0) {
        why = "le document à envoyer est vide";
        return false;
    }
    if (info.st_size > MaxDocumentBytes) {
        why = "document trop volumineux";
        return false;
    }
    char head[1024];
    // Only the first 1024 bytes are searched, and %PDF- may sit anywhere in them: a header after a
    // few bytes of junk still passes.
    const ssize_t n = pread(fd, head, sizeof head, 0);
    if (n <= 0 || std::string(head, std::size_t(n)).find("%PDF-") == std::string::npos) {
        why = "le document reçu n'est pas un PDF";
        return false;
    }
    return true;
}

} // namespace printing
