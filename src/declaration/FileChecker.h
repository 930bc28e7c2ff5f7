// The checker of a directory of declaration files ("Vérification des
// Fichiers", `osterval-cli check-files DIR`).
//
// It reads the declaration file DECEMP_yy of each year present and every
// annex file ANXEMP_n_yy_1 beside it, each once from beginning to end, and
// changes nothing. It reports:
//  - records of the wrong length, line ends other than CR LF, characters a
//    record cannot hold (control characters, bytes outside Windows-1252);
//  - header fields: the "000"/"E"/"An" marks, the company code's shape (7
//    digits, a key letter other than I, O and U, the category M, P, C, N or
//    E, establishment 000 unless the category is E), the year against the
//    file name, the annex flags against the annex files present, the
//    declaration type;
//  - each field of the records in its layout (digits, blanks, codes, dates
//    that exist), beneficiary identifiers (a fiscal identifier: 7 digits, a
//    key letter other than I, O and U, a VAT code A, P, B, D or N, a
//    category, an establishment; an identity card: 8 digits);
//  - order numbers in sequence, the header's line count against the lines;
//  - every totals record against the sum of its lines, the declaration's
//    total line against the sum of its lines, and each line of the
//    recapitulative table that an annex feeds by rules the files show
//    against that annex's lines. Totals are rounded once from unrounded
//    amounts: a difference that this rounding explains is a note, with the
//    largest difference it can make;
//  - an installation of files interrupted by a kill or a failure (the
//    intent file INSTALLATION_EN_COURS, FileInstall.h).
// Each finding names the file, the record number, the position in the
// record and explains the fault in French.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>
#include <QStringList>

#include <vector>

namespace declaration {

struct FileFinding {
    enum class Severity {
        Fault,  // the administration would refuse or misread the set
        Note,   // worth knowing, not a fault (a rounding difference, an old file)
    };
    Severity severity = Severity::Fault;
    QString file;      // file name; empty for the directory as a whole
    int record = 0;    // record number from 1; 0 for the whole file
    int position = 0;  // position in the record from 1; 0 for the whole record
    QString message;

    // "Anomalie : ANXEMP_2_22_1, enregistrement 5, position 26 : ..."
    QString text() const;
};

struct FileCheckReport {
    QString directory;
    QStringList files;  // names of the files read, in the order read
    qint64 records = 0;
    qint64 bytes = 0;
    std::vector<FileFinding> findings;
    int unlisted = 0;   // findings beyond the listed ones (a very damaged set)

    int faults() const;
    int notes() const;
    bool clean() const { return faults() == 0 && unlisted == 0; }
    // One line: what was read and what was found.
    QString summary() const;
};

// Checks the declaration files of `directory`. Throws fb::Error (French
// message) when the directory cannot be read at all.
FileCheckReport checkDeclarationFiles(const QString& directory, const data::Progress& progress = {});

}  // namespace declaration
