// The lines of a withholding voucher belong to it in the database itself:
// deleting a voucher deletes its lines, and correcting a voucher's year moves
// its lines with it (a foreign key with cascade). Databases made before carry
// no such key; their upgrade adds it, once, after putting aside the lines
// whose voucher no longer exists.
//
// Lines without a voucher are never deleted silently: they are copied into
// RTENUEALASOURCE_ORPHELINE (same columns) before they leave the journal, and
// the upgrade report names, per company and year, how many lines of how many
// vouchers were put aside and their amounts. They were lines of deleted
// vouchers, which the creation of annexes would otherwise still read.
#include "journals/JournalUpgrade.h"

#include "data/Format.h"
#include "data/TableDef.h"
#include "data/Upgrade.h"

namespace journals {

namespace {

const QString kLines = QStringLiteral("RTENUEALASOURCE");
const QString kVouchers = QStringLiteral("RTENUEALASOURCERECAP");
const QString kForeignKey = QStringLiteral("FK_RTENUEALASOURCE_BON");

const char* kOrphanCondition =
    "NOT EXISTS (SELECT 1 FROM RTENUEALASOURCERECAP V WHERE V.CODESOCIETE = L.CODESOCIETE "
    "AND V.EXERCICE = L.EXERCICE AND V.NUMERO = L.NUMERO)";

QString amount(double v)
{
    return fmt::formatNumber(v, QStringLiteral("# ##0.000"));
}

bool constraintExists(fb::Transaction& tra, const QString& table, const QString& type, const QString& name = {})
{
    fb::Statement st(tra, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = ? "
                                         "AND RDB$CONSTRAINT_TYPE = ?%1")
                              .arg(name.isEmpty() ? QString() : QStringLiteral(" AND RDB$CONSTRAINT_NAME = ?")));
    QVariantList params{table, type};
    if (!name.isEmpty())
        params << name;
    st.open(params);
    st.fetch();
    const bool found = st.value(0).toInt() > 0;
    st.close();
    return found;
}

QStringList createOrphanTable(fb::Transaction& tra)
{
    if (data::relationExists(tra, orphanLinesTable()))
        return {};
    const data::TableDef& lines = data::Schema::instance().require(kLines);
    const data::TableDef kept(orphanLinesTable(), lines.columns());
    fb::executeImmediate(tra, kept.createStatement());
    return {QStringLiteral("Table %1 créée (lignes de bons de retenue mises de côté).").arg(orphanLinesTable())};
}

QStringList putOrphansAside(fb::Transaction& tra)
{
    QStringList report;
    {
        fb::Statement st(tra, QStringLiteral("SELECT L.CODESOCIETE, L.EXERCICE, COUNT(*), COUNT(DISTINCT L.NUMERO), "
                                             "SUM(L.MONTANTBRUT), SUM(L.MONTANTRETENUE) FROM RTENUEALASOURCE L "
                                             "WHERE %1 GROUP BY L.CODESOCIETE, L.EXERCICE "
                                             "ORDER BY L.CODESOCIETE, L.EXERCICE")
                                  .arg(QLatin1String(kOrphanCondition)));
        st.open();
        while (st.fetch()) {
            report << QStringLiteral("Société %1, exercice %2 : %3 ligne(s) de %4 bon(s) supprimé(s) auparavant "
                                     "(montant brut %5, retenue %6) retirée(s) du journal et conservée(s) dans %7.")
                          .arg(st.value(0).toString(), st.value(1).toString())
                          .arg(st.value(2).toInt())
                          .arg(st.value(3).toInt())
                          .arg(amount(st.value(4).toDouble()), amount(st.value(5).toDouble()), orphanLinesTable());
        }
    }
    if (report.isEmpty())
        return {QStringLiteral("Aucune ligne de retenue sans son bon.")};
    const QString columns = data::Schema::instance().require(kLines).columnNames().join(QStringLiteral(", "));
    QStringList prefixed;
    for (const QString& c : data::Schema::instance().require(kLines).columnNames())
        prefixed << QStringLiteral("L.") + c;
    fb::executeImmediate(tra, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM RTENUEALASOURCE L WHERE %4")
                                  .arg(orphanLinesTable(), columns, prefixed.join(QStringLiteral(", ")),
                                       QLatin1String(kOrphanCondition)));
    fb::executeImmediate(tra, QStringLiteral("DELETE FROM RTENUEALASOURCE L WHERE %1").arg(QLatin1String(kOrphanCondition)));
    return report;
}

QStringList addCascade(fb::Transaction& tra)
{
    if (constraintExists(tra, kLines, QStringLiteral("FOREIGN KEY"), kForeignKey))
        return {};
    if (!constraintExists(tra, kVouchers, QStringLiteral("PRIMARY KEY")))
        throw fb::Error(QStringLiteral("La table des bons de retenue %1 n'a pas de clé primaire : ses lignes ne "
                                       "peuvent pas lui être rattachées.")
                            .arg(kVouchers));
    fb::executeImmediate(tra, QStringLiteral("ALTER TABLE RTENUEALASOURCE ADD CONSTRAINT %1 FOREIGN KEY "
                                             "(CODESOCIETE, EXERCICE, NUMERO) REFERENCES RTENUEALASOURCERECAP "
                                             "(CODESOCIETE, EXERCICE, NUMERO) ON DELETE CASCADE ON UPDATE CASCADE")
                                  .arg(kForeignKey));
    return {QStringLiteral("Les lignes d'un bon de retenue sont supprimées avec lui et suivent la correction de "
                           "son exercice.")};
}

}  // namespace

QString orphanLinesTable()
{
    return QStringLiteral("RTENUEALASOURCE_ORPHELINE");
}

bool registerJournalUpgrades()
{
    // Three steps, each committed before the next: the table must exist
    // before it is filled, and the key is checked against lines that all
    // have their voucher.
    data::registerUpgrade({QStringLiteral("2026-12-13-bons-lignes-1-table"),
                           QStringLiteral("Table des lignes de retenue sans bon"), createOrphanTable});
    data::registerUpgrade({QStringLiteral("2026-12-13-bons-lignes-2-orphelines"),
                           QStringLiteral("Lignes de retenue dont le bon n'existe plus"), putOrphansAside});
    data::registerUpgrade({QStringLiteral("2026-12-13-bons-lignes-3-cascade"),
                           QStringLiteral("Lignes de retenue rattachées à leur bon"), addCascade});
    return true;
}

}  // namespace journals
