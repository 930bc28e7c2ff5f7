#include "app/CliCommands.h"

namespace app {

void registerPrintCommands(CliRegistry&) {}

}  // namespace app
