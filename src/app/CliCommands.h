// Every command of osterval-cli, registered by the subsystem that owns it.
#pragma once

#include "app/Cli.h"

namespace app {

void registerDeclarationCommands(CliRegistry& r);  // declaration/: verify, recap, generate
void registerJournalCommands(CliRegistry& r);      // journals/, exchange/: create-annexes, import-payroll, ...
void registerPrintCommands(CliRegistry& r);        // report/: print ...
void registerImportCommands(CliRegistry& r);       // exchange/import/: import
void registerExportCommands(CliRegistry& r);       // exchange/: export annex N --xlsx
void registerTejCommands(CliRegistry& r);          // tej/: the monthly file of electronic certificates

void registerAllCommands(CliRegistry& r);

}  // namespace app
