// The paper declaration printed from the recapitulative-table screen: the
// first page in front of each annex, the declaration itself (a header, the
// pages of withholding lines grouped by NUMEROPAGE, each closed by its
// footer text from PIEDDECLARATION, the grand total on the last page), the
// Arabic recapitulative page that goes with the magnetic medium, and the
// print of the recapitulative table.
//
// One line for a screen:
//   report::preview(*declaration::firstPagePrintout(2, data), this);
//   report::preview(*declaration::declarationPrintout(data, type, recap.present), this);
//   report::preview(*declaration::recapPagePrintout(data, dateBox, recap.present), this);
//   report::preview(*declaration::recapTablePrintout(data), this);
//   declaration::printDeclarationSelection(data, selection, recap.present,
//                                         [this](report::Report& r) { return report::preview(r, this); });
#pragma once

#include "report/Report.h"

#include <QDate>

#include <array>
#include <functional>
#include <memory>

class TDatadeclaration;

namespace declaration {

// ---- first page of an annex

// The statement counting the lines of annex n (1 to 7) of a company and
// year (parameters CodeSociete, Exercice).
QString firstPageSql(int annex);
// The first page of annex n for the company and year of d.context().
std::unique_ptr<report::Report> firstPagePrintout(int annex, TDatadeclaration& d);

// ---- the declaration

// Declaration types, as numbered in the box "Code Déclaration".
enum class DeclarationType { Spontannee = 1, Regularisation, Correction, Taxation, ArretActivite };

// Height of a page's footer text block in screen pixels (96 per inch): 179,
// or NBRLIGNE × 10 + 79 when the footer has more than ten lines.
int footerBlockHeight(int nbrLigne);

// The declaration of the company and year of d.context(); `type` 1 to 5;
// `present` the presence marks of annexes I to VII ("X" under the annexes
// present). The lines are the TYPERETENUE rows whose NUMEROPAGE and
// NUMEROORDRE are set, with the totals of the last recapitulative rebuild.
std::unique_ptr<report::Report> declarationPrintout(TDatadeclaration& d, int type, const std::array<bool, 7>& present);

// ---- recapitulative page (Arabic)

// Number of lines and total of the net amounts of each annex I to VII.
struct AnnexFigures {
    std::array<int, 7> count{};
    std::array<double, 7> net{};
};
AnnexFigures annexFigures(TDatadeclaration& d);

// The recapitulative page of the company and year of d.context(), filed on
// `date`; counts and totals printed for the annexes present only.
std::unique_ptr<report::Report> recapPagePrintout(TDatadeclaration& d, const QDate& date, const std::array<bool, 7>& present);
// The same page with the figures given by the caller.
std::unique_ptr<report::Report> recapPagePrintout(TDatadeclaration& d, const QDate& date, const std::array<bool, 7>& present,
                                                  const AnnexFigures& figures);

// ---- recapitulative table ("Imprimer Tableau")

// The rows of TABLEAURECAPITULATIF as they stand (the last computation and
// the hand changes since), under the company of the context.
std::unique_ptr<report::Report> recapTablePrintout(TDatadeclaration& d);

// ---- "Imprimer": the documents the side panel selects

struct DeclarationPrintSelection {
    std::array<bool, 7> annexes{};     // "Imp. Annexe"
    std::array<bool, 7> firstPages{};  // "Imp 1ère Page"
    bool declaration = false;          // "Imprimer Entête" / "de la Délaration"
    bool typesAnnexeVII = false;       // "Imprimer Types" / "Annexe VII": prints nothing
    int type = 1;                      // "Type Déclaration", 1 to 5

    // "Sélectionner Tous": every box takes the state of the check box.
    void selectAll(bool on);
    bool any() const;
};

// Builds and hands to `show` (a modal preview, a PDF file), one at a time,
// the annex printouts I to VII, the first pages I to VII and the
// declaration that the selection ticks, in that order. An error while a
// report is built or shown (an exception, or `show` returning false as the
// preview does after reporting a failed query) stops the run: the documents
// after it are not printed. Returns the number of documents shown.
int printDeclarationSelection(TDatadeclaration& d, const DeclarationPrintSelection& selection,
                              const std::array<bool, 7>& present, const std::function<bool(report::Report&)>& show);

}  // namespace declaration
