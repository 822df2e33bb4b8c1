// The Windows side of the file owners and modes, on a Windows API (Wine in CI): what
// the settings file's save is told there. No owner to compare, so no link followed,
// every file the user's own, modes left as the folder gives them; and a file saved
// after the calls is still one the user can write.
// Built alone with FileOwnership.cpp; no Qt. It writes under the temporary folder of
// a throw-away Wine prefix (scripts/test-windows).
#include "FileOwnership.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

bool g_failed = false;

void Check(bool holds, const char *what)
{
    std::printf("%s  %s\n", holds ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!holds)
        g_failed = true;
}

std::string TemporaryFolder()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD size = GetTempPathA(sizeof buffer, buffer);
    return size > 0 && size < sizeof buffer ? std::string(buffer, size) : std::string("C:\\");
}

} // namespace

int main()
{
    const std::string folder = TemporaryFolder() + "zirired-fileownership";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "\\zirired.ini";
    const std::string absent = folder + "\\absent.ini";
    DeleteFileA(file.c_str());

    Check(!filesHaveOwners(), "no owners to compare: the save follows no link");

    Check(pathEntry(absent).kind == PathKind::Missing, "a missing file is missing");
    Check(pathEntry(folder + "\\no-folder\\zirired.ini").kind == PathKind::Missing,
          "a file in a missing folder is missing");
    const PathEntry folderEntry = pathEntry(folder);
    Check(folderEntry.kind == PathKind::NotLink && folderEntry.ours, "a folder is no link, and ours");

    const int fd = _open(file.c_str(), _O_CREAT | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    Check(fd >= 0, "the file can be made");
    const PathEntry fileEntry = pathEntry(file);
    Check(fileEntry.kind == PathKind::NotLink && fileEntry.ours, "a plain file is no link, and ours");
    Check(!linkTarget(file).has_value(), "no link target is read");

    const std::optional<FileAccess> access = fileAccess(fd);
    Check(access.has_value() && access->ours, "an open file's access is known, and ours");
    Check(makePrivate(fd), "a new file's mode is never a failure");
    Check(access.has_value() && takeAccess(fd, *access), "an old file's mode is never a failure");
    Check(_write(fd, "[Connection]\r\n", 14) == 14, "the file is still written after them");
    _close(fd);
    const DWORD attributes = GetFileAttributesA(file.c_str());
    Check(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY),
          "the saved file is not read-only");

    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
    return g_failed ? 1 : 0;
}
