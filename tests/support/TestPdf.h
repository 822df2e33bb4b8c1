#pragma once
// PDFs for the suites, written by Qt: one page per mark, each page showing its mark in
// big letters, so that a test reads the pages back in order (pdftotext).
#include <QString>
#include <QStringList>

// False when nothing was written.
bool writeMarkedPdf(const QString &path, const QStringList &marks);
// "Page 1" … "Page N".
QStringList numberedPages(int pages);
