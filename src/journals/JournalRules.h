// The rules of the withholding journals' datasets.
#pragma once

class TDatadeclaration;

namespace journals {

// Attaches the insert, before-post and calculated-field rules to the journal
// datasets of the data module.
void installJournalRules(TDatadeclaration& d);

}  // namespace journals
