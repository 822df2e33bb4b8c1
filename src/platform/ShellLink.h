#pragma once
// The "Send To" shortcut: a shell link on Windows, a desktop entry elsewhere, where
// the program then shows in the "Open With" choices for PDF documents.
#include <QString>

// The shell's Send To folder (CSIDL_SENDTO in the Windows headers).
constexpr int CSIDL_SENDTO_ID = 9;

// The folder for a shell special folder, or an empty string when it cannot be
// determined. Elsewhere than on Windows only CSIDL_SENDTO_ID is known: it is the
// user's applications folder ($XDG_DATA_HOME/applications, else
// $HOME/.local/share/applications, absolute paths only). The folder may not exist yet.
QString SpecialFolderPath(int csidl);

// Writes the shortcut <folder>/<name>.lnk (Windows) or <folder>/<name>.desktop
// starting targetPath in workingDir, replacing any previous one; creates the folder
// when missing. Throws Error when the shortcut cannot be written.
void WriteShellLink(const QString &folder, const QString &name, const QString &targetPath,
                    const QString &workingDir);

#ifndef Q_OS_WIN
// One argument of a desktop entry's Exec line, quoted as that format wants, before
// the escaping that every string value of the file gets on top.
QString DesktopExecQuote(const QString &arg);

// A string value of a desktop entry escaped (backslash, tab, blanks at either end).
// Other control characters, line breaks included, are left as they are: callers
// refuse them.
QString DesktopEscapeStringValue(const QString &value);
#endif
