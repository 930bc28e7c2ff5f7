// Real databases in temporary folders for the tests.
#pragma once

#include "data/Datadeclaration.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// Connection options of the embedded engine used by the tests.
fb::ConnectOptions connectOptions();

// A fresh database (tables, procedures, default data; `demo` adds the demo
// company) in its own temporary folder, removed with the object. The first
// database of each kind is created once per test program and copied.
class TestDatabase {
public:
    explicit TestDatabase(bool demo = false);
    const QString& path() const { return m_path; }
    const QString& dir() const { return m_dirPath; }
    // A data module connected to this database.
    std::unique_ptr<TDatadeclaration> open() const;

private:
    QTemporaryDir m_dir;
    QString m_dirPath;
    QString m_path;
};

// The first column of the first row of a query (a count, most often).
int count(TDatadeclaration& d, const QString& sql, const QVariantList& params = {});

// Runs the command-line tool; returns its exit status, fills its outputs.
// `input` is what the tool reads on its standard input (then closed).
int runCli(const QStringList& args, QString* out = nullptr, QString* err = nullptr, const QString& workDir = {},
           const QByteArray& input = {});

}  // namespace testsupport
