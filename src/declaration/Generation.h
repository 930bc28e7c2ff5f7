// The generation of the declaration files for the active company and year:
// opening the generation rebuilds the recapitulative table with the
// generation rule set; confirming verifies the seven annexes and writes the
// declaration file and one file per annex that has lines.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress
#include "declaration/Recap.h"

#include <QString>
#include <QStringList>

#include <array>

class TDatadeclaration;

namespace declaration {

// The three entries of "Type Déclaration", in the order of their codes 0, 1, 2.
QStringList declarationTypes();

// What the generation screen does when it opens: the recapitulative table
// rebuilt with the generation rules (presence marks included).
RecapResult openGeneration(TDatadeclaration& d, const data::Progress& progress = {});

struct GenerationResult {
    QStringList files;                // full paths, declaration file first
    std::array<bool, 7> present{};    // annexes with lines (flag "0")
    QString message;                  // "Fichiers de déclaration Crées"
    // What the user should know besides: an earlier generation interrupted
    // while its files took their names in the same directory.
    QStringList notes;
};

// Refuses (fb::Error, French message), before anything changes, what the
// generation cannot run with: an empty or missing directory, or a
// declaration type other than 0, 1, 2.
void checkGenerationRequest(const QString& directory, int declarationType);

// The names of the files a generation of the company and year of the
// context would write now (declaration file first, then the annexes that
// have lines), for the confirmation before existing files are replaced.
QStringList plannedFileNames(TDatadeclaration& d);

// "OK": checks the directory and the type, sets MessagesVerification to 0,
// runs the verification pass of the seven annexes (each on its dataset
// opened for the company and year), rebuilds the recapitulative table with
// the generation rules when the verification changed a line (the table
// otherwise stays as it stands, a hand change included: GenerationResult
// notes the rebuild), builds and checks every record, and only then commits the
// verified lines and writes the files. A refusal (a database error, a value
// the files cannot hold: FormatRefusal) undoes the verification, so that
// nothing has changed.
// `declarationType`: 0 "Spontané", 1 "Régularisation", 2 "Redressement".
GenerationResult generateDeclaration(TDatadeclaration& d, const QString& directory, int declarationType,
                                     const data::Progress& progress = {});

// The writing steps alone: opens the seven annex queries, computes the
// flags, reopens the recapitulative table, builds and checks every record
// and writes the files (nothing is written when any value is refused).
GenerationResult writeDeclarationFiles(TDatadeclaration& d, const QString& directory, const QString& typeCode,
                                       const data::Progress& progress = {});

// Opens the editable dataset of annex n on the company and year of the
// active-company context (the dataset the verification pass works on).
void openAnnexDataset(TDatadeclaration& d, int annex);

}  // namespace declaration
