// The rules every annex line follows, whatever creates or edits it: the
// order number and defaults of a new line, the values filled before it is
// stored, and the verification pass.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>

class TDatadeclaration;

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

}  // namespace annexes
