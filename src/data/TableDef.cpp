/*
 * Turns the lines of the schema file into table descriptions and builds from them the SQL each
 * table needs. Schema::parse gathers columns and indexes until the next TABLE line or the end
 * closes the current table. Schema::instance parses the program's embedded file once and keeps the
 * result. A TableDef looks up columns without regard to case and writes create, insert, update,
 * delete and refresh statements; their '?' marks follow the given column order, then the key
 * columns.
 */
#include "data/TableDef.h"

#include "data/Errors.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace data {

QString ColumnDef::sqlType() const
{
    switch (type) {
    case ColumnType::Varchar: return QStringLiteral("VARCHAR(%1)").arg(width);
    case ColumnType::Char: return QStringLiteral("CHAR(%1)").arg(width);
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    case ColumnType::SmallInt: return QStringLiteral("SMALLINT");
    case ColumnType::Double: return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(width).arg(scale);
    case ColumnType::Date: return QStringLiteral("DATE");
    case ColumnType::Memo: return QStringLiteral("BLOB SUB_TYPE TEXT SEGMENT SIZE 80");
    }
    return {};
}

TableDef::TableDef(QString name, std::vector<ColumnDef> columns, std::vector<IndexDef> indexes)
    : m_name(std::move(name)), m_columns(std::move(columns)), m_indexes(std::move(indexes))
{
    // Names are stored in capitals so lookups ignore case. If two columns share a name, the later
    // one wins the lookup.
    for (int i = 0; i < int(m_columns.size()); ++i)
        m_index.insert(m_columns[size_t(i)].name.toUpper(), i);
}

int TableDef::columnIndex(const QString& name) const
{
    return m_index.value(name.toUpper(), -1);
}

const ColumnDef* TableDef::column(const QString& name) const
{
    const int i = columnIndex(name);
    return i < 0 ? nullptr : &m_columns[size_t(i)];
}

bool TableDef::hasDeclaredKey() const
{
    for (const auto& c : m_columns)
        if (c.key)
            return true;
    return false;
}

QStringList TableDef::keyColumns() const
{
    QStringList keys;
    const bool declared = hasDeclaredKey();
    // Without any KEY column, every column is a key, so rows of such a table are found by
    // comparing all their values.
    for (const auto& c : m_columns)
        if (c.key || !declared)
            keys << c.name;
    return keys;
}

QStringList TableDef::columnNames() const
{
    QStringList names;
    for (const auto& c : m_columns)
        names << c.name;
    return names;
}

int TableDef::width(const QString& column) const
{
    const ColumnDef* c = this->column(column);
    return c && (c->type == ColumnType::Varchar || c->type == ColumnType::Char) ? c->width : 0;
}

QString TableDef::createStatement() const
{
    QStringList parts;
    for (const auto& c : m_columns)
        parts << QStringLiteral("  %1 %2%3").arg(c.name, c.sqlType(), (c.key || c.required) ? QStringLiteral(" NOT NULL") : QString());
    if (hasDeclaredKey())
        parts << QStringLiteral("  CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(m_name, keyColumns().join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(m_name, parts.join(QStringLiteral(",\n")));
}

QStringList TableDef::createIndexStatements() const
{
    QStringList out;
    for (const IndexDef& i : m_indexes)
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(i.descending ? QStringLiteral("DESCENDING ") : QString(), i.name, m_name,
                        i.columns.join(QStringLiteral(", ")));
    return out;
}

QString TableDef::insertStatement(const QStringList& columns) const
{
    // There are as many '?' marks as columns, so values must be bound in the order of `cols`.
    const QStringList cols = columns.isEmpty() ? columnNames() : columns;
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(m_name, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QString TableDef::keyCondition(const std::vector<bool>& nullKeys) const
{
    QStringList conds;
    const QStringList keys = keyColumns();
    for (int i = 0; i < keys.size(); ++i) {
        // `nullKeys` follows the order of keyColumns and may be shorter; keys past its end are
        // compared with a parameter. With keys A and B and nullKeys {true}, the condition is "A is
        // null and B = ?", and only B's old value is bound.
        const bool isNull = size_t(i) < nullKeys.size() && nullKeys[size_t(i)];
        conds << (isNull ? QStringLiteral("%1 is null").arg(keys[i]) : QStringLiteral("%1 = ?").arg(keys[i]));
    }
    return conds.join(QStringLiteral(" and "));
}

QString TableDef::modifyStatement(const QStringList& columns, const std::vector<bool>& nullKeys) const
{
    QStringList sets;
    for (const QString& c : columns.isEmpty() ? columnNames() : columns)
        sets << QStringLiteral("%1 = ?").arg(c);
    // The set values come first, then the old non-null key values, following the order of the '?'
    // marks in the text.
    return QStringLiteral("update %1 set %2 where %3").arg(m_name, sets.join(QStringLiteral(", ")), keyCondition(nullKeys));
}

QString TableDef::deleteStatement(const std::vector<bool>& nullKeys) const
{
    return QStringLiteral("delete from %1 where %2").arg(m_name, keyCondition(nullKeys));
}

QString TableDef::refreshStatement() const
{
    return QStringLiteral("select %1 from %2 where %3")
        .arg(columnNames().join(QStringLiteral(", ")), m_name, keyCondition({}));
}

Schema Schema::parse(const QString& text)
{
    static const QRegularExpression typeRe(
        QStringLiteral("^(VARCHAR|CHAR|INTEGER|SMALLINT|DOUBLE|DECIMAL|DATE|MEMO)(?:\\((\\d+)(?:,(\\d+))?\\))?$"));
    Schema schema;
    QString tableName;
    static const QRegularExpression indexRe(
        QStringLiteral("^(DESCENDING\\s+)?INDEX\\s+(\\w+)\\s*\\(([\\w\\s,]+)\\)$"));
    std::vector<ColumnDef> cols;
    std::vector<IndexDef> indexes;
    auto flush = [&] {
        if (!tableName.isEmpty())
            schema.m_tables.emplace_back(tableName, std::move(cols), std::move(indexes));
        cols.clear();
        indexes.clear();
    };
    const QStringList lines = text.split(u'\n');
    for (int ln = 0; ln < lines.size(); ++ln) {
        // Everything after a '#' is comment, so a '#' cannot appear in a name. Keywords and types
        // match in capitals only.
        const QString line = lines[ln].section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        // Throws with the line number counted from 1 and the line without its comment; parsing
        // stops at the first bad line.
        auto bad = [&](const char* why) {
            throw FormatError(QStringLiteral("Description des tables, ligne %1 : %2 : %3")
                                  .arg(ln + 1)
                                  .arg(QString::fromUtf8(why), line));
        };
        if (words[0] == QLatin1String("TABLE")) {
            if (words.size() != 2)
                bad("TABLE attend un seul nom");
            // Closes the previous table first. A TABLE line followed by no column lines still
            // yields a table, one without columns.
            flush();
            tableName = words[1];
            continue;
        }
        if (tableName.isEmpty())
            bad("colonne hors d'une table");
        // An index line reads like "DESCENDING INDEX IX_NAME (A, B)". Its column names are only
        // split and trimmed, not checked against the table's columns.
        if (words[0] == u"INDEX" || words[0] == u"DESCENDING") {
            const auto im = indexRe.match(line);
            if (!im.hasMatch())
                bad("index mal formé");
            IndexDef idx;
            idx.descending = !im.captured(1).isEmpty();
            idx.name = im.captured(2);
            for (const QString& c : im.captured(3).split(u','))
                idx.columns << c.trimmed();
            indexes.push_back(idx);
            continue;
        }
        if (words.size() < 2)
            bad("colonne sans type");
        // The type must be a single word, so "DECIMAL(15,3)" is read, but "DECIMAL(15, 3)" is
        // refused as an unknown type.
        const auto m = typeRe.match(words[1]);
        if (!m.hasMatch())
            bad("type inconnu");
        ColumnDef c;
        c.name = words[0];
        const QString t = m.captured(1);
        c.type = t == u"VARCHAR" ? ColumnType::Varchar
                 : t == u"CHAR" ? ColumnType::Char
                 : t == u"INTEGER" ? ColumnType::Integer
                 : t == u"SMALLINT" ? ColumnType::SmallInt
                 : t == u"DOUBLE" ? ColumnType::Double
                 : t == u"DECIMAL" ? ColumnType::Decimal
                 : t == u"DATE" ? ColumnType::Date
                                : ColumnType::Memo;
        // Missing numbers read as 0. A width given to a type that needs none, as in "INTEGER(5)",
        // is kept, but width() still reports 0 for that column.
        c.width = m.captured(2).toInt();
        c.scale = m.captured(3).toInt();
        if ((c.type == ColumnType::Varchar || c.type == ColumnType::Char || c.type == ColumnType::Decimal) && c.width <= 0)
            bad("ce type demande une largeur");
        for (int w = 2; w < words.size(); ++w) {
            if (words[w] == u"KEY")
                c.key = c.required = true;
            else if (words[w] == u"REQUIRED")
                c.required = true;
            else
                bad("option inconnue");
        }
        cols.push_back(c);
    }
    flush();
    return schema;
}

const Schema& Schema::instance()
{
    // Initialised on the first call only. If opening or parsing throws, nothing is stored, and the
    // next call tries again.
    static const Schema schema = [] {
        QFile f(QStringLiteral(":/schema/tables.def"));
        if (!f.open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("La description des tables (:/schema/tables.def) manque au programme."));
        return parse(QString::fromUtf8(f.readAll()));
    }();
    return schema;
}

const TableDef* Schema::table(const QString& name) const
{
    for (const auto& t : m_tables)
        if (t.name().compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TableDef& Schema::require(const QString& name) const
{
    const TableDef* t = table(name);
    if (!t)
        throw ProgramError(QStringLiteral("Table inconnue de la description des tables : %1").arg(name));
    return *t;
}

}  // namespace data
