#pragma once
// PDF documents through qpdf: their pages counted, and copied as they are into one
// file. qpdf's headers stay in PdfPages.cpp.
#include <QString>
#include <QStringList>

namespace PdfPages {

// The pages of the PDF at path; -1 and why (naming the file) when it cannot be opened
// without a password, is damaged past what qpdf repairs, or has no page.
// Locked: the one reason that holds for a PDF sent alone too (nothing could read it).
enum class Failure { None, Damaged, Locked };
// recover: rebuild a damaged file's table of objects, as a composition needs; without
// it a damaged file fails at once, where rebuilding would read all of it (seconds for
// tens of megabytes of what is no PDF at all).
int count(const QString &path, QString *errorString, Failure *failure = nullptr, bool recover = true);

// Writes output with the pages of parts, in order: a PDF locked by an owner password
// only comes out unlocked, as the site could not read it otherwise.
bool merge(const QStringList &parts, const QString &output, QString *errorString);

} // namespace PdfPages
