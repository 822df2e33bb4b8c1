#pragma once
// How the settings file's bytes are text: UTF-8, with or without a byte order mark;
// UTF-16 after its mark, as Notepad saves "Unicode"; else Windows-1252, the ANSI code
// page the Windows version of the program wrote in. The lines are edited in UTF-8.
#include <QByteArray>

namespace ini {

// Windows-1252 is read only: it is stored back in UTF-8.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Windows1252 };

// The file's text in UTF-8, whatever it is stored in, and how to store it back.
struct Text {
    Encoding encoding = Encoding::Utf8;
    QByteArray utf8; // without its byte order mark
    bool intact = true; // false: stored back, some of the file's text would be lost
};

// The text of a file's bytes; intact is only checked forWriting.
Text decode(const QByteArray &data, bool forWriting);

// The bytes that store text: in its encoding, after its byte order mark if it had one
// (Windows-1252 text in UTF-8).
QByteArray encode(const Text &text);

} // namespace ini
