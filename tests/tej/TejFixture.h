// Shared pieces of the certificate tests: the administration's schema with
// the code list in force (generated from operation-codes.csv), validation by
// xmllint, and a demo database with its company chosen.
#pragma once

#include "support/TestDatabase.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tejtest {

// The folder of the reference files (schemas, code list); empty when the
// build does not know it.
QString referenceDir();

// A folder holding the official schema whose code list is replaced by the
// 2026 list generated from operation-codes.csv. Built once per program.
QString schemaWith2026Codes();

// xmllint's verdict on a file: empty when it validates, its messages otherwise.
QString validate(const QString& file);

QByteArray readFile(const QString& path);

constexpr const char* kDemoCode = "1047853HM000";

// One column of the first row of a query, as text.
QString value(TDatadeclaration& d, const QString& sql, const QVariantList& params = {});
void exec(TDatadeclaration& d, const QString& sql, const QVariantList& params = {});

}  // namespace tejtest
