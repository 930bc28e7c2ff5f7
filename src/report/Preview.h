// The print preview of a report: modal, maximised, zoomed to the page width,
// with the print command and a save command offering the report's formats.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace report {

class Report;

// Shows the report in a modal preview and returns when the user closes it.
// The report's rows are read once before the window opens: a database error
// is shown with the server's text and no preview opens (returns false).
bool preview(Report& report, QWidget* parent = nullptr);

// File filters of the preview's save command, in the order of the report's
// formats: PDF, and the rows as CSV and XLSX where the report lists a
// spreadsheet format ("CSV", "XLSX", "Excel", "XML spreadsheet") and has
// export columns. A report that lists CSV is offered XLSX too.
QStringList saveFilters(const Report& report);

// Writes the report to `path` in the format of `filter` (one of
// saveFilters), adding the format's extension when the name lacks it, and
// returns the file written. Failures throw report::Error or fb::Error.
QString saveReport(Report& report, QString path, const QString& filter);

}  // namespace report
