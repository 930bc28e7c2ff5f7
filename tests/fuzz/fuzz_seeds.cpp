// Writes the seed corpus of each fuzz target: small valid files of every
// format, as the tests write them.
#include "ImportFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// Builds the seed corpus of the fuzz targets in the directory given as the one argument, returning
// 2 when the argument count differs. One subdirectory is made per format, and the same three-row
// sheet, including a row with null cells, is written as XLSX and ODS. The XLS seed is copied from
// a test fixture after removing any earlier copy, because QFile::copy does not overwrite an
// existing file. Each CSV seed begins with one extra byte, which the CSV fuzz target takes as its
// text options and not as data. The DBF seed has character, numeric and date fields, and the XML
// seed has rows given both as elements and as attributes.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char* d : {"xlsx", "ods", "xls", "csv", "dbf", "xml"})
        root.mkpath(QLatin1String(d));
    const importfiles::Sheet sheet{
        {QStringLiteral("Code"), QStringLiteral("Nom"), QStringLiteral("Montant"), QStringLiteral("Date")},
        {QStringLiteral("0012"), QStringLiteral("Société Générale"), 1234.5, QDate(2022, 3, 15)},
        {QStringLiteral("0013"), QVariant(), 42, QVariant()},
    };
    importfiles::writeXlsx(root.filePath(QStringLiteral("xlsx/sample.xlsx")), sheet);
    importfiles::writeOds(root.filePath(QStringLiteral("ods/sample.ods")), sheet);
    QFile::remove(root.filePath(QStringLiteral("xls/sample.xls")));
    QFile::copy(importfiles::fixture(QStringLiteral("sample.xls")), root.filePath(QStringLiteral("xls/sample.xls")));
    const QString csv = QStringLiteral("Code;Nom;Montant\n0012;\"Zoé; fils\";1 234,50\n0013;;42\n");
    importfiles::writeBytes(root.filePath(QStringLiteral("csv/utf8.csv")), QByteArray(1, char(0)) + csv.toUtf8());
    importfiles::writeBytes(root.filePath(QStringLiteral("csv/win1252.csv")), "\x05" + importfiles::win1252(csv));
    importfiles::writeBytes(root.filePath(QStringLiteral("csv/fixed.txt")), "\x21" "0012Zoé    001234\n0013Élise  000042\n");
    importfiles::writeDbf(root.filePath(QStringLiteral("dbf/sample.dbf")),
                          {{QStringLiteral("CODE"), 'C', 6, 0}, {QStringLiteral("NOM"), 'C', 20, 0},
                           {QStringLiteral("MONTANT"), 'N', 12, 3}, {QStringLiteral("LE"), 'D', 8, 0}},
                          {{"0012", "Zo\xe9", "1234.5", "20220315"}, {"0013", QByteArray(), "42", QByteArray()}});
    importfiles::writeBytes(root.filePath(QStringLiteral("xml/rows.xml")),
                            "<?xml version=\"1.0\"?><t><r><code>0012</code><nom>Zoé</nom></r><r code=\"1\"/></t>");
    return 0;
}
