#include "app/CliCommands.h"

namespace app {

void registerJournalCommands(CliRegistry&) {}

}  // namespace app
