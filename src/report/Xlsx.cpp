// The .xlsx export of a report's rows, through the workbook writer of the
// spreadsheet export (constant memory, the destination replaced only by a
// complete workbook).
#include "report/Report.h"

#include "data/fb.h"
#include "exchange/SheetExport.h"

namespace report {

void Report::writeXlsx(const QString& path)
{
    std::vector<exchange::XlsxWriter::Column> columns;
    for (const ExportColumn& c : exportColumns)
        columns.push_back({c.title, c.mask});
    try {
        exchange::XlsxWriter sheet(path, std::move(columns), {title, false});
        // Numbers, dates and booleans go as values; anything else as the
        // text the report shows for it.
        exportRows([&](const QVector<QVariant>& values) {
            QVector<QVariant> cells = values;
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QVariant& v = cells[i];
                const int t = v.typeId();
                if (v.isNull() || isNumber(v) || t == QMetaType::QDate || t == QMetaType::QDateTime
                    || t == QMetaType::Bool)
                    continue;
                const QString s = display(v, i < qsizetype(exportColumns.size()) ? exportColumns[size_t(i)].mask : QString());
                cells[i] = s.isEmpty() ? QVariant() : QVariant(s);
            }
            sheet.writeRow(cells);
        });
        sheet.finish();
    } catch (const fb::Error& e) {
        throw Error(e.message());
    }
}

}  // namespace report
