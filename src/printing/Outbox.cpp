#include "Outbox.h"

#include "CupsStatus.h"
#include "FileDescriptor.h"
#include "JobRules.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace printing {
namespace {

OutboxDrop failed(const std::string &why)
{
    OutboxDrop drop;
    drop.why = why;
    return drop;
}

// Opens (creating it 0700 when missing) each folder of path under dir.
FileDescriptor openFolders(FileDescriptor dir, const std::vector<std::string> &path, std::string &why)
{
    for (const std::string &part : path) {
        if (mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "création du dossier " + part + " impossible : " + errorText(errno);
            return {};
        }
        FileDescriptor next(openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!next.isOpen()) {
            why = "ouverture du dossier " + part + " impossible : " + errorText(errno);
            return {};
        }
        dir = std::move(next);
    }
    return dir;
}

bool copyAll(int from, int to)
{
    if (lseek(from, 0, SEEK_SET) != 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(to, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

} // namespace

// Written under a dot name, which the window leaves alone, then given its name by a
// link. Always below the home: a session's XDG_DATA_HOME never reaches a print job,
// so the window of a user who moved it looks elsewhere and never sees the document.
OutboxDrop dropInOutbox(const Account &account, int document, const std::string &name)
{
    std::string why;
    FileDescriptor home(open(account.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!home.isOpen())
        return failed("dossier personnel de " + account.name + " inaccessible : " + errorText(errno));
    const FileDescriptor outbox = openFolders(std::move(home), outboxFolders(), why);
    if (!outbox.isOpen())
        return failed("boîte d'envoi de Zirired : " + why);

    const std::string partial = ".impression-" + std::to_string(getpid()) + ".pdf";
    unlinkat(outbox.get(), partial.c_str(), 0);
    FileDescriptor file(
        openat(outbox.get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        return failed("écriture dans la boîte d'envoi impossible : " + errorText(errno));
    const bool written = copyAll(document, file.get()) && fsync(file.get()) == 0;
    const int writeError = errno;
    file.reset();
    if (!written) {
        unlinkat(outbox.get(), partial.c_str(), 0);
        return failed("écriture dans la boîte d'envoi impossible : " + errorText(writeError));
    }
    for (int number = 1; number <= 1000; ++number) {
        const std::string final = number == 1 ? name : numberedName(name, number);
        // A link fails on an existing name, where a rename would replace it.
        if (linkat(outbox.get(), partial.c_str(), outbox.get(), final.c_str(), 0) == 0) {
            unlinkat(outbox.get(), partial.c_str(), 0);
            OutboxDrop drop;
            drop.dropped = true;
            drop.fileName = final;
            return drop;
        }
        if (errno != EEXIST) {
            const int error = errno;
            unlinkat(outbox.get(), partial.c_str(), 0);
            return failed("dépôt dans la boîte d'envoi impossible : " + errorText(error));
        }
    }
    unlinkat(outbox.get(), partial.c_str(), 0);
    return failed("trop de documents du même nom dans la boîte d'envoi");
}

} // namespace printing
