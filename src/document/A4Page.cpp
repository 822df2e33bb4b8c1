/*
 * Puts the writer on an A4 portrait page with zero margins, at the given dots per inch, and sets
 * its creator name.
 */
#include "document/A4Page.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace A4Page {

void setUp(QPdfWriter &writer, int dotsPerInch)
{
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(dotsPerInch);
    writer.setCreator(QStringLiteral("Zirired"));
}

} // namespace A4Page
