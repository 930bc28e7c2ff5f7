// Tables described once, as data: the schema file, the statements of the
// datasets, the required-column check and the text widths all come from here.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace data {

enum class ColumnType { Varchar, Char, Integer, SmallInt, Double, Decimal, Date, Memo };

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Varchar;
    int width = 0;      // characters for Varchar/Char, precision for Decimal
    int scale = 0;      // Decimal only
    bool key = false;
    bool required = false;  // keys are always required

    bool isText() const { return type == ColumnType::Varchar || type == ColumnType::Char || type == ColumnType::Memo; }
    bool isNumeric() const { return type == ColumnType::Integer || type == ColumnType::SmallInt || type == ColumnType::Double || type == ColumnType::Decimal; }
    // The column's type as written in a CREATE TABLE of a dialect-1 database.
    QString sqlType() const;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool descending = false;
};

class TableDef {
public:
    TableDef() = default;
    TableDef(QString name, std::vector<ColumnDef> columns, std::vector<IndexDef> indexes = {});

    const QString& name() const { return m_name; }
    const std::vector<ColumnDef>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;  // -1 when unknown (case-insensitive)
    const ColumnDef* column(const QString& name) const;
    // The key columns; a table without a declared key is identified by all its columns.
    QStringList keyColumns() const;
    bool hasDeclaredKey() const;
    QStringList columnNames() const;
    // Width of a text column, 0 otherwise.
    int width(const QString& column) const;

    QString createStatement() const;
    const std::vector<IndexDef>& indexes() const { return m_indexes; }
    QStringList createIndexStatements() const;
    // Insert of the given columns (every column when empty), positional
    // parameters in that order.
    QString insertStatement(const QStringList& columns = {}) const;
    // Modify: the given columns (every column when empty) set, the row found
    // by its old key. `nullKeys` marks old key values that are null, compared
    // with IS NULL (no parameter).
    QString modifyStatement(const QStringList& columns = {}, const std::vector<bool>& nullKeys = {}) const;
    QString deleteStatement(const std::vector<bool>& nullKeys = {}) const;
    QString refreshStatement() const;         // every column, by the current key

private:
    QString keyCondition(const std::vector<bool>& nullKeys) const;
    QString m_name;
    std::vector<ColumnDef> m_columns;
    std::vector<IndexDef> m_indexes;
    QHash<QString, int> m_index;
};

// Every table of the database, read from the schema file of the program.
class Schema {
public:
    static const Schema& instance();
    static Schema parse(const QString& text);  // throws std::runtime_error on a malformed line

    const TableDef* table(const QString& name) const;  // nullptr when unknown (case-insensitive)
    const TableDef& require(const QString& name) const;
    const std::vector<TableDef>& tables() const { return m_tables; }

private:
    std::vector<TableDef> m_tables;
};

}  // namespace data
