#pragma once
// The document field's text for the documents of one fax: one document as its plain
// path, several as quoted paths separated by a space, as a file dialog shows a
// multiple selection ("/home/u/lettre.pdf" "/home/u/annexe.jpg"). What the user
// types or edits in either form reads back.
#include <QString>
#include <QStringList>

// The field's text for documents, in order: empty for none.
QString documentListText(const QStringList &documents);

// The documents a field's text stands for, in order. A text that starts with a double
// quote (after spaces) is a list of quoted paths: each quoted run is one path, an
// unclosed quote runs to the end of the text, and a word left unquoted between them is
// one more. Any other text is one path, as typed, spaces and all; an empty text is
// none.
QStringList parseDocumentList(const QString &text);

// The tooltip of the field: one document per line.
QString documentListToolTip(const QStringList &documents);
