// Small real files for the import tests, written by the tests themselves:
// .xlsx through libxlsxwriter, .ods and damaged archives through libzip,
// dBase tables through shapelib, text and XML as bytes.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace importfiles {

// A sheet as rows of values: QString (text), double or int (number), QDate
// (date cell with a date format), an invalid QVariant (no cell).
using Sheet = std::vector<std::vector<QVariant>>;

void writeXlsx(const QString& path, const Sheet& rows, const QString& sheetName = QStringLiteral("Feuil1"));
void writeOds(const QString& path, const Sheet& rows, const QString& sheetName = QStringLiteral("Feuille1"));
// A zip archive holding the given members (name, content).
void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members);
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

struct DbfField {
    QString name;
    char type;  // 'C' text, 'N' number, 'D' date
    int width, decimals;
};
// Text values are written as the given bytes (to test both encodings).
void writeDbf(const QString& path, const std::vector<DbfField>& fields, const std::vector<std::vector<QByteArray>>& rows);

// Text in Windows-1252.
QByteArray win1252(const QString& s);

// The sample workbook of the tests (tests/exchange/fixtures).
QString fixture(const QString& name);

}  // namespace importfiles
