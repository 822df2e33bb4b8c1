#include "FileOwnership.h"

#ifdef _WIN32

#include <windows.h>

bool filesHaveOwners()
{
    return false;
}

// Everything is taken for the user's own: Windows keeps no owner this program could
// compare, and the save follows no link there anyway.
PathEntry pathEntry(const std::string &path)
{
    PathEntry entry;
    entry.ours = true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        entry.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
            ? PathKind::Missing
            : PathKind::Inaccessible;
    } else {
        entry.kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? PathKind::Link : PathKind::NotLink;
    }
    return entry;
}

std::optional<std::string> linkTarget(const std::string &)
{
    return std::nullopt;
}

std::optional<FileAccess> fileAccess(int)
{
    return FileAccess{};
}

// Modes are left alone: a file's rights come from its folder there, and the one
// permission Qt knows on Windows, read-only, a file we just made has not.
bool makePrivate(int)
{
    return true;
}

bool takeAccess(int, const FileAccess &)
{
    return true;
}

#else

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

bool filesHaveOwners()
{
    return true;
}

PathEntry pathEntry(const std::string &path)
{
    PathEntry entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        entry.kind = errno == ENOENT ? PathKind::Missing : PathKind::Inaccessible;
        return entry;
    }
    entry.kind = S_ISLNK(info.st_mode) ? PathKind::Link : PathKind::NotLink;
    entry.ours = info.st_uid == ::geteuid();
    return entry;
}

std::optional<std::string> linkTarget(const std::string &path)
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size <= 0 || size_t(size) >= sizeof target)
        return std::nullopt;
    return std::string(target, size_t(size));
}

std::optional<FileAccess> fileAccess(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    FileAccess access;
    access.owner = info.st_uid;
    access.group = info.st_gid;
    access.mode = info.st_mode & 0777;
    access.ours = info.st_uid == ::geteuid();
    return access;
}

bool makePrivate(int descriptor)
{
    return ::fchmod(descriptor, 0600) == 0;
}

// Root saving a user's file leaves it theirs.
bool takeAccess(int descriptor, const FileAccess &previous)
{
    mode_t mode = previous.mode;
    if (::fchown(descriptor, uid_t(previous.owner), gid_t(previous.group)) != 0
        && ::fchown(descriptor, uid_t(-1), gid_t(previous.group)) != 0)
        mode &= 0700;
    return ::fchmod(descriptor, mode) == 0;
}

#endif
