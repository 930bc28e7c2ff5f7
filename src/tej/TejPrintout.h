// The printed list of the certificates filed for a company (a month, or every
// month when month is 0): reference, month, state, file, act and time of the
// last filing. One line for a screen:
//   report::preview(*tej::filedListReport(data, companyName, code, year, month), this);
#pragma once

#include "report/Report.h"

#include <memory>

class TDatadeclaration;

namespace tej {

std::unique_ptr<report::Report> filedListReport(TDatadeclaration& d, const QString& companyName,
                                                const QString& companyCode, int year, int month);

}  // namespace tej
