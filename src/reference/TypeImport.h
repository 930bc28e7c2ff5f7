// Withholding types: the import of the types of an older database file, and
// the statements through which the entry screens offer the types of an annex.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress
#include "data/fb.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

class TDatadeclaration;

namespace data {
class Dataset;
}

namespace reference {

// The columns of TYPERETENUE, in the order of the table description: the
// older database's rows are read and copied with exactly these columns.
QStringList typeColumns();

// Reads every withholding type of an older database file, in NUMEROTYPE
// order, through a connection of its own (attached for the reading only, in
// a read-only read-committed transaction, then detached). Each row holds the
// values of typeColumns(). A file that cannot be opened, or a database
// without a TYPERETENUE table of that shape, raises the server's error.
std::vector<QVector<QVariant>> readOlderTypes(const QString& file, const fb::ConnectOptions& options);

struct TypeImportResult {
    int updated = 0;  // types that existed and took the older database's values
    int added = 0;    // types that did not exist
};

// Imports the withholding types of an older database file into TYPERETENUE
// through the shared dataset `ityperetenue`: each older type, in NUMEROTYPE
// order, updates the type of the same number (every column, the totals
// included, takes the older value) or is added when the number is new.
//
// The dataset is first reopened on the whole table in NUMEROTYPE order, so
// that a type hidden by a search of the list is updated rather than added a
// second time. A row the server refuses stops the import with its message
// (prefixed by the type number); the types stored before it stay stored and
// the refused row is cancelled.
TypeImportResult importTypes(TDatadeclaration& d, const QString& file, const data::Progress& progress = {});

// Opens `types` (the shared dataset of the withholding types) on the types an
// entry screen of annex `annexe` offers: those of that annex for annexes I to
// VI, every type for annex VII; in NUMEROTYPE order.
void openOfferedTypes(data::Dataset& types, int annexe);

}  // namespace reference
