/*
 * Implements the banded report engine: the shipped print font, three row sources (in-memory rows,
 * an SQL statement, a dataset), the Context that expressions read, the band item builders, and the
 * Renderer that paints a report. Renderer::run opens the source, maps column and calculated-field
 * names to indexes in a hash the Context points to, and then reads one row at a time. For each row
 * it prints group footers and headers on key changes, then the detail band, then adds to the
 * running sums, breaking pages as bands overflow. render and renderPdf wrap a Renderer. exportRows
 * reads the source again with its own Context and feeds writeCsv.
 */
#include "report/Report.h"

#include "data/Datadeclaration.h"
#include "data/Dataset.h"
#include "data/Format.h"
#include "data/SqlText.h"
#include "data/fb.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <unordered_map>

namespace report {

// ---------------------------------------------------------------- fonts

QString printFamily()
{
    // Caches the family after the first successful load, so later calls return at once; if no face
    // reports a family it stays empty and the next call loads the faces again.
    static QString family;
    if (!family.isEmpty())
        return family;
    // Each of the four faces must load or the call throws; the family is taken from the first face
    // that reports one.
    for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"}) {
        const QString file = QStringLiteral(":/fonts/LiberationSans-%1.ttf").arg(QLatin1String(face));
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0)
            throw Error(QStringLiteral("La police des impressions (%1) n'a pas pu être chargée.").arg(file));
        if (family.isEmpty() && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).constFirst();
    }
    return family;
}

// An empty request, or "Arial", "Helvetica" or "Liberation Sans" in any case, maps to the shipped
// family; any other name passes through unchanged, e.g. "Courier" stays "Courier".
QString printFont(const QString& requested)
{
    for (const char* metricCompatible : {"Arial", "Helvetica", "Liberation Sans"})
        if (requested.isEmpty() || requested.compare(QLatin1String(metricCompatible), Qt::CaseInsensitive) == 0)
            return printFamily();
    return requested;
}

// ---------------------------------------------------------------- row sources

RowSource::~RowSource() = default;

// Linear scan, first case-insensitive match wins; columns() is fetched once per call.
int RowSource::columnIndex(const QString& name) const
{
    const QStringList cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

VectorRowSource::VectorRowSource(QStringList columns, std::vector<QVector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

// m_pos is -1 before the first next() and equals the row count past the end; both give an invalid
// value. A row shorter than the column list gives an invalid value for the missing cells.
QVariant VectorRowSource::value(int column) const
{
    if (m_pos < 0 || m_pos >= int(m_rows.size()))
        return {};
    const auto& row = m_rows[size_t(m_pos)];
    return column >= 0 && column < row.size() ? row[column] : QVariant();
}

// byName selects `named` over `params` when opening. `generation` records the connection
// generation the statement was prepared under, so a changed connection forces a new prepare. onRow
// is true only after a successful fetch.
struct SqlRowSource::Impl {
    TDatadeclaration& data;
    QString sql;
    QVariantList params;
    QVariantMap named;
    bool byName = false;
    std::unique_ptr<fb::Statement> stmt;
    int generation = -1;
    QStringList columns;
    bool onRow = false;
};

// Aggregate initialisation follows the field order of Impl: positional parameters, byName false.
SqlRowSource::SqlRowSource(TDatadeclaration& data, QString sql, QVariantList params)
    : d(new Impl{data, std::move(sql), std::move(params), {}, false, nullptr, -1, {}, false})
{
}

// Same order with the named map filled and byName true.
SqlRowSource::SqlRowSource(TDatadeclaration& data, QString sql, QVariantMap params)
    : d(new Impl{data, std::move(sql), {}, std::move(params), true, nullptr, -1, {}, false})
{
}

SqlRowSource::~SqlRowSource() = default;

// Prepares lazily and keeps the prepared statement across opens; the column names are captured
// only when preparing.
void SqlRowSource::open()
{
    data::Connection& conn = d->data.connection();
    fb::Transaction& tra = conn.transaction();  // attaches on demand
    if (!d->stmt || d->generation != conn.generation()) {
        // The old statement is destroyed before the replacement is built, so two statements never
        // coexist.
        d->stmt.reset();
        d->stmt = std::make_unique<fb::Statement>(tra, sqltext::parameters(d->sql).sql);
        d->generation = conn.generation();
        d->columns.clear();
        for (const auto& c : d->stmt->columns())
            d->columns << c.name;
    }
    // Reopening an open statement closes it first, so open() always restarts from the first row.
    if (d->stmt->isOpen())
        d->stmt->close();
    // Named parameters are re-bound on every open from the parsed statement, so changes to the map
    // are not picked up; the map is fixed at construction.
    d->stmt->open(d->byName ? sqltext::bindByName(sqltext::parameters(d->sql), d->named) : d->params);
    d->onRow = false;
}

bool SqlRowSource::next()
{
    // next() before open(), or after the statement closed, reports no row and clears onRow.
    if (!d->stmt || !d->stmt->isOpen())
        return d->onRow = false;
    d->onRow = d->stmt->fetch();
    return d->onRow;
}

QStringList SqlRowSource::columns() const { return d->columns; }

QVariant SqlRowSource::value(int column) const
{
    // Reading before the first fetch, past the last row, or with a bad index gives an invalid
    // value instead of touching the statement.
    if (!d->onRow || column < 0 || column >= d->columns.size())
        return {};
    return d->stmt->value(column);
}

void DatasetRowSource::open()
{
    // A dataset the caller already opened is not reopened; m_started makes the next next() go to
    // its first record.
    if (!m_ds.isOpen())
        m_ds.open();
    m_started = false;
}

bool DatasetRowSource::next()
{
    // The first call after open() moves to the first record, later calls advance; a row exists
    // while not at eof and recNo is non-negative.
    if (!m_started) {
        m_started = true;
        m_ds.first();
    } else {
        m_ds.next();
    }
    return !m_ds.eof() && m_ds.recNo() >= 0;
}

QStringList DatasetRowSource::columns() const { return m_ds.fieldNames(); }

QVariant DatasetRowSource::value(int column) const { return m_ds.value(column); }

// ---------------------------------------------------------------- context

QVariant Context::value(const QString& field) const
{
    if (!m_hasRow || !m_names)
        return {};
    // The names hash holds each name both as given and upper-cased, so "montantbrut" misses first
    // and then finds "MONTANTBRUT".
    auto it = m_names->constFind(field);
    if (it == m_names->constEnd())
        it = m_names->constFind(field.toUpper());
    if (it == m_names->constEnd())
        return {};
    const int i = it.value();
    // Non-negative indexes are columns of the current row; a row shorter than the index gives an
    // invalid value.
    if (i >= 0)
        return m_row && i < m_row->size() ? m_row->at(i) : QVariant();
    // Negative indexes encode calculated fields: -1 is field 0, -2 is field 1. Each is computed at
    // most once per row, since setRow clears m_calcDone.
    const size_t c = size_t(-i - 1);
    if (!m_calcDone[c]) {
        m_calcDone[c] = true;  // a field referring to itself reads an empty value
        m_calcCache[c] = m_report->calculated(*this, int(c));
    }
    return m_calcCache[c];
}

// Linear, case-insensitive; the first sum registered under a name wins.
static int sumIndex(const std::vector<std::pair<QString, Expression>>& sums, const QString& name)
{
    for (size_t i = 0; i < sums.size(); ++i)
        if (sums[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

double Context::sum(const QString& name) const
{
    // An unknown name, no report, or vectors not sized (outside a render, e.g. during exportRows)
    // all give 0.0.
    const int i = m_report ? sumIndex(m_report->m_sums, name) : -1;
    return i >= 0 && size_t(i) < m_sums.size() ? m_sums[size_t(i)] : 0.0;
}

double Context::groupSum(const QString& name) const
{
    const int i = m_report ? sumIndex(m_report->m_sums, name) : -1;
    return i >= 0 && size_t(i) < m_groupSums.size() ? m_groupSums[size_t(i)] : 0.0;
}

double Context::pageSum(const QString& name) const
{
    const int i = m_report ? sumIndex(m_report->m_sums, name) : -1;
    return i >= 0 && size_t(i) < m_pageSums.size() ? m_pageSums[size_t(i)] : 0.0;
}

QVariant Context::variable(const QString& name) const { return m_report ? m_report->variable(name) : QVariant(); }

Expression sumOf(const QString& name)
{
    // Captures the name by value and reads the sum only when the item prints, so a summary band
    // sees the total at that moment.
    return [name](const Context& c) { return QVariant(c.sum(name)); };
}

Expression groupSumOf(const QString& name)
{
    return [name](const Context& c) { return QVariant(c.groupSum(name)); };
}

Expression variableOf(const QString& name)
{
    return [name](const Context& c) { return c.variable(name); };
}

// ---------------------------------------------------------------- bands

Item& Band::add(Item item)
{
    // Items live in a deque, so the returned reference stays valid when more items are added
    // later.
    m_items.push_back(std::move(item));
    return m_items.back();
}

Item& Band::label(QRectF mm, const QString& text, Style s, Qt::Alignment a)
{
    Item i;
    i.kind = ItemKind::Label;
    i.rect = mm;
    i.text = text;
    i.style = s;
    i.alignment = a;
    return add(std::move(i));
}

Item& Band::field(QRectF mm, const QString& field, const QString& mask, Qt::Alignment a, Style s)
{
    Item i;
    i.kind = ItemKind::Field;
    i.rect = mm;
    i.field = field;
    i.mask = mask;
    i.style = s;
    i.alignment = a;
    return add(std::move(i));
}

// Produces the same Field kind as field(); itemText prefers the expression over `field` when both
// are set.
Item& Band::expression(QRectF mm, Expression e, const QString& mask, Qt::Alignment a, Style s)
{
    Item i;
    i.kind = ItemKind::Field;
    i.rect = mm;
    i.expression = std::move(e);
    i.mask = mask;
    i.style = s;
    i.alignment = a;
    return add(std::move(i));
}

Item& Band::textBlock(QRectF mm, const QString& text, Style s, Qt::Alignment a)
{
    Item i;
    i.kind = ItemKind::TextBlock;
    i.rect = mm;
    i.text = text;
    i.style = s;
    i.alignment = a;
    return add(std::move(i));
}

// A TextBlock whose `field` is set prints the field's value instead of `text`.
Item& Band::fieldBlock(QRectF mm, const QString& field, Style s, Qt::Alignment a)
{
    Item i;
    i.kind = ItemKind::TextBlock;
    i.rect = mm;
    i.field = field;
    i.style = s;
    i.alignment = a;
    return add(std::move(i));
}

Item& Band::frame(QRectF mm, double penMm)
{
    Item i;
    i.kind = ItemKind::Frame;
    i.rect = mm;
    i.penWidth = penMm;
    return add(std::move(i));
}

// The rectangle has zero height; a Line draws from top-left to bottom-right, so hline(0, 100, 5)
// paints (0,5) to (100,5).
Item& Band::hline(double x1, double x2, double y, double penMm)
{
    Item i;
    i.kind = ItemKind::Line;
    i.rect = QRectF(QPointF(x1, y), QPointF(x2, y));
    i.penWidth = penMm;
    return add(std::move(i));
}

Item& Band::vline(double x, double y1, double y2, double penMm)
{
    Item i;
    i.kind = ItemKind::Line;
    i.rect = QRectF(QPointF(x, y1), QPointF(x, y2));
    i.penWidth = penMm;
    return add(std::move(i));
}

Item& Band::pageNumber(QRectF mm, const QString& prefix, Style s, Qt::Alignment a)
{
    Item i;
    i.kind = ItemKind::PageNumber;
    i.rect = mm;
    i.text = prefix;
    i.style = s;
    i.alignment = a;
    return add(std::move(i));
}

// Returns the first match in insertion order. Fields and blocks match their field name
// case-insensitively; labels and text-only blocks match their text exactly. Items built by
// expression() have no field and are never found.
Item* Band::find(const QString& name)
{
    for (Item& i : m_items) {
        if ((i.kind == ItemKind::Field || i.kind == ItemKind::TextBlock) && !i.field.isEmpty()
            && i.field.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
        if ((i.kind == ItemKind::Label || i.kind == ItemKind::TextBlock) && i.field.isEmpty() && i.text == name)
            return &i;
    }
    return nullptr;
}

// ---------------------------------------------------------------- page setup

QPageLayout PageSetup::layout() const
{
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

QSizeF PageSetup::bodySize() const
{
    // Page size in millimetres, swapped for landscape, minus the margins: A4 landscape 297×210
    // with margins 5,10,2,10 gives 290×190.
    QSizeF s = size.size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        s.transpose();
    return QSizeF(s.width() - margins.left() - margins.right(), s.height() - margins.top() - margins.bottom());
}

// ---------------------------------------------------------------- report

Report::Report() = default;
Report::~Report() = default;

// operator[] creates a default band (height 0, visible) on first access.
Band& Report::band(BandKind kind) { return m_bands[kind]; }

// Groups are kept in creation order, outermost first; the deque keeps returned references valid as
// groups are added.
Group& Report::addGroup(const QString& field)
{
    m_groups.emplace_back();
    m_groups.back().field = field;
    return m_groups.back();
}

Group& Report::addGroup(Expression key)
{
    m_groups.emplace_back();
    m_groups.back().key = std::move(key);
    return m_groups.back();
}

void Report::setSource(std::unique_ptr<RowSource> source) { m_source = std::move(source); }

void Report::addCalculatedField(const QString& name, Expression e) { m_calc.emplace_back(name, std::move(e)); }

// With no expression, accumulate reads the column or calculated field of that name.
void Report::addSum(const QString& name)
{
    m_sums.emplace_back(name, Expression());
}

void Report::addSum(const QString& name, Expression e) { m_sums.emplace_back(name, std::move(e)); }

QVariant Report::variable(const QString& name) const
{
    const auto it = m_variables.find(name);
    return it == m_variables.end() ? QVariant() : it->second;
}

QVariant Report::calculated(const Context& c, int index) const
{
    // The index comes from the names hash, built from m_calc itself; an empty expression gives an
    // invalid value.
    const auto& f = m_calc[size_t(index)].second;
    return f ? f(c) : QVariant();
}

// Only these integer and floating types count; bool, char and numeric strings do not.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QString Report::display(const QVariant& value, const QString& mask)
{
    // Both invalid and null values print nothing, e.g. a NULL column.
    if (!value.isValid() || value.isNull())
        return {};
    if (isNumber(value)) {
        const double d = value.toDouble();
        if (!mask.isEmpty())
            return fmt::formatNumber(d, mask);
        // General format: as many decimals as the value needs.
        QString s = QString::number(d, 'g', 15);
        s.replace(u'.', u',');
        return s;
    }
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    // Other values print their string form with trailing whitespace removed; leading whitespace is
    // kept.
    QString s = value.toString();
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    s.truncate(n);
    return s;
}

// The rendering of one pass over the rows.
struct Report::Renderer {
    Report& r;
    QPagedPaintDevice& dev;
    QPainter p;
    double pxX = 1, pxY = 1;  // device pixels per millimetre
    // Printable area in millimetres; y is the next band's top within it and bottom the limit
    // flowing bands must stay above.
    QSizeF body;
    double y = 0;
    double bottom = 0;
    // Set only by flowing bands, so a page holding just its headers never triggers another page
    // break.
    bool pageHasContent = false;
    Context ctx;
    QHash<QString, int> names;
    // `row` holds the values read from the source; prevRow keeps the previous row for group
    // footers.
    QVector<QVariant> row, prevRow;
    int rows = 0;

    struct Resolved {
        QFont font;
        QFontMetricsF metrics;
    };
    // Keyed by item address for the whole render, so a style changed by a band hook after the item
    // first printed is not picked up.
    std::unordered_map<const Item*, Resolved> fonts;
    const Resolved* lastFont = nullptr;  // the painter's font
    bool textPen = false;                // the painter's pen is the text pen

    Renderer(Report& report, QPagedPaintDevice& device) : r(report), dev(device) {}

    // Family from the item or the page font; size from the item, else the page, else 8 points;
    // bold if either asks; italic and underline only from the item. Kerning is off and metrics are
    // taken for the device, so widths are in device pixels.
    const Resolved& resolve(const Item& i)
    {
        auto it = fonts.find(&i);
        if (it != fonts.end())
            return it->second;
        const Style& base = r.m_page.font;
        QFont f(printFont(i.style.family.isEmpty() ? base.family : i.style.family));
        f.setPointSizeF(i.style.pointSize > 0 ? i.style.pointSize : (base.pointSize > 0 ? base.pointSize : 8));
        f.setBold(i.style.bold || base.bold);
        f.setItalic(i.style.italic);
        f.setUnderline(i.style.underline);
        f.setKerning(false);
        return fonts.emplace(&i, Resolved{f, QFontMetricsF(f, &dev)}).first->second;
    }

    // Millimetres to device pixels, shifted down by the band's top: at 600 dpi pxX is about 23.62,
    // so x = 10 mm becomes about 236 px.
    QRectF px(const QRectF& mm, double top) const
    {
        return QRectF(mm.x() * pxX, (mm.y() + top) * pxY, mm.width() * pxX, mm.height() * pxY);
    }

    QString itemText(const Item& i) const
    {
        switch (i.kind) {
        case ItemKind::Label:
            return i.text;
        case ItemKind::PageNumber:
            // The prefix followed by the page number, e.g. "Page: 3".
            return i.text + QString::number(ctx.m_page);
        case ItemKind::Field:
        case ItemKind::TextBlock: {
            // A block with neither field nor expression prints its fixed text.
            if (i.kind == ItemKind::TextBlock && i.field.isEmpty() && !i.expression)
                return i.text;
            const QVariant v = i.expression ? i.expression(ctx) : ctx.value(i.field);
            if (i.format)
                return i.format(v);
            return Report::display(v, i.mask);
        }
        default:
            return {};
        }
    }

    // The lines of a text block laid out in `widthPx`.
    double blockHeightMm(const Item& i)
    {
        const Resolved& res = resolve(i);
        const QString text = itemText(i);
        const qreal w = i.rect.width() * pxX;
        qreal h = 0;
        // Each "\n" starts a paragraph counted on its own; every paragraph takes at least one
        // line, so "a\n\nb" is three lines. The height is lines times the font height, matching
        // the spacing drawBlock uses.
        const QStringList paras = text.split(u'\n');
        for (const QString& whole : paras) {
            const QString para = i.wrap ? whole : cut(whole, res.metrics, w);
            QTextLayout layout(para, res.font, &dev);
            QTextOption opt;
            opt.setWrapMode(i.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            opt.setTextDirection(i.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            layout.setTextOption(opt);
            layout.beginLayout();
            int lines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(w);
                ++lines;
            }
            layout.endLayout();
            h += std::max(1, lines) * res.metrics.height();
        }
        return h / pxY;
    }

    double bandHeight(Band& b)
    {
        // Never smaller than the declared height. Each growing block keeps its top and the space
        // below it: band 10, block at y=2 with bottom 6 and 12 mm of text gives 2 + 12 + 4 = 18.
        double h = b.height;
        if (!b.canGrow)
            return h;
        for (const Item& i : b.items()) {
            if (!i.visible || i.kind != ItemKind::TextBlock || !i.grow)
                continue;
            h = std::max(h, i.rect.y() + blockHeightMm(i) + (b.height - i.rect.bottom()));
        }
        return h;
    }

    void drawBlock(const Item& i, const QRectF& rect, double growth)
    {
        const Resolved& res = resolve(i);
        const QString text = itemText(i);
        // The block may extend by the band's growth when it grows itself; the 0.01 px tolerance
        // absorbs rounding.
        const qreal limit = rect.bottom() + (i.grow ? growth * pxY : 0) + 0.01;
        qreal yy = rect.top();
        // Only the horizontal alignment applies; AlignAbsolute keeps AlignRight on the right for
        // right-to-left text.
        Qt::Alignment h = i.alignment & Qt::AlignHorizontal_Mask;
        if (i.rightToLeft)
            h |= Qt::AlignAbsolute;
        for (const QString& whole : text.split(u'\n')) {
            const QString para = i.wrap ? whole : cut(whole, res.metrics, rect.width());
            QTextLayout layout(para, res.font, &dev);
            QTextOption opt(h);
            opt.setWrapMode(i.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            opt.setTextDirection(i.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            layout.setTextOption(opt);
            layout.beginLayout();
            qreal ly = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(rect.width());
                line.setPosition(QPointF(0, ly));
                ly += res.metrics.height();
            }
            layout.endLayout();
            // An empty paragraph still advances one line height.
            if (para.isEmpty())
                ly = res.metrics.height();
            // Lines that would leave the rectangle are not printed.
            for (int n = 0; n < layout.lineCount(); ++n) {
                QTextLine line = layout.lineAt(n);
                // The first line whose bottom would pass the limit ends the whole block, later
                // paragraphs included.
                if (yy + line.y() + res.metrics.height() > limit)
                    return;
                line.draw(&p, QPointF(rect.left(), yy));
            }
            yy += ly;
            if (yy > limit)
                return;
        }
    }

    // Longest start of `text` that fits in `width` pixels.
    static QString cut(const QString& text, const QFontMetricsF& fm, qreal width)
    {
        // Binary search over prefix lengths; mid rounds up so lo always advances and the loop
        // ends. If five of eight characters fit, left(5) is returned, and nothing when none fits.
        if (fm.horizontalAdvance(text) <= width + 0.01)
            return text;
        qsizetype lo = 0, hi = text.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(text.left(mid)) <= width + 0.01)
                lo = mid;
            else
                hi = mid - 1;
        }
        return text.left(lo);
    }

    void drawItem(const Item& i, double top, double growth, double growFrom)
    {
        QRectF mm = i.rect;
        // Growing blocks keep their rectangle. With growFrom 6 and growth 8, an item at y=7 moves
        // to 15, and a frame from 0 to 10 stretches to 18; items ending above growFrom stay.
        if (growth > 0 && !(i.kind == ItemKind::TextBlock && i.grow)) {
            // Items under a growing block move down with it; frames and
            // rules across it stretch.
            if (mm.top() >= growFrom - 0.01)
                mm.translate(0, growth);
            else if (mm.bottom() >= growFrom - 0.01)
                mm.setBottom(mm.bottom() + growth);
        }
        const QRectF rect = px(mm, top);
        switch (i.kind) {
        case ItemKind::Frame: {
            textPen = false;
            // At least one device pixel wide: 0.2 mm at 600 dpi is about 4.7 px.
            p.setPen(QPen(Qt::black, std::max(1.0, i.penWidth * pxX)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
            return;
        }
        case ItemKind::Line:
            textPen = false;
            p.setPen(QPen(Qt::black, std::max(1.0, i.penWidth * pxX)));
            p.drawLine(rect.topLeft(), rect.bottomRight());
            return;
        case ItemKind::TextBlock:
            p.setPen(Qt::black);
            drawBlock(i, rect, growth);
            // Blocks draw through their layouts, so the next single-line item sets its own font
            // again.
            lastFont = nullptr;
            return;
        default:
            break;
        }
        const QString full = itemText(i);
        if (full.isEmpty())
            return;
        const Resolved& res = resolve(i);
        if (lastFont != &res) {
            p.setFont(res.font);
            lastFont = &res;
        }
        qreal w = res.metrics.horizontalAdvance(full);
        QString text = full;
        // Text wider than the rectangle is cut to the characters that fit; if none fit, nothing is
        // drawn.
        if (w > rect.width() + 0.01) {
            text = cut(full, res.metrics, rect.width());
            if (text.isEmpty())
                return;
            w = res.metrics.horizontalAdvance(text);
        }
        if (!textPen) {
            p.setPen(Qt::black);
            textPen = true;
        }
        if (i.rightToLeft) {
            // Right-to-left text is laid out by the painter inside the rectangle, using the item's
            // horizontal and vertical alignment.
            QTextOption opt((i.alignment & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) | Qt::AlignAbsolute);
            opt.setTextDirection(Qt::RightToLeft);
            opt.setWrapMode(QTextOption::NoWrap);
            p.drawText(rect, text, opt);
            return;
        }
        // Left-to-right text is placed by hand: x from the horizontal alignment, then a baseline
        // at ascent below the top, at descent above the bottom, or centred by the font height.
        qreal x = rect.left();
        if (i.alignment & Qt::AlignRight)
            x = rect.right() - w;
        else if (i.alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - w) / 2;
        qreal base;
        if (i.alignment & Qt::AlignTop)
            base = rect.top() + res.metrics.ascent();
        else if (i.alignment & Qt::AlignBottom)
            base = rect.bottom() - res.metrics.descent();
        else
            base = rect.top() + (rect.height() - res.metrics.height()) / 2 + res.metrics.ascent();
        p.drawText(QPointF(x, base), text);
    }

    void drawBand(Band& b, double top, double height)
    {
        // growth is the extra height bandHeight found; growFrom is the highest bottom of the
        // visible growing blocks, or the band height when there are none, so nothing moves.
        const double growth = height - b.height;
        double growFrom = b.height;
        for (const Item& i : b.items())
            if (i.visible && i.kind == ItemKind::TextBlock && i.grow)
                growFrom = std::min(growFrom, i.rect.bottom());
        for (const Item& i : b.items())
            if (i.visible)
                drawItem(i, top, growth, growFrom);
    }

    double footerHeight()
    {
        auto it = r.m_bands.find(BandKind::PageFooter);
        // Reserves the declared footer height; an invisible footer reserves nothing.
        return it == r.m_bands.end() || !it->second.visible ? 0 : it->second.height;
    }

    // Prints a band at the current position; `flow` bands may break the page.
    bool print(Band& b, bool flow)
    {
        // Returns false when the band is skipped (invisible or refused by beforePrint); run then
        // does not count the detail row.
        if (!b.visible)
            return false;
        if (b.beforePrint && !b.beforePrint(b, ctx))
            return false;
        if (flow && b.newPageBefore && pageHasContent) {
            endPage();
            startPage();
        }
        // Measured after beforePrint so a hook's changes to items or height count.
        const double h = bandHeight(b);
        // Breaks only when the page already has content, so a band taller than a page still prints
        // once instead of breaking again and again. Non-flowing bands never break and never mark
        // the page as used.
        if (flow && y + h > bottom + 1e-6 && pageHasContent) {
            endPage();
            startPage();
        }
        drawBand(b, y, h);
        y += h;
        if (flow)
            pageHasContent = true;
        if (b.afterPrint)
            b.afterPrint(b, ctx);
        return true;
    }

    void printKind(BandKind k, bool flow)
    {
        // find() rather than band(), so an absent kind is not created.
        auto it = r.m_bands.find(k);
        if (it != r.m_bands.end())
            print(it->second, flow);
    }

    void startPage()
    {
        // The device starts on its first page, so newPage is called only from the second page on.
        if (ctx.m_page > 0 && !dev.newPage())
            throw Error(QStringLiteral("Impossible de commencer une nouvelle page."));
        ++ctx.m_page;
        // Page sums restart on each page; report and group sums carry over.
        std::fill(ctx.m_pageSums.begin(), ctx.m_pageSums.end(), 0.0);
        y = 0;
        pageHasContent = false;
        bottom = body.height() - footerHeight();
        printKind(BandKind::PageHeader, false);
        if (ctx.m_page == 1)
            printKind(BandKind::Title, false);
        printKind(BandKind::ColumnHeader, false);
    }

    void endPage()
    {
        auto it = r.m_bands.find(BandKind::PageFooter);
        if (it != r.m_bands.end() && it->second.visible) {
            Band& f = it->second;
            if (!f.beforePrint || f.beforePrint(f, ctx)) {
                // The footer sits at the bottom of the body whatever y reached, at its declared
                // height, with its own hooks.
                drawBand(f, body.height() - f.height, f.height);
                if (f.afterPrint)
                    f.afterPrint(f, ctx);
            }
        }
        // Called after each page's footer, including the last, with the detail rows printed so
        // far.
        if (r.progress)
            r.progress(ctx.m_page, rows);
    }

    QVariant groupKey(const Group& g) const { return g.key ? g.key(ctx) : ctx.value(g.field); }

    // Pointing at a new row invalidates every calculated value cached for the previous one.
    void setRow(const QVector<QVariant>* values)
    {
        ctx.m_row = values;
        std::fill(ctx.m_calcDone.begin(), ctx.m_calcDone.end(), false);
    }

    void readRow(RowSource& s, int columns)
    {
        // The values are copied so they survive the source's next(), and prevRow can keep them for
        // group footers.
        row.resize(columns);
        for (int c = 0; c < columns; ++c)
            row[c] = s.value(c);
        setRow(&row);
        ctx.m_hasRow = true;
    }

    void accumulate()
    {
        for (size_t k = 0; k < r.m_sums.size(); ++k) {
            const auto& [name, e] = r.m_sums[k];
            const QVariant v = e ? e(ctx) : ctx.value(name);
            const double d = v.isNull() ? 0.0 : v.toDouble();
            ctx.m_sums[k] += d;
            ctx.m_groupSums[k] += d;
            ctx.m_pageSums[k] += d;
        }
    }

    int run()
    {
        dev.setPageLayout(r.m_page.layout());
        body = r.m_page.bodySize();
        // Logical DPI over 25.4 mm per inch gives device pixels per millimetre.
        pxX = dev.logicalDpiX() / 25.4;
        pxY = dev.logicalDpiY() / 25.4;

        ctx.m_report = &r;
        ctx.m_names = &names;
        ctx.m_calcCache.assign(r.m_calc.size(), QVariant());
        ctx.m_calcDone.assign(r.m_calc.size(), false);
        ctx.m_sums.assign(r.m_sums.size(), 0.0);
        ctx.m_groupSums.assign(r.m_sums.size(), 0.0);
        ctx.m_pageSums.assign(r.m_sums.size(), 0.0);

        RowSource* src = r.m_source.get();
        int columns = 0;
        if (src) {
            src->open();
            const QStringList cols = src->columns();
            columns = int(cols.size());
            for (int c = columns - 1; c >= 0; --c) {  // the first of two equal names wins
                names.insert(cols[c], c);
                names.insert(cols[c].toUpper(), c);
            }
        }
        // Calculated fields are inserted after the columns, so a calculated field named like a
        // column replaces it in lookups.
        for (int c = int(r.m_calc.size()) - 1; c >= 0; --c) {
            names.insert(r.m_calc[size_t(c)].first, -c - 1);
            names.insert(r.m_calc[size_t(c)].first.toUpper(), -c - 1);
        }

        if (!p.begin(&dev))
            throw Error(QStringLiteral("Impossible d'imprimer sur le périphérique choisi."));
        // Ends the painter if anything below throws, so the device is not left mid-page.
        struct Ender {
            QPainter& p;
            ~Ender() { if (p.isActive()) p.end(); }
        } ender{p};

        startPage();
        // count() avoids creating a Detail band; without one every row counts as printed.
        Band* detail = r.m_bands.count(BandKind::Detail) ? &r.m_bands[BandKind::Detail] : nullptr;
        std::vector<QVariant> keys(r.m_groups.size());
        bool have = src && src->next();
        bool first = true;
        while (have) {
            readRow(*src, columns);
            if (!r.m_groups.empty()) {
                // changed ends as the outermost group whose key differs, and every group inside it
                // restarts. With groups A,B: keys (1,x) to (1,y) give changed 1, so B's footer
                // then B's header print; (1,y) to (2,y) give changed 0, so footers B then A, then
                // headers A then B.
                size_t changed = r.m_groups.size();
                std::vector<QVariant> newKeys(r.m_groups.size());
                for (size_t g = 0; g < r.m_groups.size(); ++g)
                    newKeys[g] = groupKey(r.m_groups[g]);
                if (first) {
                    changed = 0;
                } else {
                    for (size_t g = 0; g < r.m_groups.size(); ++g)
                        if (newKeys[g] != keys[g]) {
                            changed = g;
                            break;
                        }
                }
                if (changed < r.m_groups.size()) {
                    if (!first) {
                        setRow(&prevRow);  // footers see the last row of their group
                        // Footers print innermost first, down to the changed level.
                        for (size_t g = r.m_groups.size(); g-- > changed;)
                            print(r.m_groups[g].footer, true);
                        setRow(&row);
                    }
                    for (size_t g = changed; g < r.m_groups.size(); ++g) {
                        // A page break on change never happens for the first row or on a page that
                        // is still empty.
                        if (!first && r.m_groups[g].newPageOnChange && pageHasContent) {
                            endPage();
                            startPage();
                        }
                        // One set of group sums is shared by all levels, so groupSum counts the
                        // rows since the last change at any level.
                        std::fill(ctx.m_groupSums.begin(), ctx.m_groupSums.end(), 0.0);
                        print(r.m_groups[g].header, true);
                    }
                }
                keys = std::move(newKeys);
            }
            // The detail band's hooks see the number the row would take; if the band is skipped
            // the number goes back.
            ctx.m_rowNumber = rows + 1;
            if (!detail || print(*detail, true)) {
                ++rows;
                accumulate();
            } else {
                ctx.m_rowNumber = rows;
            }
            if (!r.m_groups.empty())
                prevRow = row;
            first = false;
            have = src->next();
        }
        // Closing footers print only when at least one row was read.
        if (!first)
            for (size_t g = r.m_groups.size(); g-- > 0;)
                print(r.m_groups[g].footer, true);
        printKind(BandKind::Summary, true);
        // The last page's footer is painted before ending; the explicit end leaves the guard
        // nothing to do.
        endPage();
        p.end();
        return ctx.m_page;
    }
};

int Report::render(QPagedPaintDevice& device)
{
    Renderer rd(*this, device);
    // If run throws, m_lastRows stays 0 and m_lastPages keeps its previous value.
    m_lastRows = 0;
    m_lastPages = rd.run();
    m_lastRows = rd.rows;
    return m_lastPages;
}

int Report::renderPdf(const QString& path)
{
    // QSaveFile writes to a temporary file, renamed only by commit(); if render throws, nothing
    // replaces the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Impossible de créer le fichier %1 : %2").arg(path, file.errorString()));
    int pages = 0;
    {
        // The writer lives in its own scope so it is destroyed before commit; 600 dpi gives about
        // 23.62 px per millimetre.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setResolution(600);
        pages = render(writer);
    }
    if (!file.commit())
        throw Error(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(path, file.errorString()));
    return pages;
}

static QString csvQuoted(const QString& s)
{
    // Quoted only when holding a separator, a quote or a newline; quotes double, so a"b becomes
    // "a""b".
    if (!s.contains(u';') && !s.contains(u'"') && !s.contains(u'\n'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

void Report::exportRows(const std::function<void(const QVector<QVariant>& cells)>& emitRow)
{
    // A Context of its own with no sums or page, so sum() reads 0.0 and pageNumber() 0 in export
    // expressions.
    QHash<QString, int> names;
    Context ctx;
    ctx.m_report = this;
    ctx.m_names = &names;
    ctx.m_calcCache.assign(m_calc.size(), QVariant());
    ctx.m_calcDone.assign(m_calc.size(), false);
    if (!m_source)
        return;
    QVector<QVariant> row, cells;
    m_source->open();
    const QStringList cols = m_source->columns();
    // Same name mapping as run: the first of duplicate columns wins and calculated fields override
    // columns.
    for (int c = int(cols.size()) - 1; c >= 0; --c) {
        names.insert(cols[c], c);
        names.insert(cols[c].toUpper(), c);
    }
    for (int c = int(m_calc.size()) - 1; c >= 0; --c) {
        names.insert(m_calc[size_t(c)].first, -c - 1);
        names.insert(m_calc[size_t(c)].first.toUpper(), -c - 1);
    }
    while (m_source->next()) {
        row.resize(cols.size());
        for (int c = 0; c < cols.size(); ++c)
            row[c] = m_source->value(c);
        ctx.m_row = &row;
        ctx.m_hasRow = true;
        std::fill(ctx.m_calcDone.begin(), ctx.m_calcDone.end(), false);
        // Counts rows read, since nothing can skip a row here.
        ++ctx.m_rowNumber;
        cells.clear();
        for (const auto& c : exportColumns)
            cells << (c.expression ? c.expression(ctx) : ctx.value(c.field));
        emitRow(cells);
    }
}

void Report::writeCsv(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Impossible de créer le fichier %1 : %2").arg(path, file.errorString()));
    QStringList titles;
    for (const auto& c : exportColumns)
        titles << csvQuoted(c.title);
    // Titles first, separated by ";" and ended by CRLF like every line.
    file.write("\xEF\xBB\xBF" + titles.join(u';').toUtf8() + "\r\n");
    exportRows([&](const QVector<QVariant>& values) {
        QStringList cells;
        for (size_t i = 0; i < exportColumns.size(); ++i)
            cells << csvQuoted(display(values[qsizetype(i)], exportColumns[i].mask));
        file.write(cells.join(u';').toUtf8() + "\r\n");
    });
    // A failure while reading the rows throws before commit, so the target file is left as it was.
    if (!file.commit())
        throw Error(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(path, file.errorString()));
}

}  // namespace report
