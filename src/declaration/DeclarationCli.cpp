#include "app/CliCommands.h"

namespace app {

void registerDeclarationCommands(CliRegistry&) {}

}  // namespace app
