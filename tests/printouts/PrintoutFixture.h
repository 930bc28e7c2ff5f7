// A demo database opened for the demo company and year, and a PDF file to
// render into.
#pragma once

#include "report/Report.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class PrintoutTest : public ::testing::Test {
protected:
    PrintoutTest();
    // Runs statements in the shared transaction (each committed).
    void sql(std::initializer_list<const char*> statements);
    // Renders the report and returns the text of each page (NFKC).
    QStringList render(report::Report& r);
    QString pdf() const { return dir.filePath(QStringLiteral("out.pdf")); }

    testsupport::TestDatabase db{true};
    std::unique_ptr<TDatadeclaration> data;
    QTemporaryDir dir;
};

// Runs pdfinfo and returns its "Page size:" line.
QString pdfPageSize(const QString& pdf);
