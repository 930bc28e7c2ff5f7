// Creation of a new declaration database: the tables, the stored procedures
// and the default reference data, optionally a demo company.
#pragma once

#include "data/fb.h"

#include <QString>

#include <functional>

namespace data {

// Step names and a fraction done, for the progress shown to the user.
using Progress = std::function<void(const QString& step, int done, int total)>;

struct CreateOptions {
    bool demo = false;
    Progress progress;
    // false: the tables as the earlier program made them, without the
    // upgrade steps (for the tests of those steps).
    bool upgrade = true;
};

// Refuses an existing file. On failure nothing is left behind: the file that
// was being created is removed.
void createDatabase(const QString& path, const fb::ConnectOptions& connect, const CreateOptions& options = {});

// Runs a script (statements split as by splitScript) in `tra`, committing
// after each statement when `commitEach` (DDL must be committed before use).
void runScript(fb::Transaction& tra, const QString& script, bool commitEach = false);

// The text of a file of the program's schema resources ("procedures.sql"...).
QString schemaResource(const QString& name);

}  // namespace data
