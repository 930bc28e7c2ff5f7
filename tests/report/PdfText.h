// Reading back the PDF files the printouts write, with poppler's tools.
#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Text of each page (pdftotext -layout), in page order.
QStringList pdfPages(const QString& pdf);
// Number of pages that pdfinfo reports.
int pdfPageCount(const QString& pdf);
// The text of a page with its runs of blanks reduced to one blank and
// ligatures and presentation forms folded (NFKC).
QString simplifiedPage(const QStringList& pages, int index);

}  // namespace testsupport
