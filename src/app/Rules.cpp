#include "app/Rules.h"

#include "annexes/AnnexRules.h"
#include "declaration/Recap.h"
#include "journals/JournalRules.h"

namespace app {

void installBusinessRules(TDatadeclaration& d)
{
    annexes::installAnnexRules(d);
    journals::installJournalRules(d);
    declaration::installRecapFields(d);
}

}  // namespace app
