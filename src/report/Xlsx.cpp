// The .xlsx export of a report's rows. libxlsxwriter writes the workbook to
// a temporary file by name (it has no output to memory in this version); the
// bytes are then copied into the destination through QSaveFile, so that an
// existing file is only replaced by a complete workbook and a failure names
// the destination with the system's text.
#include "report/Report.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace report {

namespace {

// Longest text a cell holds.
constexpr qsizetype kMaxCellText = 32767;

// The number format of a column: as many decimals as its display mask
// shows after the point ("# ##0.000" -> "0.000"); none without a mask (the
// general format).
QByteArray numberFormat(const QString& mask)
{
    if (mask.isEmpty())
        return {};
    const qsizetype point = mask.lastIndexOf(u'.');
    int decimals = 0;
    if (point >= 0)
        for (qsizetype i = point + 1; i < mask.size(); ++i)
            if (mask[i] == u'0' || mask[i] == u'#')
                ++decimals;
    QByteArray f = "0";
    if (decimals > 0)
        f += '.' + QByteArray(decimals, '0');
    return f;
}

// A sheet name holds at most 31 characters and none of []:*?/\.
QByteArray sheetName(const QString& title)
{
    QString s;
    for (const QChar c : title)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.isPrint())
            s += c;
    s = s.trimmed();
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    s.truncate(31);
    while (s.endsWith(u'\''))
        s.chop(1);
    return s.trimmed().toUtf8();
}

lxw_datetime toLxw(const QDate& d, const QTime& t = QTime(0, 0))
{
    lxw_datetime x;
    x.year = d.year();
    x.month = d.month();
    x.day = d.day();
    x.hour = t.hour();
    x.min = t.minute();
    x.sec = t.second() + t.msec() / 1000.0;
    return x;
}

struct WorkbookFree {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

}  // namespace

void Report::writeXlsx(const QString& path)
{
    auto failure = [&path](const QString& why) {
        return Error(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(path, why));
    };

    // The destination first: a file that cannot be created fails before
    // the rows are read.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Impossible de créer le fichier %1 : %2").arg(path, out.errorString()));

    QTemporaryFile tmp(QDir::temp().filePath(QStringLiteral("osterval-XXXXXX.xlsx")));
    if (!tmp.open())
        throw failure(tmp.errorString());
    tmp.close();
    const QByteArray tmpName = QFile::encodeName(tmp.fileName());

    // Constant memory: each row goes to the sheet's file as it is written,
    // texts inline, so a long export holds one row at a time.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    std::unique_ptr<lxw_workbook, WorkbookFree> wb(workbook_new_opt(tmpName.constData(), &options));
    if (!wb)
        throw failure(QString::fromLocal8Bit(std::strerror(errno ? errno : ENOMEM)));
    const QByteArray name = sheetName(title);
    lxw_worksheet* sheet = workbook_add_worksheet(wb.get(), name.isEmpty() ? nullptr : name.constData());
    if (!sheet)
        throw failure(QStringLiteral("feuille de calcul refusée"));

    lxw_format* header = workbook_add_format(wb.get());
    format_set_bold(header);
    lxw_format* date = workbook_add_format(wb.get());
    format_set_num_format(date, "dd/mm/yyyy");
    std::vector<lxw_format*> numbers(exportColumns.size(), nullptr);
    for (size_t i = 0; i < exportColumns.size(); ++i) {
        const QByteArray f = numberFormat(exportColumns[i].mask);
        if (!f.isEmpty()) {
            numbers[i] = workbook_add_format(wb.get());
            format_set_num_format(numbers[i], f.constData());
        }
    }

    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR)
            throw failure(QString::fromUtf8(lxw_strerror(e)));
    };

    // Row 1: the column titles, kept in view when scrolling.
    for (size_t i = 0; i < exportColumns.size(); ++i) {
        const QByteArray t = exportColumns[i].title.left(kMaxCellText).toUtf8();
        const auto col = lxw_col_t(i);
        check(worksheet_write_string(sheet, 0, col, t.constData(), header));
        const double width = std::max<double>(10, double(exportColumns[i].title.size()) + 2);
        check(worksheet_set_column(sheet, col, col, width, nullptr));
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t rowIndex = 0;
    exportRows([&](const QVector<QVariant>& values) {
        if (rowIndex + 1 >= LXW_ROW_MAX)
            throw failure(QStringLiteral("plus de %1 lignes").arg(LXW_ROW_MAX - 1));
        ++rowIndex;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            const auto col = lxw_col_t(i);
            if (!v.isValid() || v.isNull())
                continue;
            if (isNumber(v) && std::isfinite(v.toDouble())) {
                check(worksheet_write_number(sheet, rowIndex, col, v.toDouble(), numbers[size_t(i)]));
            } else if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) {
                lxw_datetime d = toLxw(v.toDate());
                check(worksheet_write_datetime(sheet, rowIndex, col, &d, date));
            } else if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) {
                const QDateTime dt = v.toDateTime();
                lxw_datetime d = toLxw(dt.date(), dt.time());
                check(worksheet_write_datetime(sheet, rowIndex, col, &d, date));
            } else if (v.typeId() == QMetaType::Bool) {
                check(worksheet_write_boolean(sheet, rowIndex, col, v.toBool(), nullptr));
            } else {
                const QString s = display(v, exportColumns[size_t(i)].mask);
                if (s.isEmpty())
                    continue;
                const QByteArray t = s.left(kMaxCellText).toUtf8();
                check(worksheet_write_string(sheet, rowIndex, col, t.constData(), nullptr));
            }
        }
    });

    // Closing writes the file and frees the workbook, whatever the result.
    errno = 0;
    const lxw_error closed = workbook_close(wb.release());
    const int err = errno;
    if (closed != LXW_NO_ERROR) {
        QString why = QString::fromUtf8(lxw_strerror(closed));
        if (err != 0)
            why += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
        throw failure(why);
    }

    if (!tmp.open())
        throw failure(tmp.errorString());
    char buffer[65536];
    for (;;) {
        const qint64 n = tmp.read(buffer, sizeof buffer);
        if (n < 0)
            throw failure(tmp.errorString());
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            throw failure(out.errorString());
    }
    if (!out.commit())
        throw failure(out.errorString());
}

}  // namespace report
