#pragma once
// The Windows shell link, in the Windows API alone (no Qt), so that it can be
// compiled on its own by a cross compiler.
#include <string>

// The file-system path of a shell special folder; empty when it cannot be determined.
std::wstring ShellSpecialFolderPath(int csidl);

// Saves a link at linkPath to target, started in workingDir (a trailing backslash is
// added when missing); false when it could not be saved, or when target or workingDir
// does not fit in MAX_PATH characters with its null.
bool SaveShellLink(const std::wstring &linkPath, const std::wstring &target,
                   const std::wstring &workingDir);
