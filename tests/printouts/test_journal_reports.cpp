// The journal reports and the certificate of a client withholding, from
// small journals written into the demo database.
#include "PdfText.h"
#include "PrintoutFixture.h"
#include "data/SqlText.h"
#include "journals/JournalReports.h"

#include <QRegularExpression>

using testsupport::simplifiedPage;

namespace {

// The fixture replaces the voucher, client withholding and rebate tables with a small fixed set
// for the context's company and year.
class JournalReports : public PrintoutTest {
protected:
    // Voucher 1's March lines total gross 1000 + 2000 + 500 = 3500, withheld 100 + 100 + 125.5 =
    // 325.5 and net 3174.5, the totals the pending and periodic reports expect.
    JournalReports()
    {
        // Voucher 1: three lines withheld in March, not declared. Voucher 2:
        // withheld in January, declared in March. Voucher 3: withheld and
        // declared in June.
        sql({"delete from RTENUEALASOURCE", "delete from RTENUEALASOURCERECAP", "delete from RETENUECLIENT", "delete from RISTOURNE",
             "insert into RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, DATERETENUE, DATEDECLARATION) "
             "values ('1047853HM000', '2022', 1, '0654321BAP000', 'CABINET BEN SALAH', 'RUE DE MARSEILLE', 1, '2022-03-10', null)",
             "insert into RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, DATERETENUE, DATEDECLARATION) "
             "values ('1047853HM000', '2022', 2, '0123456MAM000', 'EQUIPEMENT GENERAL', 'ROUTE DE TUNIS', 2, '2022-01-15', '2022-03-05')",
             "insert into RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, DATERETENUE, DATEDECLARATION) "
             "values ('1047853HM000', '2022', 3, '0123456MAM000', 'EQUIPEMENT GENERAL', 'ROUTE DE TUNIS', 2, '2022-06-01', '2022-06-20')",
             "insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, CODE, LIBELLERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE) "
             "values ('1047853HM000', '2022', 1, 4, 1, 'HONORAIRES PP', 1000, 10, 100)",
             "insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, CODE, LIBELLERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE) "
             "values ('1047853HM000', '2022', 1, 11, 1, 'LOYERS HOTELS', 2000, 5, 100)",
             "insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, CODE, LIBELLERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE) "
             "values ('1047853HM000', '2022', 1, 33, 1, 'RETENUE TVA', 500, 25, 125.5)",
             "insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, CODE, LIBELLERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE) "
             "values ('1047853HM000', '2022', 2, 4, 2, 'HONORAIRES PP', 3000, 10, 300)",
             "insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, CODE, LIBELLERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE) "
             "values ('1047853HM000', '2022', 3, 4, 2, 'HONORAIRES PP', 7000, 10, 700)",
             // Client withholdings: 10 in March (undeclared), 11 in January declared in March.
             "insert into RETENUECLIENT (NUMERO, CODESOCIETE, EXERCICE, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, TYPERETENUE, LIBELLERETENUE, "
             "MONTANTBRUT, TAUX, MONTANTRETENUE, DATERETENUE, DATEDECLARATION, LISTEFACTURE) values (10, '1047853HM000', '2022', '0999999AAM000', "
             "'CLIENT NORD', 'AVENUE BOURGUIBA', 1, 9, 'MARCHES 1,5%', 10000, 1.5, 150, '2022-03-20', null, 'F12, F13')",
             "insert into RETENUECLIENT (NUMERO, CODESOCIETE, EXERCICE, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, TYPERETENUE, LIBELLERETENUE, "
             "MONTANTBRUT, TAUX, MONTANTRETENUE, DATERETENUE, DATEDECLARATION) values (11, '1047853HM000', '2022', '0888888BBM000', "
             "'CLIENT SUD', 'RUE DE GABES', 2, 4, 'HONORAIRES PP', 4000, 10, 400, '2022-01-20', '2022-03-02')",
             // Rebates: two in March for two third parties, one in May.
             "insert into RISTOURNE (NUMERO, CODESOCIETE, EXERCICE, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, DATERISTOURNE, "
             "VENTEPERSONNEPHYSIQUE, MONTANTRISTOURNE, AVANCEIMPOTPP, MONTANTESPECE) values (21, '1047853HM000', '2022', '0654321BAP000', "
             "'CABINET BEN SALAH', 'RUE DE MARSEILLE', 1, '2022-03-03', 100, 200, 1, 300)",
             "insert into RISTOURNE (NUMERO, CODESOCIETE, EXERCICE, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, DATERISTOURNE, "
             "VENTEPERSONNEPHYSIQUE, MONTANTRISTOURNE, AVANCEIMPOTPP, MONTANTESPECE) values (20, '1047853HM000', '2022', '0123456MAM000', "
             "'EQUIPEMENT GENERAL', 'ROUTE DE TUNIS', 2, '2022-03-30', 1000, 2000, 10, 3000)",
             "insert into RISTOURNE (NUMERO, CODESOCIETE, EXERCICE, IDENTIFIANT, NOMBENEFICIARE, ADRESSE, CODE, DATERISTOURNE, "
             "VENTEPERSONNEPHYSIQUE, MONTANTRISTOURNE, AVANCEIMPOTPP, MONTANTESPECE) values (22, '1047853HM000', '2022', '0123456MAM000', "
             "'EQUIPEMENT GENERAL', 'ROUTE DE TUNIS', 2, '2022-05-30', 5, 5, 5, 5)"});
    }
    // The default period of print when no other period is given.
    const journals::JournalPeriod march{QDate(2022, 3, 1), QDate(2022, 3, 31)};

    // Looks up the report by slug, builds its request from the context, the period and the
    // third-party and type choices, and renders it. The report's row count is left in rows for the
    // caller to check.
    QStringList print(const char* slug, int tiers = 0, int type = 0, const journals::JournalPeriod* period = nullptr)
    {
        const journals::JournalReportInfo* info = journals::findJournalReport(QLatin1String(slug));
        EXPECT_NE(info, nullptr) << slug;
        auto r = journals::journalReport(*data, *info, journals::requestFor(*data, period ? *period : march, tiers, type));
        const QStringList pages = render(*r);
        rows = r->rowCount();
        return pages;
    }
    int rows = 0;
};

}  // namespace

TEST(JournalReportList, TwelveReportsWithTheirMenuEntries)
{
    const auto& all = journals::journalReports();
    // Twelve entries, compared below in their exact order.
    ASSERT_EQ(all.size(), 12u);
    QStringList slugs;
    for (const auto& i : all)
        slugs << i.slug;
    EXPECT_EQ(slugs.join(u' '), QStringLiteral("periodic by-tiers declared pending by-type client-periodic client-by-tiers client-declared "
                                               "client-pending client-by-type rebates rebates-by-tiers"));
    EXPECT_EQ(journals::findJournalReport(QStringLiteral("pending"))->menuEntry, QStringLiteral("Etat des Retenues en Instance"));
    EXPECT_EQ(journals::findJournalReport(QStringLiteral("rebates-by-tiers"))->menuEntry, QStringLiteral("Etat des Ristournes par Tier"));
    EXPECT_EQ(journals::findJournalReport(QStringLiteral("nothing")), nullptr);
}

TEST(JournalReportList, ParametersAreBoundByTheirNames)
{
    const QDate du(2022, 1, 1), au(2022, 12, 31);
    // The fields are company code, year, period, third party 7 and type 33.
    journals::JournalReportRequest q{QStringLiteral("CODE"), QStringLiteral("2022"), {du, au}, 7, 33};
    // Each value of the request is distinct, so a value bound to the wrong
    // parameter shows.
    const QVariantMap valueOf{{"code", q.codeSociete}, {"exercice", q.exercice}, {"du", du},
                              {"au", au},              {"tiers", 7},            {"type", 33}};
    struct Case {
        const char* slug;
        const char* names;  // the statement's parameters, in any order
    };
    const Case cases[] = {
        {"periodic", "code exercice du au"},          {"by-tiers", "code exercice du au tiers"},
        {"declared", "code exercice du au"},          {"pending", "code exercice du au"},
        {"by-type", "code exercice du au type"},      {"client-periodic", "code exercice du au"},
        {"client-by-tiers", "code exercice du au tiers"}, {"client-declared", "code exercice du au"},
        {"client-pending", "code exercice du au"},    {"client-by-type", "code exercice du au type"},
        {"rebates", "code exercice du au"},           {"rebates-by-tiers", "code exercice du au tiers"},
    };
    for (const Case& k : cases) {
        const auto query = journals::journalQuery(*journals::findJournalReport(QLatin1String(k.slug)), q);
        const sqltext::Parameters p = sqltext::parameters(query.sql);
        // Both lists are sorted because a statement may use its parameters in any order.
        QStringList used = p.names, expected = QString::fromLatin1(k.names).split(u' ');
        used.sort();
        expected.sort();
        EXPECT_EQ(used, expected) << k.slug;
        // bindByName returns values in the order of p.names, so index i is compared with the value
        // for the i-th name.
        const QVariantList bound = sqltext::bindByName(p, query.params);
        ASSERT_EQ(bound.size(), p.names.size()) << k.slug;
        for (int i = 0; i < bound.size(); ++i)
            EXPECT_EQ(bound[i], valueOf.value(p.names[i])) << k.slug << " " << p.names[i].toStdString();
        // Nothing of the request is spliced into the text.
        EXPECT_FALSE(query.sql.contains(QStringLiteral("CODE'"))) << k.slug;
        EXPECT_FALSE(query.sql.contains(QStringLiteral("2022"))) << k.slug;
    }
}

TEST(JournalPeriodDialog, TodayAndOnlyOkGoesOn)
{
    // The dialog opens with both bounds set to the date it is given.
    const journals::PeriodDialog dialog(QDate(2024, 3, 5));
    EXPECT_EQ(dialog.du, QDate(2024, 3, 5));
    EXPECT_EQ(dialog.au, QDate(2024, 3, 5));
    // Only an accepted dialog yields a period; a cancelled one yields none.
    EXPECT_FALSE(journals::periodFromDialog(dialog, false).has_value());
    const auto p = journals::periodFromDialog(dialog, true);
    ASSERT_TRUE(p.has_value());
    // duText prints day/month/year with zero padding.
    EXPECT_EQ(p->duText(), QStringLiteral("05/03/2024"));
}

TEST_F(JournalReports, VoucherReportsByDeclarationState)
{
    struct Case {
        const char* slug;
        int tiers, type, rows;
        QStringList present, absent;
        const char* totals;
        const char* pageSize;
    };
    // periodic and pending show voucher 1's three lines, but not voucher 2, whose withholding
    // falls outside the period. declared picks voucher 2 by its declaration date: 3000, 300, 2700.
    // by-tiers 1 keeps the beneficiary with CODE 1, and by-type 11 keeps the single 2000 / 100 /
    // 1900 line. The two grouped reports print in portrait, the others in landscape.
    const Case cases[] = {
        {"periodic", 0, 0, 3, {"10/03/2022 0654321BAP000 CABINET BEN SALAH HONORAIRES PP 1 000,000 10,00 100,000 900,000"},
         {"EQUIPEMENT"}, "3 500,000 325,500 3 174,500", "842 x 595"},
        {"declared", 0, 0, 1, {"15/01/2022 05/03/2022 0123456MAM000 EQUIPEMENT GENERAL HONORAIRES PP 3 000,000 10,00 300,000 2 700,000"},
         {"CABINET"}, "3 000,000 300,000 2 700,000", "842 x 595"},
        {"pending", 0, 0, 3, {"Etat Périodique des Retenues à la Source non déclarées", "LOYERS HOTELS"}, {"EQUIPEMENT"},
         "3 500,000 325,500 3 174,500", "842 x 595"},
        {"by-tiers", 1, 0, 3, {"Bénéficiaire: CABINET BEN SALAH RUE DE MARSEILLE Identifiant 0654321BAP000", "10/03/2022 RETENUE TVA 500,000 25,00 125,500 374,500"},
         {"EQUIPEMENT"}, "3 500,000 325,500 3 174,500", "595 x 842"},
        {"by-type", 0, 11, 1, {"Type: LOYERS HOTELS", "Totaux: 2 000,000 100,000 1 900,000"}, {"HONORAIRES"}, "2 000,000 100,000 1 900,000", "595 x 842"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slug);
        const QStringList pages = print(k.slug, k.tiers, k.type);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(rows, k.rows);
        const QString page = simplifiedPage(pages, 0);
        // Every report heads its page with the requested period.
        EXPECT_TRUE(page.contains(QStringLiteral("Du: 01/03/2022 Au: 31/03/2022"))) << page.toStdString();
        for (const QString& s : k.present)
            EXPECT_TRUE(page.contains(s)) << s.toStdString() << "\n" << page.toStdString();
        for (const QString& s : k.absent)
            EXPECT_FALSE(page.contains(s)) << s.toStdString();
        EXPECT_TRUE(page.contains(QString::fromUtf8(k.totals))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Page: 1")));
        EXPECT_TRUE(pdfPageSize(pdf()).startsWith(QLatin1String(k.pageSize))) << pdfPageSize(pdf()).toStdString();
    }
}

TEST_F(JournalReports, EmptyPeriodPrintsTitleHeadingsAndZeroTotals)
{
    const journals::JournalPeriod february{QDate(2022, 2, 1), QDate(2022, 2, 28)};
    // No row falls in this period, yet the report still prints one page with its title, column
    // headings and zero totals.
    const QStringList pages = print("periodic", 0, 0, &february);
    EXPECT_EQ(rows, 0);
    const QString page = simplifiedPage(pages, 0);
    EXPECT_TRUE(page.contains(QStringLiteral("Etat Périodique des Retenues à la Source")));
    EXPECT_TRUE(page.contains(QStringLiteral("Date Identifiant Nom Bénéficiaire Type de la Retenue Montants Bruts Taux Montants Ret. Nets Servis")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("0,000 0,000 0,000")));
}

TEST_F(JournalReports, ClientAndRebateReports)
{
    struct Case {
        const char* slug;
        int tiers, type, rows;
        const char* present;
        const char* totals;
    };
    // client-periodic and client-pending find withholding 10; client-declared finds 11 by its
    // declaration date. Third party 2's only withholding lies outside the period, so
    // client-by-tiers has no rows. Rebates 20 and 21 fall in the period and 22 does not: 100 +
    // 1000 = 1100, 200 + 2000 = 2200, 1 + 10 = 11 and 300 + 3000 = 3300. Number 20 prints before
    // number 21 even though its date is later.
    const Case cases[] = {
        {"client-periodic", 0, 0, 1, "20/03/2022 0999999AAM000 CLIENT NORD MARCHES 1,5% 10 000,000 1,50 150,000 9 850,000", "10 000,000 150,000 9 850,000"},
        {"client-declared", 0, 0, 1, "20/01/2022 02/03/2022 0888888BBM000 CLIENT SUD", "4 000,000 400,000 3 600,000"},
        {"client-pending", 0, 0, 1, "CLIENT NORD", "10 000,000 150,000 9 850,000"},
        {"client-by-tiers", 2, 0, 0, "Etat Périodique des Retenues à la Source", "0,000 0,000 0,000"},
        {"client-by-type", 0, 9, 1, "Type: MARCHES 1,5%", "Totaux: 10 000,000 150,000 9 850,000"},
        // Rebates by order number, not by date.
        {"rebates", 0, 0, 2, "30/03/2022 0123456MAM000 EQUIPEMENT GENERAL 1 000,000 2 000,000 10,000 3 000,000 03/03/2022",
         "1 100,000 2 200,000 11,000 3 300,000"},
        {"rebates-by-tiers", 2, 0, 1, "Bénéficiaire: EQUIPEMENT GENERAL ROUTE DE TUNIS Identifiant 0123456MAM000", "2 000,000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slug);
        const QString page = simplifiedPage(print(k.slug, k.tiers, k.type), 0);
        EXPECT_EQ(rows, k.rows);
        EXPECT_TRUE(page.contains(QString::fromUtf8(k.present))) << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromUtf8(k.totals))) << page.toStdString();
    }
}

TEST_F(JournalReports, ClientCertificateWithTheActiveCompany)
{
    // Both companies flagged active: the last one read fills the block.
    sql({"update SOCIETE set ACTIVEON='O'"});
    // Prints the certificate of client withholding number 10.
    auto r = journals::clientCertificate(*data, 10);
    const QStringList pages = render(*r);
    ASSERT_EQ(pages.size(), 1);
    const QString page = simplifiedPage(pages, 0);
    // The signing date is the withholding's own date, and the invoice list comes from
    // LISTEFACTURE.
    for (const char* s : {"Certificat de Retenue à la Source", "Organisme Payeur", "Nom ou Raison Sociale CLIENT NORD",
                          "Identification Fiscale 0999999AAM000", "MARCHES 1,5% 10 000,000 1,50 150,000 9 850,000",
                          "Totaux 10 000,000 150,000 9 850,000", "Retenues/Fres: F12, F13", "Raison Sociale INDUSTRIES ALIMENTAIRES DU SAHEL",
                          "Identification Fiscale 0765432RM000", "Fait à ..................., le 20/03/2022",
                          "par la loi pour toute inexactitude"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(s))) << s << "\n" << page.toStdString();
    // A withholding number with no row throws report::Error.
    EXPECT_THROW(journals::clientCertificate(*data, 999), report::Error);
}

TEST_F(JournalReports, ChoicesTakeTheRowTheListStandsOn)
{
    // After preparation the choice reads the third party of the row the list stands on: 1 at
    // first, 2 after one step.
    journals::prepareTiersChoice(*data);
    EXPECT_EQ(journals::chosenTiers(*data), 1);
    data->Itiers->next();
    EXPECT_EQ(journals::chosenTiers(*data), 2);
    // The type list is prepared the same way, so the chosen type is the one on its first row.
    journals::prepareTypeChoice(*data);
    EXPECT_EQ(journals::chosenType(*data), 1);
}

TEST_F(JournalReports, PrintCommand)
{
    // The database handle is released before the command-line runs open the same database.
    data.reset();
    QString out, err;
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("journal"), QStringLiteral("pending"), QStringLiteral("--from"),
                                   QStringLiteral("01/03/2022"), QStringLiteral("--to"), QStringLiteral("31/03/2022"), QStringLiteral("--db"),
                                   db.path(), QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(simplifiedPage(testsupport::pdfPages(pdf()), 0).contains(QStringLiteral("3 500,000 325,500 3 174,500")));
    // Without --tiers, the first third party.
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("journal"), QStringLiteral("by-tiers"), QStringLiteral("--from"),
                                   QStringLiteral("01/03/2022"), QStringLiteral("--to"), QStringLiteral("31/03/2022"), QStringLiteral("--db"),
                                   db.path(), QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(simplifiedPage(testsupport::pdfPages(pdf()), 0).contains(QStringLiteral("CABINET BEN SALAH")));
    // An unknown report names the known ones.
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("journal"), QStringLiteral("monthly"), QStringLiteral("--from"),
                                   QStringLiteral("01/03/2022"), QStringLiteral("--to"), QStringLiteral("31/03/2022"), QStringLiteral("--db"),
                                   db.path(), QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              2);
    // The error text for an unknown report lists the known slugs; the last slug of the list is
    // checked.
    EXPECT_TRUE(err.contains(QStringLiteral("client-by-type"))) << err.toStdString();
    // The certificate command takes the withholding number as a positional argument.
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("client-certificate"), QStringLiteral("10"), QStringLiteral("--db"),
                                   db.path(), QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              0)
        << err.toStdString();
}
