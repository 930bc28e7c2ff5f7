// The print preview of a report: modal, maximised, zoomed to the page width,
// with the print command and a save command offering the report's formats.
#pragma once

class QWidget;

namespace report {

class Report;

// Shows the report in a modal preview and returns when the user closes it.
// The report's rows are read once before the window opens: a database error
// is shown with the server's text and no preview opens (returns false).
bool preview(Report& report, QWidget* parent = nullptr);

}  // namespace report
