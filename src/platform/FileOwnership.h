#pragma once
// Owners, modes and symbolic links of files, where the system has them (POSIX): what
// the settings file's save asks before it replaces a file. The system's calls alone,
// no Qt, so that a cross compiler builds the Windows side too. A path is the system's
// bytes for a name (QFile::encodeName).
#include <optional>
#include <string>

// Whether files have owners this program can check and modes it can keep. Not on
// Windows: there the save follows no link, having no owner to compare.
bool filesHaveOwners();

// What a path names, its last link not followed (lstat). Inaccessible: the system
// cannot say (a folder on the way not searchable, say).
enum class PathKind { Missing, Inaccessible, Link, NotLink };

struct PathEntry {
    PathKind kind = PathKind::Inaccessible;
    bool ours = false; // owned by the effective user; always on Windows
};

PathEntry pathEntry(const std::string &path);

// The target stored in the link at path, relative to the link's folder unless it
// starts with '/'. Nothing when it cannot be read or does not fit in PATH_MAX bytes,
// and always nothing on Windows.
std::optional<std::string> linkTarget(const std::string &path);

// The owner, group and permission bits of an open file.
struct FileAccess {
    unsigned long owner = 0;
    unsigned long group = 0;
    unsigned mode = 0600; // the nine permission bits
    bool ours = true;     // owned by the effective user; always on Windows
};

// Of the file open on descriptor (fstat); nothing when the system cannot tell.
std::optional<FileAccess> fileAccess(int descriptor);

// The file open on descriptor made readable and writable by its owner only (0600).
bool makePrivate(int descriptor);

// The file open on descriptor given previous's mode and, where this user may, its
// owner and group. Where the group cannot be kept, group and others lose their rights
// rather than pass them to another group.
bool takeAccess(int descriptor, const FileAccess &previous);
