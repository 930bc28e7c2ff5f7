/*
 * Reads an .xlsx workbook back for tests by piping single zip members out of `unzip -p` and
 * streaming their XML with QXmlStreamReader. readXlsx reads four members in a fixed order: shared
 * strings, then styles, then sheet names, and last the first worksheet. The worksheet comes last
 * because its cells need the two earlier tables to resolve their string and style indices. A
 * failure to run unzip or a parse error in the worksheet is recorded as a non-fatal gtest failure,
 * and the partial result is still returned.
 */
#include "XlsxReader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace testsupport {

QByteArray unzipMember(const QString& file, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    // A timeout records a failure and yields empty bytes. A non-zero exit, such as a missing
    // member, yields empty bytes silently, and a reader over empty bytes then finds no elements.
    if (!p.waitForFinished(30000)) {
        ADD_FAILURE() << "unzip did not run: " << p.errorString().toStdString();
        return {};
    }
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

namespace {

// Text of the <t> elements under the current element, up to its end.
QString textUntilEnd(QXmlStreamReader& x)
{
    // Keeps the name of the element the reader stands on, so the loop stops at its closing tag.
    // Rich text split into several <t> runs is concatenated: runs "Ab" and "cd" give "Abcd".
    const QString end = x.name().toString();
    QString s;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"t")
            s += x.readElementText();
        else if (x.isEndElement() && x.name() == end)
            break;
    }
    return s;
}

}  // namespace

XlsxSheet readXlsx(const QString& file)
{
    XlsxSheet sheet;

    QStringList shared;
    {
        QXmlStreamReader x(unzipMember(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si")
                shared << textUntilEnd(x);
    }

    // Styles: number format codes by id, then the format of each cellXfs entry.
    QMap<int, QString> codes = {{0, QString()}, {1, QStringLiteral("0")}, {2, QStringLiteral("0.00")}, {14, QStringLiteral("m/d/yyyy")}};
    // Indexed by position in cellXfs, which is what a cell's s attribute refers to. A numFmtId
    // absent from codes maps to an empty string, meaning the general format.
    QStringList xfFormats;
    {
        QXmlStreamReader x(unzipMember(file, QStringLiteral("xl/styles.xml")));
        // Only xf elements inside cellXfs are collected, because cellStyleXfs also holds xf
        // elements and counting them would shift every index.
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"numFmt")
                codes[x.attributes().value(QLatin1StringView("numFmtId")).toInt()] = x.attributes().value(QLatin1StringView("formatCode")).toString();
            else if (x.isStartElement() && x.name() == u"cellXfs")
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == u"xf")
                xfFormats << codes.value(x.attributes().value(QLatin1StringView("numFmtId")).toInt());
        }
    }

    {
        QXmlStreamReader x(unzipMember(file, QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet")
                sheet.sheetNames << x.attributes().value(QLatin1StringView("name")).toString();
    }

    QXmlStreamReader x(unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Captures the trailing digits of a reference, so "B12" counts as row 12 for lastRow.
    static const QRegularExpression rowOf(QStringLiteral("[0-9]+$"));
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != u"c")
            continue;
        const QString ref = x.attributes().value(QLatin1StringView("r")).toString();
        XlsxCell c;
        c.type = x.attributes().value(QLatin1StringView("t")).toString();
        // A missing s attribute converts to 0, the first cellXfs entry. An index beyond the list
        // gives an empty format.
        c.format = xfFormats.value(x.attributes().value(QLatin1StringView("s")).toInt());
        QString v;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"v")
                v = x.readElementText();
            else if (x.isStartElement() && x.name() == u"is")
                v = textUntilEnd(x);
            else if (x.isEndElement() && x.name() == u"c")
                break;
        }
        // For type "s" the value is an index into the shared strings: v "3" selects the fourth
        // <si>. Other types keep the text from <v> or from the inline <is>.
        c.value = c.type == u"s" ? shared.value(v.toInt()) : v;
        // A repeated reference replaces the earlier cell.
        sheet.cells.insert(ref, c);
        sheet.lastRow = std::max(sheet.lastRow, rowOf.match(ref).captured().toInt());
    }
    if (x.hasError())
        ADD_FAILURE() << "sheet1.xml: " << x.errorString().toStdString();
    return sheet;
}

}  // namespace testsupport
