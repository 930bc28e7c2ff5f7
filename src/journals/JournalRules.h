// The rules of the withholding journals' datasets.
#pragma once

#include <QVariantList>

class TDatadeclaration;

namespace journals {

// Attaches the insert, before-post and calculated-field rules to the journal
// datasets of the data module.
void installJournalRules(TDatadeclaration& d);

// The company code and year within which a new voucher takes the next
// number: those the vouchers dataset was opened with (its first two
// parameters: the daily-withholding list's own copy of the company and
// year), the active company and year when it has none.
QVariantList voucherNumberScope(const TDatadeclaration& d);

}  // namespace journals
