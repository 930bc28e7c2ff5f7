// Every command of osterval-cli, registered by the subsystem that owns it.
#pragma once

#include "app/Cli.h"

namespace app {

void registerDeclarationCommands(CliRegistry& r);  // declaration/: verify, recap, generate
void registerJournalCommands(CliRegistry& r);      // journals/, exchange/: create-annexes, import-payroll, ...
void registerPrintCommands(CliRegistry& r);        // report/: print ...
void registerImportCommands(CliRegistry& r);       // exchange/import/: import
void registerExportCommands(CliRegistry& r);       // exchange/: export annex N --xlsx

void registerAllCommands(CliRegistry& r);

}  // namespace app
