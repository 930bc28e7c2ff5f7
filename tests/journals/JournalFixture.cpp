/*
 * Helpers of the journal tests: statements run and committed in place in the data module's shared
 * transaction, reads through that transaction, and reads through a separate attachment that see
 * only committed data. failure turns a thrown fb::Error into its text; addTiers and addLine store
 * TIERS and voucher rows directly.
 */
#include "journals/JournalFixture.h"

namespace journaltest {

// db is declared before d, so the database exists before db.open() runs; the context then fixes
// the active company and year.
Fixture::Fixture(bool demo) : db(demo), d(db.open())
{
    d->context().CodeSociete = kCode;
    d->context().Exercice = kYear;
}

void exec(TDatadeclaration& d, const QString& sql, const QVariantList& params)
{
    fb::executeImmediate(d.connection().transaction(), sql, params);
    // commitRetaining makes the change visible to other attachments, such as committedScalar's,
    // while the data module keeps the same transaction.
    d.connection().commitRetaining();
}

namespace {

// Column name to value of the first row; an empty map when the query returns none.
QVariantMap firstRow(fb::Transaction& tra, const QString& sql, const QVariantList& params)
{
    fb::Statement s(tra, sql);
    s.open(params);
    QVariantMap m;
    if (s.fetch()) {
        for (int c = 0; c < s.columnCount(); ++c)
            m.insert(s.columns()[size_t(c)].name, s.value(c));
        s.close();
    }
    return m;
}

}  // namespace

QVariantMap row(TDatadeclaration& d, const QString& sql, const QVariantList& params)
{
    return firstRow(d.connection().transaction(), sql, params);
}

QVariant scalar(TDatadeclaration& d, const QString& sql, const QVariantList& params)
{
    fb::Statement s(d.connection().transaction(), sql);
    s.open(params);
    QVariant v;
    if (s.fetch()) {
        v = s.value(0);
        s.close();
    }
    return v;
}

QVariant committedScalar(const QString& dbPath, const QString& sql, const QVariantList& params)
{
    // A separate attachment; the transaction and statement are scoped so they end before detach.
    auto att = fb::Attachment::attach(dbPath, testsupport::connectOptions());
    QVariant v;
    {
        fb::Transaction tra(*att);
        fb::Statement s(tra, sql);
        s.open(params);
        if (s.fetch()) {
            v = s.value(0);
            s.close();
        }
    }
    att->detach();
    return v;
}

// Only fb::Error is caught; any other exception reaches the test.
QString failure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const fb::Error& e) {
        return e.message();
    }
    return QStringLiteral("(aucune erreur)");
}

// For code 7: TYPEIDENTIFIANT "4" (7 % 4 + 1), PHYSIQUEMORALE "2" (7 % 2 + 1), IDENTIFIANT
// "ID00000000007" with the code zero-padded to 11 digits.
void addTiers(TDatadeclaration& d, int code)
{
    exec(d,
         QStringLiteral("insert into TIERS (CODE, TYPEIDENTIFIANT, PHYSIQUEMORALE, IDENTIFIANT, NOMBENEFICIAIRE, "
                        "ACTIVITE, ADRESSE) values (?, ?, ?, ?, ?, ?, ?)"),
         {code, QString::number(code % 4 + 1), QString::number(code % 2 + 1),
          QStringLiteral("ID%1").arg(code, 11, 10, QChar(u'0')), QStringLiteral("Tiers n°%1").arg(code),
          QStringLiteral("Activité %1").arg(code), QStringLiteral("%1, rue de la Médina").arg(code)});
}

void addLine(TDatadeclaration& d, const Line& l)
{
    // A line belongs to its voucher (the database deletes and moves it with
    // the voucher): the voucher is made when the test has not made it.
    exec(d,
         QStringLiteral("insert into RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, CODE, DATERETENUE) "
                        "select ?, ?, ?, ?, ? from RDB$DATABASE where not exists (select 1 from RTENUEALASOURCERECAP "
                        "where CODESOCIETE = ? and EXERCICE = ? and NUMERO = ?)"),
         {l.company, l.year, l.numero, l.tiers, l.date, l.company, l.year, l.numero});
    // Runs after the voucher insert, which selects nothing when the voucher exists, so several
    // lines may share one voucher number.
    exec(d,
         QStringLiteral("insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, MONTANTBRUT, TAUX, "
                        "MONTANTRETENUE, CODE, DATERETENUE, TYPEMONTANTS) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {l.company, l.year, l.numero, l.type, l.brut, l.taux, l.retenue, l.tiers, l.date, l.typeMontants});
}

}  // namespace journaltest
