// The printouts of the seven annexes: every line of the annex of the active
// company and year under the form's headings (first page only), the totals
// of the amount columns, the form's notes, and the page number on every
// page. A4 landscape.
//
// One line for a screen: annexes::printAnnex(2, data, this) (preview), or
// TFrmannexeiietat(data).renderPdf(path).
#pragma once

#include "report/Report.h"

#include <memory>

class TDatadeclaration;

// One report per annex, its statement bound to CodeSociete and Exercice of
// the data module's context, its header labels filled from the context.
class TFrmAnnexeIEtat : public report::Report { public: explicit TFrmAnnexeIEtat(TDatadeclaration& d); };
class TFrmannexeiietat : public report::Report { public: explicit TFrmannexeiietat(TDatadeclaration& d); };
class TFrmannexeiiietat : public report::Report { public: explicit TFrmannexeiiietat(TDatadeclaration& d); };
class TFrmannexeivetat : public report::Report { public: explicit TFrmannexeivetat(TDatadeclaration& d); };
class TFrmannexevetat : public report::Report { public: explicit TFrmannexevetat(TDatadeclaration& d); };
class TFrmannexevietat : public report::Report { public: explicit TFrmannexevietat(TDatadeclaration& d); };
class TFrmannexeviietat : public report::Report { public: explicit TFrmannexeviietat(TDatadeclaration& d); };

namespace annexes {

// The printout of annex n (1 to 7).
std::unique_ptr<report::Report> annexPrintout(int n, TDatadeclaration& d);

// The same printout over rows given by the caller (benchmarks, tests of the
// layout without a database); `context` fills the header labels.
std::unique_ptr<report::Report> annexPrintout(int n, std::unique_ptr<report::RowSource> rows,
                                              const QString& raisonSociale, const QString& codeSociete,
                                              const QString& exercice);

// The statement of annex n's printout (parameters: company code, year).
QString annexPrintoutSql(int n);

// Amount masks of the annex printouts: "# ##0.000" and "## ##0.000" set a
// blank before the last three digits of the whole part and no other.
QString annexAmount(const QVariant& value, const QString& mask);

}  // namespace annexes
