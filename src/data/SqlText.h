// Small helpers on SQL text: named parameters and scripts.
#pragma once

#include <QString>
#include <QStringList>

namespace sqltext {

// Replaces each ":name" parameter outside quotes and comments by "?" and
// returns the names in their order of appearance (parameters are bound by
// position, in that order).
QString positional(const QString& sql, QStringList* names = nullptr);

// Splits a script into statements. Statements end with the current
// terminator (";" at first); "SET TERM <t> ;" changes it, as procedure
// bodies need. Quotes and comments are respected; empty statements are
// dropped.
QStringList splitScript(const QString& script);

}  // namespace sqltext
