#pragma once
// The cover page (« Page de garde »): one A4 page in French, its words real text of
// the PDF. A message longer than the page holds ends, on its last line, with « … ».
#include <QDate>
#include <QString>

struct CoverPage;

namespace CoverPageLayout {

// « 17 décembre 2026 », « 1er janvier 2027 ».
QString frenchDate(const QDate &date);

// « 3 pages, celle-ci comprise », « 1 page, celle-ci comprise ».
QString pageCountText(int pages);

// « Jean Dupont (01 23 45 67 89) »; the name or the number alone when the other is empty.
QString party(const QString &name, const QString &number);

// Lays the cover out into the PDF output; pages: the fax's, this one included. A null
// date is today's.
bool write(const CoverPage &cover, int pages, const QString &output, QString *errorString);

} // namespace CoverPageLayout
