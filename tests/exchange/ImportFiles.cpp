/*
 * Writes spreadsheet, archive and table files for import tests from in-memory rows, and adds small
 * byte-I/O and encoding helpers. The xlsx and ods writers take a Sheet of QVariant cells and pick
 * each cell's output by its metatype: strings, Int or Double numbers, and dates. writeOds builds
 * content.xml as text and packs it through writeZip, so both formats share the same archive code.
 * Failures are reported by throwing std::runtime_error.
 */
#include "ImportFiles.h"

#include <QFile>
#include <QStringEncoder>

#include <shapefil.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

namespace importfiles {

void writeXlsx(const QString& path, const Sheet& rows, const QString& sheetName)
{
    lxw_workbook_options opts{};
    opts.use_zip64 = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &opts);
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
    lxw_format* dateFormat = workbook_add_format(wb);
    // Only date cells get this format, so they show day first while the cell holds a real date
    // value.
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(c);
            switch (v.metaType().id()) {
            case QMetaType::QString:
                worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr);
                break;
            case QMetaType::Int:
            case QMetaType::Double:
                worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
                break;
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                // Hour, minute and second are zero, so each date is stored as midnight.
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, row, col, &dt, dateFormat);
                break;
            }
            default:
                // Other types, including an invalid QVariant, leave the cell unwritten.
                break;
            }
        }
    // libxlsxwriter assembles and writes the file on close, so errors from earlier calls are
    // reported here.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw std::runtime_error("xlsx writer failed");
}

void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members)
{
    // Any existing file is removed before ZIP_CREATE | ZIP_TRUNCATE opens the path.
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        throw std::runtime_error("zip create failed");
    for (const auto& [name, content] : members) {
        // libzip reads the buffer when the archive is closed: keep copies alive.
        auto* copy = new QByteArray(content);
        // The final 0 tells libzip not to free the buffer, so the copy stays owned here.
        zip_source_t* s = zip_source_buffer(z, copy->constData(), zip_uint64_t(copy->size()), 0);
        // ZIP_FL_OVERWRITE makes a repeated member name replace the earlier entry instead of
        // failing.
        zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE);
        // The static vector keeps every copy across calls, so these buffers are freed only at
        // program exit.
        static std::vector<std::unique_ptr<QByteArray>> keep;
        keep.emplace_back(copy);
    }
    if (zip_close(z) != 0)
        throw std::runtime_error("zip close failed");
}

namespace {

QString xmlEscaped(const QString& s)
{
    // toHtmlEscaped replaces <, >, & and the double quote, which covers both element text and the
    // quoted attribute values below.
    return s.toHtmlEscaped();
}

}  // namespace

void writeOds(const QString& path, const Sheet& rows, const QString& sheetName)
{
    QString body;
    for (const auto& row : rows) {
        body += QStringLiteral("<table:table-row>");
        for (const QVariant& v : row) {
            switch (v.metaType().id()) {
            case QMetaType::QString:
                body += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p>"
                                       "</table:table-cell>")
                            .arg(xmlEscaped(v.toString()));
                break;
            case QMetaType::Int:
            case QMetaType::Double:
                body += QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"><text:p>%1"
                                       "</text:p></table:table-cell>")
                            .arg(QString::number(v.toDouble(), 'g', 17));
                break;
            case QMetaType::QDate:
                body += QStringLiteral("<table:table-cell office:value-type=\"date\" office:date-value=\"%1\"><text:p>"
                                       "%2</text:p></table:table-cell>")
                            .arg(v.toDate().toString(Qt::ISODate), v.toDate().toString(QStringLiteral("dd/MM/yyyy")));
                break;
            default:
                body += QStringLiteral("<table:table-cell/>");
                break;
            }
        }
        // As office programs write them: the rest of the row, empty.
        body += QStringLiteral("<table:table-cell table:number-columns-repeated=\"1016\"/></table:table-row>");
    }
    // One repeated empty row is appended after the data rows.
    body += QStringLiteral("<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
                           "table:number-columns-repeated=\"1024\"/></table:table-row>");
    const QString content =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
                       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                       "<office:body><office:spreadsheet><table:table table:name=\"%1\">"
                       "<table:table-column table:number-columns-repeated=\"1024\"/>%2</table:table>"
                       "</office:spreadsheet></office:body></office:document-content>")
            .arg(xmlEscaped(sheetName), body);
    // The mimetype member is listed first, as ODF packages expect.
    writeZip(path, {{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.spreadsheet")},
                    {QStringLiteral("content.xml"), content.toUtf8()}});
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure, just as a failed open does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("write failed");
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("read failed");
    return f.readAll();
}

void writeDbf(const QString& path, const std::vector<DbfField>& fields, const std::vector<std::vector<QByteArray>>& rows)
{
    // A null handle means the file could not be created.
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    if (!h)
        throw std::runtime_error("dbf create failed");
    for (const DbfField& f : fields) {
        // Field names are converted to Latin-1; type, width and decimals are passed as given.
        DBFAddNativeFieldType(h, f.name.toLatin1().constData(), f.type, f.width, f.decimals);
    }
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            // Only a null QByteArray writes a DBF null; an empty non-null one is written as raw
            // bytes, which must already match the field's format and encoding, for example text
            // from win1252.
            if (rows[r][c].isNull())
                DBFWriteNULLAttribute(h, int(r), int(c));
            else
                DBFWriteAttributeDirectly(h, int(r), int(c), const_cast<char*>(rows[r][c].constData()));
        }
    // Closing writes the header and flushes the records.
    DBFClose(h);
}

QByteArray win1252(const QString& s)
{
    QStringEncoder e("windows-1252");
    return e.encode(s);
}

QString fixture(const QString& name)
{
    // The fixture directory comes from a compile-time macro, joined to the name with a slash.
    return QStringLiteral(OSTERVAL_IMPORT_FIXTURES "/") + name;
}

}  // namespace importfiles
