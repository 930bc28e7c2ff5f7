// The banded report engine: a page setup, bands of items laid out in
// millimetres, and the rows of one row source. Rendering streams the rows
// and paints one page at a time on any paged device (PDF file, printer,
// print preview), so memory does not grow with the number of pages.
//
// Building a report:
//
//   report::Report r;
//   r.page().size = QPageSize(QPageSize::A4);
//   r.page().orientation = QPageLayout::Landscape;
//   r.page().margins = QMarginsF(5, 10, 2, 10);          // left, top, right, bottom (mm)
//   r.page().font = report::Style{"Arial", 8};
//   auto& title = r.band(report::BandKind::Title);        // first page only
//   title.height = 20;
//   title.label({100, 0, 80, 6}, "Annexe II", report::sized(12, true), Qt::AlignHCenter);
//   auto& detail = r.band(report::BandKind::Detail);
//   detail.height = 5;
//   detail.field({0, 0, 10, 5}, "NUMEROORDRE", {}, Qt::AlignRight);
//   detail.field({12, 0, 30, 5}, "MONTANTBRUT", "##0.000", Qt::AlignRight);
//   r.addSum("MONTANTBRUT");                              // summed as detail rows print
//   auto& summary = r.band(report::BandKind::Summary);
//   summary.height = 6;
//   summary.label({0, 0, 20, 6}, "Totaux");
//   summary.expression({12, 0, 30, 6}, report::sumOf("MONTANTBRUT"), "##0.000", Qt::AlignRight);
//   r.band(report::BandKind::PageFooter).height = 5;
//   r.band(report::BandKind::PageFooter).pageNumber({250, 0, 40, 5});
//   r.setSource(std::make_unique<report::SqlRowSource>(data, "select * from annexeii where ...", params));
//   r.renderPdf("annexe2.pdf");
//
// Order of the bands on a page: page header (every page), title (first page
// only), column header (every page), then group headers, detail rows and
// group footers as the rows come, the summary once after the last row, and
// the page footer at the bottom of every page, the last one included. A band
// that does not fit in what is left of the page moves to the next page.
#pragma once

#include "data/Errors.h"

#include <QHash>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class TDatadeclaration;

namespace data {
class Dataset;
}

namespace report {

// A failure of the report itself (file not writable, painter refused); the
// database's own errors come through as fb::ServerError. Like every error of
// the program, it is an fb::Error (data/Errors.h).
class Error : public data::ProgramError {
public:
    explicit Error(const QString& message) : data::ProgramError(message) {}
};

// The family every printout is painted with: Liberation Sans, shipped with
// the program and loaded on first use (a GUI application object must exist),
// so that a page breaks at the same line on every machine.
QString printFamily();
// The family painted for a family a report asks for: the Arial the layouts
// were drawn for (or no family) is the shipped, metric-compatible font.
QString printFont(const QString& requested);

// Whether a value holds a number (shown through the number masks, written
// as a number in spreadsheets) rather than text or a date.
bool isNumber(const QVariant& v);

// ---------------------------------------------------------------- rows

// Where the rows come from. open() (re)starts at the first row; next()
// moves to the following row and returns false past the last one. A source
// can be opened several times: the preview paints the report again on each
// zoom or print.
class RowSource {
public:
    virtual ~RowSource();
    virtual void open() = 0;
    virtual bool next() = 0;
    virtual QStringList columns() const = 0;
    virtual QVariant value(int column) const = 0;
    // Index of a column (case-insensitive), -1 when unknown.
    int columnIndex(const QString& name) const;
};

// Rows held in memory (fixtures, computed tables).
class VectorRowSource : public RowSource {
public:
    VectorRowSource(QStringList columns, std::vector<QVector<QVariant>> rows);
    void open() override { m_pos = -1; }
    bool next() override { return ++m_pos < int(m_rows.size()); }
    QStringList columns() const override { return m_columns; }
    QVariant value(int column) const override;

private:
    QStringList m_columns;
    std::vector<QVector<QVariant>> m_rows;
    int m_pos = -1;
};

// A select run on the shared transaction of the data module, its ":name"
// parameters bound by position from `params`. Rows are fetched one at a
// time and never kept.
class SqlRowSource : public RowSource {
public:
    // `params`: by position, in the order the statement names them.
    SqlRowSource(TDatadeclaration& data, QString sql, QVariantList params = {});
    // `params`: by the names the statement uses (":code" takes params["code"]).
    SqlRowSource(TDatadeclaration& data, QString sql, QVariantMap params);
    ~SqlRowSource() override;
    void open() override;
    bool next() override;
    QStringList columns() const override;
    QVariant value(int column) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The rows of a dataset that the caller opened (the shared datasets of the
// data module); open() goes back to its first row.
class DatasetRowSource : public RowSource {
public:
    explicit DatasetRowSource(data::Dataset& ds) : m_ds(ds) {}
    void open() override;
    bool next() override;
    QStringList columns() const override;
    QVariant value(int column) const override;

private:
    data::Dataset& m_ds;
    bool m_started = false;
};

// ---------------------------------------------------------------- context

class Report;

// What expressions see while a band prints: the current row (its columns
// and the calculated fields), the running sums, the page number, and the
// variables the caller set (company name, year, dates typed in a dialog).
class Context {
public:
    // Column or calculated field of the current row (the last row read);
    // an invalid QVariant when the name is unknown or before the first row.
    QVariant value(const QString& field) const;
    double number(const QString& field) const { return value(field).toDouble(); }
    QString text(const QString& field) const { return value(field).toString(); }
    // Sum of addSum(name) over the detail rows printed so far: since the
    // start of the report, of the current group, of the current page.
    double sum(const QString& name) const;
    double groupSum(const QString& name) const;
    double pageSum(const QString& name) const;
    int pageNumber() const { return m_page; }
    int rowNumber() const { return m_rowNumber; }  // detail rows printed, 1 for the first
    bool hasRow() const { return m_hasRow; }
    QVariant variable(const QString& name) const;

private:
    friend class Report;
    const Report* m_report = nullptr;
    const QHash<QString, int>* m_names = nullptr;  // name -> column (>= 0) or calculated field (< 0)
    const QVector<QVariant>* m_row = nullptr;       // the current row's columns
    bool m_hasRow = false;
    int m_page = 0;
    int m_rowNumber = 0;
    mutable std::vector<QVariant> m_calcCache;
    mutable std::vector<bool> m_calcDone;
    std::vector<double> m_sums, m_groupSums, m_pageSums;
};

using Expression = std::function<QVariant(const Context&)>;

// Common expressions.
Expression sumOf(const QString& name);       // Context::sum
Expression groupSumOf(const QString& name);  // Context::groupSum
Expression variableOf(const QString& name);  // Context::variable

// ---------------------------------------------------------------- items

// Font of an item; empty family and zero size take the report's font.
struct Style {
    QString family;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// The report's family at a size: sized(12, true) for bold 12 points.
inline Style sized(double pointSize, bool bold = false, bool underline = false)
{
    Style s;
    s.pointSize = pointSize;
    s.bold = bold;
    s.underline = underline;
    return s;
}
inline Style boldStyle()
{
    Style s;
    s.bold = true;
    return s;
}

enum class ItemKind {
    Label,      // fixed text (settable by the caller or a band hook)
    Field,      // a column, a calculated field or an expression, through a mask
    TextBlock,  // several lines (text or field), wrapped at words inside the rectangle
    Frame,      // rectangle border
    Line,       // rule from the rectangle's top-left to its bottom-right corner
    PageNumber  // prefix followed by the page number
};

struct Item {
    ItemKind kind = ItemKind::Label;
    QRectF rect;  // millimetres, relative to the band's top-left corner
    QString text;        // Label, TextBlock text, PageNumber prefix
    QString field;       // Field/TextBlock: column or calculated field
    Expression expression;  // Field/TextBlock: instead of `field`
    // Numbers: the display mask of fmt::formatNumber ("# ##0.000"); empty
    // gives the general format (as many decimals as the value needs, decimal
    // comma). Dates print dd/MM/yyyy.
    QString mask;
    // Replaces the mask and the general formatting when set.
    std::function<QString(const QVariant&)> format;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Style style;
    // Right-to-left text (Arabic): shaped and ordered by Qt's text layout;
    // AlignRight stays on the right (absolute alignment).
    bool rightToLeft = false;
    // TextBlock: the band grows with the text's height (when its band can
    // grow). Single-line items never grow: text wider than the rectangle is
    // cut to the characters that fit.
    bool grow = false;
    // TextBlock: long lines wrap at words; without wrapping each line is cut
    // to what fits the width.
    bool wrap = true;
    double penWidth = 0.2;  // Frame, Line (mm)
    bool visible = true;

    // Setters returning the item, for chained building.
    Item& align(Qt::Alignment a) { alignment = a; return *this; }
    Item& rtl(bool on = true) { rightToLeft = on; return *this; }
    Item& growing(bool on = true) { grow = on; return *this; }
    Item& noWrap() { wrap = false; return *this; }
    Item& pen(double mm) { penWidth = mm; return *this; }
};

// ---------------------------------------------------------------- bands

enum class BandKind { Title, PageHeader, ColumnHeader, Detail, GroupHeader, GroupFooter, Summary, PageFooter };

class Band {
public:
    double height = 0;  // millimetres
    // The band grows to hold its growing text blocks.
    bool canGrow = false;
    // Starts a new page before printing (unless the page has nothing yet).
    bool newPageBefore = false;
    bool visible = true;
    // Runs before the band is measured and printed; may change the band's
    // items (texts, rectangles, visibility) and height. Returning false
    // skips the band this time.
    std::function<bool(Band&, const Context&)> beforePrint;
    // Runs after the band has printed.
    std::function<void(Band&, const Context&)> afterPrint;

    std::deque<Item>& items() { return m_items; }
    const std::deque<Item>& items() const { return m_items; }
    Item& add(Item item);

    Item& label(QRectF mm, const QString& text, Style s = {},
                Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter);
    Item& field(QRectF mm, const QString& field, const QString& mask = {},
                Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, Style s = {});
    Item& expression(QRectF mm, Expression e, const QString& mask = {},
                     Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, Style s = {});
    // Several lines; "\n" separates lines and long lines wrap at words.
    Item& textBlock(QRectF mm, const QString& text, Style s = {},
                    Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop);
    Item& fieldBlock(QRectF mm, const QString& field, Style s = {},
                     Qt::Alignment a = Qt::AlignLeft | Qt::AlignTop);
    Item& frame(QRectF mm, double penMm = 0.2);
    Item& hline(double x1, double x2, double y, double penMm = 0.2);
    Item& vline(double x, double y1, double y2, double penMm = 0.2);
    Item& pageNumber(QRectF mm, const QString& prefix = QStringLiteral("Page: "), Style s = {},
                     Qt::Alignment a = Qt::AlignRight | Qt::AlignVCenter);
    // The item labelled or named `name` (Label by text, Field by field name).
    Item* find(const QString& name);

private:
    std::deque<Item> m_items;
};

// A group: its header prints before the first row of each run of rows with
// the same key, its footer after the last one.
struct Group {
    QString field;           // the key column ...
    Expression key;          // ... or an expression
    Band header, footer;
    bool newPageOnChange = false;  // each group after the first starts a page
};

// ---------------------------------------------------------------- report

struct PageSetup {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins = QMarginsF(10, 10, 10, 10);  // left, top, right, bottom (mm)
    Style font = Style{QStringLiteral("Arial"), 8};
    QPageLayout layout() const;
    // Size of the printable area (inside the margins), millimetres.
    QSizeF bodySize() const;
};

// A column of the spreadsheet export of the rows (CSV, XLSX).
struct ExportColumn {
    QString title;
    QString field;
    Expression expression;
    QString mask;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    QString title;  // window title of the preview, default file name
    PageSetup& page() { return m_page; }
    const PageSetup& page() const { return m_page; }

    // The band of a kind (created empty, height 0, on first use). Groups
    // have their own bands (addGroup).
    Band& band(BandKind kind);
    Group& addGroup(const QString& field);
    Group& addGroup(Expression key);

    void setSource(std::unique_ptr<RowSource> source);
    RowSource* source() const { return m_source.get(); }

    // A field computed for each row as it is read, never stored.
    void addCalculatedField(const QString& name, Expression e);
    // A sum of a column (or of an expression) over the printed detail rows.
    void addSum(const QString& name);
    void addSum(const QString& name, Expression e);
    // Values the caller fills (labels of the company, dates of a period).
    void setVariable(const QString& name, const QVariant& value) { m_variables[name] = value; }
    QVariant variable(const QString& name) const;

    // Formats offered by the preview's save command ("PDF", "CSV", ...) and
    // the columns of the rows' export.
    QStringList saveFormats = {QStringLiteral("PDF")};
    std::vector<ExportColumn> exportColumns;

    // Called after each page is painted (page number, detail rows so far).
    std::function<void(int page, int rows)> progress;

    // Paints every page on the device; returns the number of pages. The
    // device's page layout is set from the page setup.
    int render(QPagedPaintDevice& device);
    // Writes a PDF file (to a temporary name, renamed when complete).
    int renderPdf(const QString& path);
    // Writes the rows as CSV (";" separated, French decimal comma, UTF-8).
    void writeCsv(const QString& path);
    // Writes the rows as an .xlsx workbook of one sheet: the column titles
    // in row 1, then one row per source row; numbers stay numbers (with as
    // many decimals as the column's mask shows), dates are dates, the rest
    // is text. Written to a temporary file and renamed when complete.
    void writeXlsx(const QString& path);

    // Pages and detail rows of the last render.
    int pageCount() const { return m_lastPages; }
    int rowCount() const { return m_lastRows; }

    // Text of a value as a Field item shows it.
    static QString display(const QVariant& value, const QString& mask);

private:
    friend class Context;
    struct Renderer;
    QVariant calculated(const Context& c, int index) const;
    // Reads the source from its first row and hands over, for each row, the
    // values of the export columns.
    void exportRows(const std::function<void(const QVector<QVariant>& cells)>& emitRow);

    PageSetup m_page;
    std::map<BandKind, Band> m_bands;
    std::deque<Group> m_groups;
    std::unique_ptr<RowSource> m_source;
    std::vector<std::pair<QString, Expression>> m_calc;
    std::vector<std::pair<QString, Expression>> m_sums;
    std::map<QString, QVariant> m_variables;
    int m_lastPages = 0;
    int m_lastRows = 0;
};

}  // namespace report
