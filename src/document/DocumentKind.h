#pragma once
// What a document is, by the name it carries: the name is what the user chose, and a
// file that is not what its name says is refused rather than guessed at.
#include <QString>

enum class DocumentKind {
    Pdf,    // its pages copied as they are
    Image,  // one page per image (a TIFF's frames each)
    Text,   // set in a fixed-width font
    Other,  // DOC, XLS, ODT…: only the site converts it, so it can only go alone
};

// By the file name's last suffix, in any case: .pdf; .jpg .jpeg .png .tif .tiff .gif .bmp;
// .txt .text; anything else Other.
DocumentKind documentKind(const QString &path);
