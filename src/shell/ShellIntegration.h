#pragma once
// How the program meets the desktop: its Send To shortcut, and the document it is
// started with.
#include <QString>
#include <QStringList>

// Writes the shortcut <name> to the program into the special folder csidl, starting
// in the program's folder. Does nothing when the folder cannot be determined.
// Throws Error when the shortcut cannot be written.
void CreateSendToShortcut(int csidl, const QString &name, const QString &programPath);

// The document given as the first argument (arguments[0] being the program): its path
// when it names an existing file with extension ".pdf" in any case, else an empty string.
QString DocumentArgument(const QStringList &arguments);
