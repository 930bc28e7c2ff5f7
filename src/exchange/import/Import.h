// Running an import: the file's rows read, their mapped cells converted to
// the destination's columns, and each row written, all in one transaction.
// A row in error stops the import with nothing kept, or is left out and
// written to the error log, as the caller says; every message names the row,
// the column and the value.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress
#include "exchange/import/Mapping.h"

#include <functional>

class TDatadeclaration;

namespace exchange::import {

struct ImportOptions {
    OnError onError = OnError::Stop;
    QString logFile;            // OnError::Log: the error log ("error.log")
    data::Progress progress;    // step, rows done, 0 (the length of a file is known only at its end)
};

struct ImportResult {
    int imported = 0;
    int rejected = 0;           // OnError::Log: rows left out
    QStringList errors;         // OnError::Log: one message per row left out
    QString logFile;            // where they were written; empty when none
};

// One converted row: for each mapped column (in the mapping's order, those
// with a source only), its index in the table and its value.
struct ConvertedRow {
    int number = 0;             // the row's number in the file
    std::vector<std::pair<int, QVariant>> values;
};
using RowSink = std::function<void(const ConvertedRow& row)>;

// Reads `reader` from the mapping's first row, converts the mapped cells to
// `table`'s columns and hands each row to `sink`, rows without any value
// left out. An error of conversion, or one that the sink throws, stops the
// run (OnError::Stop, an ImportError naming row, column and value) or is
// logged. The error log is written when rows were left out.
ImportResult importRows(SourceReader& reader, const data::TableDef& table, const Mapping& m, const RowSink& sink,
                        const ImportOptions& o = {});

// Imports `file` into the preset's destination, in one transaction of the
// shared connection. A preset with a dataset appends and saves each row
// through it, so that its rules apply (numbering, defaults, computed
// amounts); the company and year columns the file leaves empty take the
// active company's. A preset without a dataset inserts the rows into its
// plain table. With OnError::Stop a failure leaves the table exactly as it
// was; the shared dataset is then read again.
ImportResult importFile(TDatadeclaration& d, const Preset& p, const QString& file, const Mapping& m,
                        const ImportOptions& o = {});

// "Effacer les Données de l'Annexe": the number of rows the table holds (for
// the question asked first), and the deletion of all of them, for every
// company and year, committed in full.
int countRows(TDatadeclaration& d, const QString& table);
int clearTable(TDatadeclaration& d, const QString& table);

}  // namespace exchange::import
