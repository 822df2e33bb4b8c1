#pragma once
// The program's entry in the desktop's "Send To" choices: a shell link in the Send
// To folder on Windows; elsewhere a desktop entry in the user's applications
// folder, which puts the program in the "Open With" choices for PDF documents.
#include <QString>

// The folder the entry goes in, or an empty string when it cannot be determined.
// Elsewhere than on Windows: $XDG_DATA_HOME/applications, else
// $HOME/.local/share/applications, absolute paths only. The folder may not exist yet.
QString sendToFolder();

// Writes <folder>/<name>.lnk (Windows) or <folder>/<name>.desktop starting
// targetPath in workingDir, replacing any previous one; creates the folder when
// missing. False when the entry cannot be written, errorString (when given) saying
// why in French.
bool writeSendToEntry(const QString &folder, const QString &name, const QString &targetPath,
                      const QString &workingDir, QString *errorString);

// The entry <name> for the program, started in the program's folder, written in
// sendToFolder(); nothing is written when that folder cannot be determined, which is
// no failure. False as writeSendToEntry.
bool installSendToEntry(const QString &name, const QString &programPath, QString *errorString);

// At every start. Not installed, the program writes its entry <name> (see
// installSendToEntry). Installed on Linux, the package's launcher offers it, so no
// entry is written, and one this same program wrote earlier is removed.
// False when an entry cannot be written, errorString (when given) saying why.
bool registerWithDesktop(const QString &name, const QString &programPath, bool installed,
                         QString *errorString);

#ifndef Q_OS_WIN
// One argument of a desktop entry's Exec line, quoted as that format wants, before
// the escaping that every string value of the file gets on top.
QString desktopExecQuote(const QString &arg);

// A string value of a desktop entry escaped (backslash, tab, blanks at either end).
// Other control characters, line breaks included, are left as they are: callers
// refuse them.
QString desktopEscapeStringValue(const QString &value);
#endif
