// Reads back the first sheet of an .xlsx file written by the tests: the
// members are taken out with `unzip -p`, the cells parsed from the XML.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testsupport {

struct XlsxCell {
    QString type;    // the t attribute: "" (number), "s", "inlineStr", "b", "str"
    QString value;   // the number as written, or the text
    QString format;  // the number format code of the cell's style ("" for general)
};

struct XlsxSheet {
    QMap<QString, XlsxCell> cells;  // by reference ("A1")
    QStringList sheetNames;         // of the workbook
    int lastRow = 0;
    bool has(const QString& ref) const { return cells.contains(ref); }
    XlsxCell cell(const QString& ref) const { return cells.value(ref); }
};

// Empty when the member is missing; fails the test when unzip does not run.
QByteArray unzipMember(const QString& file, const QString& member);
XlsxSheet readXlsx(const QString& file);

}  // namespace testsupport
