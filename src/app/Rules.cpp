#include "app/Rules.h"

#include "annexes/AnnexRules.h"
#include "journals/JournalRules.h"

namespace app {

void installBusinessRules(TDatadeclaration& d)
{
    annexes::installAnnexRules(d);
    journals::installJournalRules(d);
}

}  // namespace app
