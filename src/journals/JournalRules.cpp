#include "journals/JournalRules.h"

namespace journals {

void installJournalRules(TDatadeclaration&) {}

}  // namespace journals
