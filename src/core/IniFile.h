#pragma once
// The settings file: an INI file in UTF-8 (or UTF-16 with a byte order mark, as
// Windows Notepad saves it), read and edited with the rules of the Windows
// private-profile functions, so a file written by hand keeps working.
// A file without a byte order mark that is not UTF-8 throughout was written in the
// Windows ANSI code page by the Windows version of the program: it is read as
// Windows-1252, and the first save stores it in UTF-8, every line with its text and
// its line ending. After a UTF-8 byte order mark bytes that are no UTF-8 are kept as
// they are (they read as U+FFFD); a UTF-16 file stays UTF-16.
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The value of key in section, or defaultValue when the file, the section or the
// key is missing, or the path names no regular file. Names are compared ignoring
// ASCII case; only the first section of a given name is searched. Surrounding
// spaces/tabs and one pair of matching quotes are removed. At most maxChars UTF-16
// units come back (the default too). Never throws.
QString readIniValue(const QString &file, const QString &section, const QString &key,
                     const QString &defaultValue = QString(), int maxChars = 2047);

// Sets key in section (its first line there, else a line added to the section, else
// a new section), every other line kept byte for byte; the file replaced atomically,
// through a chain of the user's own links. Throws Error, the file left as it was,
// when it cannot be written or is refused. The whole contract, quoting and links:
// docs/architecture.md, "The settings file".
void writeIniValue(const QString &file, const QString &section, const QString &key,
                   const QString &value);

// Who may read the file once saved: as before, or its owner only (a secret goes in).
enum class IniFileAccess { AsBefore, OwnerOnly };

// The same for several keys of one section, in a single replacement of the file:
// either every key is written or, on Error, none. A key given twice takes its last value.
// True when the save took rights away from group or others (OwnerOnly). The keys of
// removedKeys lose every line of theirs in the section, in the same replacement.
bool writeIniValues(const QString &file, const QString &section,
                    const QList<std::pair<QString, QString>> &values,
                    IniFileAccess access = IniFileAccess::AsBefore, const QStringList &removedKeys = {});
