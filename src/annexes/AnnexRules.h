// The rules every annex line follows, whatever creates or edits it: the
// order number and defaults of a new line, the values filled before it is
// stored, and the verification pass.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>

class TDatadeclaration;
namespace data {
class Dataset;
}

namespace annexes {

// Attaches the insert and before-post rules to the seven annex datasets of
// the data module (the commit after each save is already there).
void installAnnexRules(TDatadeclaration& d);

// The next order number of annex n (1 to 7) for the active company and year.
int nextAnnexNumber(TDatadeclaration& d, int annex);

// Verification pass of annex n over the lines its dataset currently holds.
// Returns "Vérification Terminée" when MessagesVerification is 1 (for the
// caller to show), an empty text otherwise.
QString verifyAnnex(TDatadeclaration& d, int annex, const data::Progress& progress = {});

// The verification of the current line of annex n's dataset, in edit mode:
// beneficiary texts padded, missing values filled, retired columns cleared,
// derived amounts computed (the caller stores the line).
void verifyLine(data::Dataset& line, int annex);

// A beneficiary text padded with blanks to the column's width: one blank per
// character that the text lacks once the blanks and control characters
// around it are left out; cut at the width.
QString padBeneficiaryText(const QString& value, int width);

}  // namespace annexes
