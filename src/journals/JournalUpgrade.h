// The upgrade steps of the withholding journals (see JournalUpgrade.cpp):
// the lines of a voucher deleted and moved with it by the database.
#pragma once

#include <QString>

namespace journals {

// The table that keeps the lines found without their voucher.
QString orphanLinesTable();

// Registers the steps (done once, when the journal rules are linked in).
bool registerJournalUpgrades();

}  // namespace journals
