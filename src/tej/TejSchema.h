// The tables of the electronic certificates (tej/tables.def) and the upgrade
// steps that add them, with their reference data, to every database.
#pragma once

#include <QString>
#include <QStringList>

namespace data {
class TableDef;
}

namespace tej {

// Registers the upgrade steps (done once, when the program starts).
void registerUpgrades();

// The new tables, as described.
QStringList tableNames();
const data::TableDef& table(const QString& name);

}  // namespace tej
