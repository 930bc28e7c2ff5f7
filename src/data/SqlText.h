// Small helpers on SQL text: named parameters and scripts.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace sqltext {

// Replaces each ":name" parameter outside quotes and comments by "?" and
// returns the names in their order of appearance (parameters are bound by
// position, in that order).
QString positional(const QString& sql, QStringList* names = nullptr);

// The parameters of a statement as the server receives it: the text with
// every ":name" replaced by "?", and one entry per "?" of that text, in
// order: the name it was written with, or an empty name for a "?" written as
// such. A '?' or ':name' inside quotes or comments is no parameter.
struct Parameters {
    QString sql;
    QStringList names;
    int count() const { return int(names.size()); }
    bool allNamed() const;
};
Parameters parameters(const QString& sql);

// The values of `p`'s parameters, in the order the server expects them,
// taken from `values` by name (names compare without regard to case; a name
// used twice gets its value twice). A parameter without a value, or a "?"
// without a name, is refused with a message naming it, so that nothing runs
// with a parameter left out.
QVariantList bindByName(const Parameters& p, const QVariantMap& values);

// Splits a script into statements. Statements end with the current
// terminator (";" at first); "SET TERM <t> ;" changes it, as procedure
// bodies need. Quotes and comments are respected; empty statements are
// dropped.
QStringList splitScript(const QString& script);

}  // namespace sqltext
