#pragma once
// A text file as fax pages: A4, a fixed-width font of 10 points, lines wrapped at the
// page's width (at a space when there is one), a form feed starting a new page. Its
// bytes are read as the settings file's are: UTF-8 when they are, UTF-16 after its
// mark, else Windows-1252 (core/IniFileEncoding.h).
#include <QString>

namespace TextPages {

// The pages the text at path is laid out on; -1 and why (naming it) when it cannot be
// read or is no text (it holds NUL bytes: a binary file named .txt).
int count(const QString &path, QString *errorString);

// Lays the text out into the PDF output.
bool write(const QString &path, const QString &output, QString *errorString);

} // namespace TextPages
