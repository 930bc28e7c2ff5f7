// The lines of a voucher belong to it in the database: deleted with it, moved
// with it, and an older database without that rule is mended once, its lines
// without a voucher put aside and reported.
#include "journals/JournalFixture.h"
#include "journals/JournalServices.h"
#include "journals/JournalUpgrade.h"

#include "data/Datadeclaration.h"

#include <gtest/gtest.h>

using namespace journaltest;

namespace {

int lines(TDatadeclaration& d, const QString& where = QStringLiteral("1=1"))
{
    return scalar(d, QStringLiteral("select count(*) from RTENUEALASOURCE where %1").arg(where)).toInt();
}

// Runs statements through an attachment of its own, committed.
void raw(const QString& path, const QStringList& statements)
{
    auto att = fb::Attachment::attach(path, testsupport::connectOptions());
    for (const QString& sql : statements) {
        fb::Transaction tra(*att);
        fb::executeImmediate(tra, sql);
        tra.commit();
    }
}

}  // namespace

TEST(JournalUpgrade, DeletingAVoucherDeletesItsThreeLines)
{
    Fixture f;
    TDatadeclaration& d = *f.d;
    for (int type : {4, 8, 9})
        addLine(d, {.numero = 5, .type = type, .brut = 100});
    addLine(d, {.numero = 6, .type = 4, .brut = 100});  // another voucher keeps its line
    ASSERT_EQ(lines(d, QStringLiteral("NUMERO = 5")), 3);

    d.iretenuerecap->setParams({kCode, kYear});
    d.iretenuerecap->open();
    ASSERT_TRUE(d.iretenuerecap->locate([](const data::Dataset& v) { return v.value(QStringLiteral("NUMERO")).toInt() == 5; }));
    d.iretenuerecap->remove();  // committed by the data module
    EXPECT_EQ(committedScalar(f.db.path(), QStringLiteral("select count(*) from RTENUEALASOURCE where NUMERO = 5")).toInt(), 0);
    EXPECT_EQ(committedScalar(f.db.path(), QStringLiteral("select count(*) from RTENUEALASOURCE where NUMERO = 6")).toInt(), 1);

    // A line cannot be stored without its voucher any more.
    EXPECT_NE(failure([&] {
                  fb::executeImmediate(d.connection().transaction(),
                                       QStringLiteral("insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, "
                                                      "TYPERETENUE, CODE) values (?, ?, 99, 4, 1)"),
                                       {kCode, kYear});
              }),
              QStringLiteral("(aucune erreur)"));
}

TEST(JournalUpgrade, AnOlderDatabaseIsMendedOnceAndItsOrphanLinesReported)
{
    testsupport::TestDatabase db;
    // The database as the earlier program left it: no key between lines and
    // vouchers, no table of lines put aside, and lines whose voucher was deleted.
    raw(db.path(), {QStringLiteral("alter table RTENUEALASOURCE drop constraint FK_RTENUEALASOURCE_BON"),
                    QStringLiteral("drop table %1").arg(journals::orphanLinesTable()),
                    QStringLiteral("delete from OSTERVAL_MISEAJOUR where ETAPE starting with '2026-12-13-bons-lignes'")});
    const QString line = QStringLiteral("insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, CODE, "
                                        "MONTANTBRUT, MONTANTRETENUE) values ('%1', '%2', %3, %4, 1, %5, %6)");
    raw(db.path(), {QStringLiteral("insert into RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, CODE) values "
                                   "('%1', '2022', 1, 1)")
                        .arg(kCode),
                    line.arg(kCode, kYear).arg(1).arg(4).arg(1000).arg(15),  // has its voucher
                    line.arg(kCode, kYear).arg(7).arg(4).arg(2000).arg(30),  // voucher 7 deleted: two lines
                    line.arg(kCode, kYear).arg(7).arg(8).arg(500).arg(75),
                    line.arg(kCode, QStringLiteral("2021")).arg(3).arg(4).arg(100).arg(1.5)});

    {
        auto d = db.open();
        d->connection().open();
        const QString report = d->connection().upgradeReport().text();
        EXPECT_TRUE(report.contains(QStringLiteral("Société %1, exercice 2021 : 1 ligne(s) de 1 bon(s)").arg(kCode)))
            << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Société %1, exercice 2022 : 2 ligne(s) de 1 bon(s) supprimé(s) "
                                                   "auparavant (montant brut 2 500,000, retenue 105,000)")
                                        .arg(kCode)))
            << report.toStdString();
        // Put aside, not lost; the journal keeps only lines with their voucher.
        EXPECT_EQ(lines(*d), 1);
        EXPECT_EQ(scalar(*d, QStringLiteral("select count(*) from %1").arg(journals::orphanLinesTable())).toInt(), 3);
        EXPECT_EQ(scalar(*d, QStringLiteral("select sum(MONTANTBRUT) from %1 where NUMERO = 7")
                                 .arg(journals::orphanLinesTable()))
                      .toDouble(),
                  2500.0);
        // The key is there: deleting voucher 1 deletes its line.
        d->executeSql(QStringLiteral("delete from RTENUEALASOURCERECAP where NUMERO = 1"));
        EXPECT_EQ(lines(*d), 0);
    }
    // Once: the next opening changes nothing.
    auto again = db.open();
    again->connection().open();
    EXPECT_TRUE(again->connection().upgradeReport().empty()) << again->connection().upgradeReport().text().toStdString();
    EXPECT_EQ(scalar(*again, QStringLiteral("select count(*) from %1").arg(journals::orphanLinesTable())).toInt(), 3);
}

TEST(JournalUpgrade, PurgeQuestionNamesTheYearsAndCounts)
{
    Fixture f;
    TDatadeclaration& d = *f.d;
    addLine(d, {.year = QStringLiteral("2020"), .numero = 1, .type = 4});
    addLine(d, {.year = QStringLiteral("2020"), .numero = 1, .type = 8});
    addLine(d, {.year = QStringLiteral("2021"), .numero = 4, .type = 4});
    addLine(d, {.numero = 1, .type = 4});  // the year kept
    const auto years = journals::purgePreview(d, kYear);
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[0].year, QStringLiteral("2020"));
    EXPECT_EQ(years[0].vouchers, 1);
    EXPECT_EQ(years[0].lines, 2);
    const QString q = journals::purgeQuestion(years);
    EXPECT_TRUE(q.startsWith(journals::msgConfirmPurge()));
    EXPECT_TRUE(q.contains(QStringLiteral("Exercice 2020 : 1 bon(s) de retenue, 2 ligne(s) de retenue")));
    EXPECT_TRUE(q.contains(QStringLiteral("Exercice 2021 : 1 bon(s) de retenue, 1 ligne(s) de retenue")));
    EXPECT_TRUE(journals::purgeQuestion({}).endsWith(QStringLiteral("Aucun enregistrement d'un autre exercice.")));
}
