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
};

// Refuses an existing file. The database is built under a temporary name
// beside `path` and takes its name only once complete: a failure (a full
// disk, an engine error) removes the temporary file, and a process killed
// midway leaves no file under `path`, so a second try succeeds.
void createDatabase(const QString& path, const fb::ConnectOptions& connect, const CreateOptions& options = {});

// Builds a database file with `build`, which receives the temporary path to
// create (in the same directory as `path`: ".NAME.PID.creation"), then gives
// it its name without ever replacing an existing file, and syncs the
// directory. Temporary files left by killed runs (their process gone) are
// removed first. A server path ("host:/path") is built in place. Throws
// fb::Error (after removing the temporary file) on any failure.
void createDatabaseFile(const QString& path, const std::function<void(const QString& buildPath)>& build);

// Runs a script (statements split as by splitScript) in `tra`, committing
// after each statement when `commitEach` (DDL must be committed before use).
void runScript(fb::Transaction& tra, const QString& script, bool commitEach = false);

// The text of a file of the program's schema resources ("procedures.sql"...).
QString schemaResource(const QString& name);

}  // namespace data
