/*
 * Builds the case- and accent-blind search expression for a column, lists the name columns that
 * get an expression index on it, names those indexes, and registers the upgrade step that creates
 * them. The step walks the fixed list in order, skips tables this database lacks, and returns one
 * French line for each index it created.
 */
#include "data/SearchIndex.h"

#include "data/Upgrade.h"

namespace data {

QString searchExpression(const QString& column)
{
    return QStringLiteral("(%1 COLLATE WIN_PTBR)").arg(column);
}

const std::vector<std::pair<QString, QString>>& searchIndexedColumns()
{
    static const std::vector<std::pair<QString, QString>> columns = {
        {QStringLiteral("SOCIETE"), QStringLiteral("RAISON_SOCIALE")},
        {QStringLiteral("TIERS"), QStringLiteral("NOMBENEFICIAIRE")},
        {QStringLiteral("PERSONNEL"), QStringLiteral("NOMPRENOM")},
        {QStringLiteral("TYPERETENUE"), QStringLiteral("DESIGNATION")},
        {QStringLiteral("ANNEXEI"), QStringLiteral("NOMPRENOM")},
        {QStringLiteral("ANNEXEII"), QStringLiteral("RAISONSOCIALE")},
        {QStringLiteral("ANNEXEIII"), QStringLiteral("RAISONSOCIALE")},
        {QStringLiteral("ANNEXEIV"), QStringLiteral("RAISONSOCIALE")},
        {QStringLiteral("ANNEXEV"), QStringLiteral("RAISONSOCIALE")},
        {QStringLiteral("ANNEXEVI"), QStringLiteral("RAISONSOCIALE")},
        {QStringLiteral("ANNEXEVII"), QStringLiteral("RAISONSOCIALE")},
    };
    return columns;
}

QString searchIndexName(const QString& table, const QString& column)
{
    // Every listed pair stays under the limit: the longest, "IXR_ANNEXEVII_RAISONSOCIALE", has 27
    // characters, so the cut acts only on a longer table and column.
    return QStringLiteral("IXR_%1_%2").arg(table, column).left(31);
}

void registerSearchIndexes()
{
    registerUpgrade({QStringLiteral("2026-12-recherche-index"),
                     QStringLiteral("Index de recherche sans distinction des majuscules ni des accents"),
                     [](fb::Transaction& tra) -> QStringList {
                         QStringList done;
                         for (const auto& [table, column] : searchIndexedColumns()) {
                             // A table absent from the database gets no index and no line in the
                             // report, so the step also runs on databases that lack some of the
                             // listed tables.
                             if (!relationExists(tra, table))
                                 continue;
                             // The index is computed by searchExpression itself, so a list
                             // comparing on that same expression can use it.
                             fb::executeImmediate(tra, QStringLiteral("CREATE INDEX %1 ON %2 COMPUTED BY %3")
                                                           .arg(searchIndexName(table, column), table,
                                                                searchExpression(column)));
                             done << QStringLiteral("Index de recherche sur %1.%2").arg(table, column);
                         }
                         return done;
                     }});
}

}  // namespace data
