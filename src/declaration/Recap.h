// The recapitulative table of the declaration: 47 lines of bases and
// amounts withheld, one per withholding type, and a total line, computed
// from the seven annexes of the active company and year and stored in
// TABLEAURECAPITULATIF in the fixed-width form the declaration file copies.
#pragma once

#include "annexes/AnnexCatalog.h"
#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class TDatadeclaration;

namespace data {
class Dataset;
}

namespace declaration {

// The two screens that rebuild the table apply the same computation with
// two differences in the line rules: value-added-tax withholdings of annex
// II equal to their base (line 34 on the recapitulative screen, 33 for the
// generation) and the telephone operators of annex II (lines 44/45 for the
// generation, 45/46 on the recapitulative screen).
enum class RuleSet { Generation, Screen };

constexpr int kRecapLines = 47;     // withholding lines 1 to 47
constexpr int kRecapTotalLine = 48;  // the total line
constexpr int kRecapPositions = 51;  // positions 0 to 50 of the work arrays

struct RecapRow {
    int ordre = 0;
    QString zone1, zone2, zone3, zone4;
    // The four zones joined: the record of the declaration file.
    QString record() const { return zone1 + zone2 + zone3 + zone4; }
};

struct RecapResult {
    // Whether each annex I to VII has at least one line for the company and year.
    std::array<bool, 7> present{};
    // Rows 1 to 47 then the total row 48, as stored.
    std::vector<RecapRow> rows;
    // Unrounded totals in dinars by array position (1 to 47 are the lines).
    std::array<double, kRecapPositions> base{};
    std::array<double, kRecapPositions> withheld{};
    double grandTotal = 0;  // sum of the unrounded withheld totals of lines 1 to 47
    // Facts the user should know: lines with a negative total (which the
    // declaration files refuse), annex VII lines that no line shows.
    QStringList warnings;

    // "Oui" or "Non", for annex n (1 to 7).
    QString presenceMark(int annex) const;
};

// An amount in dinars as a 15-character zone: whole millimes (a half
// rounds away from zero), zero-padded. A negative amount keeps the width
// with its sign: "-" and 14 digits. Throws when the amount cannot fit.
QString amountZone(double dinars);

// A text read as an integer the way the stored codes are read: leading
// blanks allowed, then an optional sign and digits only. Throws fb::Error
// "'%s' is not a valid integer value" otherwise.
int toInteger(const QString& text);

// Roman numeral of annex n (1 to 7): "I" ... "VII".
using annexes::annexNumeral;

// Opens the read-only query of annex n (irequetteannexeI ... IrequetteAnnexeVii)
// on the company code and fiscal year of the active-company context.
data::Dataset& openAnnexQuery(TDatadeclaration& d, int annex);

// Fetches every row of an open dataset in blocks, reporting `step` (with
// the rows fetched so far and a total of 0) between blocks, so that a
// screen keeps painting while many rows come in.
void fetchAllReporting(data::Dataset& ds, const data::Progress& progress, const QString& step);

// Attaches the calculated fields of Itableaurecap (libelleretenue,
// montantsbrut, taux, retenues). Called once by the data module.
void installRecapFields(TDatadeclaration& d);

// Empties and rebuilds the table for the company and year of d.context()
// with the given rule set, writes the line totals back into TYPERETENUE
// (TOTALBASE, TOTALRETENUE) and returns what it computed. The work is
// committed once at the end; on an error what was stored before it stays.
RecapResult rebuildRecap(TDatadeclaration& d, RuleSet rules, const data::Progress& progress = {});

// The hand change of one line ("Changement Montant"): ZONE2 and ZONE4 of
// row `ordre` (1 to 47) set from the two amounts and saved; the total line
// moves by the change of the withheld amount, and the line's withholding
// type takes the two amounts, so that the declaration file adds up and the
// printed declaration shows what the file carries.
void changeRecapLine(TDatadeclaration& d, int ordre, double base, double withheld);

}  // namespace declaration
