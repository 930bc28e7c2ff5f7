// Searching the lists ignoring case and accents.
//
// A list screen compares a text column with what the user types on the
// column's search expression, "(<column> COLLATE WIN_PTBR)": the WIN1252
// collation that ignores case and accents, so "ste" and "STE" find
// "Société". The name columns the lists search get an expression index on
// that same expression (added to existing databases by a one-time upgrade
// step), so that a search stays an index lookup however long the table.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace data {

// "(<column> COLLATE WIN_PTBR)".
QString searchExpression(const QString& column);

// The (table, column) pairs that carry a search index.
const std::vector<std::pair<QString, QString>>& searchIndexedColumns();
// The index of a pair: "IXR_<table>_<column>", at most 31 characters.
QString searchIndexName(const QString& table, const QString& column);

// Registers the upgrade step creating the search indexes (done by
// upgradeDatabase, before it runs the steps).
void registerSearchIndexes();

}  // namespace data
