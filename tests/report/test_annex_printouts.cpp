// The annex printouts, rendered to PDF from small fixtures and read back.
#include "PdfText.h"
#include "annexes/AnnexPrintouts.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::pdfPageCount;
using testsupport::pdfPages;
using testsupport::simplifiedPage;

namespace {

// Column names plus rows whose values follow the same column order; source() wraps them in a
// VectorRowSource.
struct Rows {
    QStringList columns;
    std::vector<QVector<QVariant>> rows;
};

std::unique_ptr<report::RowSource> source(const Rows& r)
{
    return std::make_unique<report::VectorRowSource>(r.columns, r.rows);
}

class AnnexPrintouts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString pdf() const { return dir.filePath(QStringLiteral("annexe.pdf")); }
    // Renders the annex with a fixed company name, identifier and year, then checks that pdfinfo
    // agrees with the page count renderPdf returned. It hands that count back when asked and
    // returns each page's text. Every call writes the same file in the fixture's temporary
    // directory, replacing the previous output.
    QStringList print(int annex, const Rows& rows, int* pages = nullptr)
    {
        auto r = annexes::annexPrintout(annex, source(rows), QStringLiteral("SOCIETE D'ESSAI"), QStringLiteral("1234567AAM000"),
                                        QStringLiteral("2022"));
        const int n = r->renderPdf(pdf());
        EXPECT_EQ(pdfPageCount(pdf()), n);
        if (pages)
            *pages = n;
        return pdfPages(pdf());
    }
};

}  // namespace

TEST_F(AnnexPrintouts, EmptyAnnexPrintsOnePageWithZeroTotals)
{
    struct Case {
        int annex;
        const char* title;
        const char* yearLabel;
        const char* totals;  // the summary row as pdftotext reads it
        const char* lastNote;
    };
    // Annexes I–III, VI and VII print their totals with three decimals, IV prints them plainly and
    // V mixes both. From annex V on, the year label carries a colon.
    const Case cases[] = {
        {1, "Annexe I", "Exercice 2022", "Totaux 0,000 0,000 0,000 0,000 0,000 0,000", "après déduction des charges et situation familiale."},
        {2, "Annexe II", "Exercice 2022", "Totaux 0,000 0,000 0,000 0,000 0,000 0,000", "l'agriculture ou de la pêche et les commissions des distributeurs"},
        {3, "Annexe III", "Exercice 2022", "Totaux 0,000 0,000 0,000 0,000 0,000", "revenants aux non résidents"},
        {4, "Annexe IV", "Exercice 2022", "Totaux 0 0 0 0 0", "(5.26% en cas d'imposition) pour les per. morales"},
        {5, "Annexe V", "Exercice: 2022", "Totaux 0 0 0 0,000 0,000 0", "opérateurs du réseau téléphonique;"},
        {6, "Annexe VI", "Exercice: 2022", "Totaux 0,000 0,000 0,000 0,000 0,000", "supérieur à 5000 à partir du 1er Janvier 2016"},
        {7, "Annexe VII", "Exercice: 2022", "Totaux 0,000 0,000 0,000", "payés pour le compte d'Autrui."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annex);
        int pages = 0;
        // A source with a single column and no rows: each annex must still print one page with its
        // headings, zero totals and notes.
        const QStringList text = print(c.annex, Rows{{QStringLiteral("NUMEROORDRE")}, {}}, &pages);
        EXPECT_EQ(pages, 1);
        const QString page = simplifiedPage(text, 0);
        EXPECT_TRUE(page.contains(QLatin1String(c.title))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("SOCIETE D'ESSAI")));
        EXPECT_TRUE(page.contains(QStringLiteral("1234567AAM000")));
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.yearLabel)));
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.totals))) << page.toStdString();
        // The note is simplified too, because the page's runs of blanks were collapsed and both
        // sides must use the same spacing.
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.lastNote).simplified())) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Page: 1")));
    }
}

TEST_F(AnnexPrintouts, HeadingsOnTheFirstPageOnlyAndLongNamesCut)
{
    Rows rows{{QStringLiteral("NUMEROORDRE"), QStringLiteral("NOMPRENOM"), QStringLiteral("TOTALREVENU")}, {}};
    // Wider than its column, so only its start can be printed.
    const QString longName = QStringLiteral("ABDELKADER BEN MOHAMED BEN ALI TRABELSIX");  // 40 characters
    for (int i = 1; i <= 60; ++i)
        rows.rows.push_back({i, i == 1 ? longName : QStringLiteral("Salarié %1").arg(i), 1000.0});
    int pages = 0;
    const QStringList text = print(1, rows, &pages);
    // Sixty detail lines must overflow one page. The loop then checks that the title and column
    // headings appear on page 1 only, the totals on the last page only, and a page number on every
    // page.
    ASSERT_GE(pages, 2);
    for (int p = 0; p < pages; ++p) {
        const QString page = simplifiedPage(text, p);
        EXPECT_EQ(page.contains(QStringLiteral("Nom & Prénom")), p == 0);
        EXPECT_EQ(page.contains(QStringLiteral("Annexe I")), p == 0);
        EXPECT_TRUE(page.contains(QStringLiteral("Page: %1").arg(p + 1)));
        EXPECT_EQ(page.contains(QStringLiteral("Totaux")), p == pages - 1);
    }
    const QString first = simplifiedPage(text, 0);
    // The full name must be absent while its first words remain.
    EXPECT_FALSE(first.contains(longName));
    EXPECT_TRUE(first.contains(QStringLiteral("ABDELKADER BEN")));
    // Each line has TOTALREVENU 1000, so 60 lines give 60000 in the total and net positions.
    // Columns absent from the source sum to zero.
    EXPECT_TRUE(simplifiedPage(text, pages - 1).contains(QStringLiteral("Totaux 0,000 60000,000 0,000 0,000 0,000 60000,000")))
        << simplifiedPage(text, pages - 1).toStdString();
}

TEST_F(AnnexPrintouts, AnnexINetTotalFromTheFormula)
{
    // Line 1 was verified: its contribution was taken out of the stored net
    // (1000 - 100 - 5 - 10 = 885) and then set to 0; the formula gives 895.
    Rows rows{{QStringLiteral("NUMEROORDRE"), QStringLiteral("TOTALREVENU"), QStringLiteral("REVENUREINVESTI"),
               QStringLiteral("RETENUEOPERES"), QStringLiteral("RETENUES20"), QStringLiteral("RETENUECONJONCTURELLE"),
               QStringLiteral("CONTRIBUTIONE2020"), QStringLiteral("MONTANTNET"), QStringLiteral("DATEDEBUT"), QStringLiteral("DATEFIN"),
               QStringLiteral("ETATCIVIL")},
              {{1, 1000.0, 0.0, 100.0, 0.0, 5.0, 0.0, 885.0, QDate(2022, 1, 1), QDate(2022, 12, 31), QStringLiteral("2")},
               {2, 2000.0, 50.0, 200.0, 20.0, 10.0, 4.0, 1716.0, QDate(2022, 3, 1), QDate(2022, 6, 30), QStringLiteral("1")}}};
    const QString page = simplifiedPage(print(1, rows), 0);
    // Dates print day first: 2022-01-01 shows as 01/01/2022.
    EXPECT_TRUE(page.contains(QStringLiteral("01/01/2022"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("31/12/2022")));
    // Upper row of the totals: revenues, total, reinvested, withheld, C.S.S., net by the formula.
    EXPECT_TRUE(page.contains(QStringLiteral("Totaux 0,000 3000,000 50,000 300,000 15,000 2611,000"))) << page.toStdString();
    // Lower row: benefits in kind, 20% withholdings, other withholdings.
    EXPECT_TRUE(page.contains(QStringLiteral("0,000 20,000 4,000")));
    EXPECT_FALSE(page.contains(QStringLiteral("2601,000")));  // the sum of the stored nets
}

TEST_F(AnnexPrintouts, AnnexIIFeesByRegime)
{
    Rows rows{{QStringLiteral("NUMEROORDRE"), QStringLiteral("HONORAIRESERVIS"), QStringLiteral("NONSOUMISEREGIMEREEL")},
              {{1, 100.0, QStringLiteral("O")}, {2, 20.0, QStringLiteral("N")}, {3, 7.0, QStringLiteral("X")}}};
    // The pages are joined before searching, because the totals may be on a later page than the
    // details.
    const QString page = print(2, rows).join(u' ').simplified();  // the totals and notes fill a second page
    // Upper totals: gross, flat-rate fees (O), ...; lower: actual-regime fees (N), ...
    EXPECT_TRUE(page.contains(QStringLiteral("Totaux 0,000 100,000 0,000 0,000 0,000 0,000"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("20,000 0,000 0,000 0,000 0,000 0,000"))) << page.toStdString();
    // 127 would mean all three lines were summed together, and 107 would mean the "X" line joined
    // the "O" fees.
    EXPECT_FALSE(page.contains(QStringLiteral("127,000")));
    EXPECT_FALSE(page.contains(QStringLiteral("107,000")));
}

TEST_F(AnnexPrintouts, AnnexVWithholdingUnderEachCategory)
{
    // Line 1 has amounts in two categories (10% exports and other
    // operations): its withholding counts under both.
    Rows rows{{QStringLiteral("NUMEROORDRE"), QStringLiteral("EXPORT10"), QStringLiteral("MONTANT15"), QStringLiteral("MONTANT2_3_10"),
               QStringLiteral("MARCHES"), QStringLiteral("ASSIETETVA"), QStringLiteral("RETENUESMARCHES"), QStringLiteral("NETSERVIS")},
              {{1, 100.0, 0.0, 0.0, 1234567.5, 0.0, 3.0, 97.0}, {2, 0.0, 0.0, 0.0, 0.0, 2000.0, 20.0, 1980.0}}};
    const QString page = simplifiedPage(print(5, rows), 0);
    // Detail line 1: upper amounts, then the R row: R1 3, R2 0, R3 0, R4 3, R5 0.
    EXPECT_TRUE(page.contains(QStringLiteral("1 100 0 0 1234567,5 0 97"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("3 0 0 3 0")));
    // Totals: general format except MARCHES, ASSIETETVA, R4 and R5 ("# ##0.000").
    EXPECT_TRUE(page.contains(QStringLiteral("Totaux 100 0 0 1234 567,500 2 000,000 2077"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("3 0 0 3,000 20,000")));
}

TEST_F(AnnexPrintouts, AnnexIVAmountsBesideTheirRates)
{
    Rows rows{{QStringLiteral("NUMEROORDRE"), QStringLiteral("MONTANTBRUTS"), QStringLiteral("TYPEMONTANTSERVIS"), QStringLiteral("TAUXMONTANT"),
               QStringLiteral("RETENUS"), QStringLiteral("NETSERVIS")},
              {{1, 1500.0, QStringLiteral("1"), 12.5, 187.5, 1312.5}}};
    const QString page = simplifiedPage(print(4, rows), 0);
    EXPECT_TRUE(page.contains(QStringLiteral("1500"))) << page.toStdString();
    // The type code "1" prints beside its rate, and 12.5 shows as "12,5%".
    EXPECT_TRUE(page.contains(QStringLiteral("1 12,5%")));
    EXPECT_TRUE(page.contains(QStringLiteral("187,5")));
    EXPECT_TRUE(page.contains(QStringLiteral("Totaux 1500")));
    // The gross amount uses the general format, so no ",000" is added.
    EXPECT_FALSE(page.contains(QStringLiteral("1500,000")));
}

TEST_F(AnnexPrintouts, AnnexIVCodesAreNotSummed)
{
    // The code of the amount type prints under the gross amount on each
    // line; the totals hold amounts only.
    Rows rows{{QStringLiteral("NUMEROORDRE"), QStringLiteral("MONTANTBRUTS"), QStringLiteral("TYPEMONTANTSERVIS"), QStringLiteral("TAUXMONTANT"),
               QStringLiteral("RETENUS"), QStringLiteral("NETSERVIS")},
              {{1, 1500.0, QStringLiteral("7"), 12.5, 187.5, 1312.5}, {2, 500.0, QStringLiteral("7"), 10.0, 50.0, 450.0}}};
    // Joining with newlines keeps each layout line whole, so the line after the totals can be
    // checked separately.
    const QString text = print(4, rows).join(u'\n');  // the totals and notes may end on a second page
    const QStringList lines = text.split(u'\n');
    qsizetype totaux = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral("Totaux")))
            totaux = i;
    // totaux holds the last line containing "Totaux", or -1 when there is none.
    ASSERT_GE(totaux, 0) << text.toStdString();
    // Gross 1500 + 500 = 2000 and withheld 187.5 + 50 = 237.5.
    EXPECT_EQ(lines[totaux].simplified().toStdString(), "Totaux 2000 0 0 0 237,5");
    // Lower row: plus-value, securities, tax havens, nets; no sum of the codes (14).
    EXPECT_EQ(lines.value(totaux + 1).simplified().toStdString(), "0 0 0 1762,5");
}

TEST_F(AnnexPrintouts, AmountMasks)
{
    struct Case {
        double value;
        const char* mask;
        const char* shown;
    };
    // "# ##0.000" puts a single blank three digits from the end, so 1234567.5 shows "1234
    // 567,500". "## ##0.000" gives "-1 234,500". An empty mask drops trailing zeros: 1500 and
    // 12,5. "##0.000" rounds 1234.5678 to 1234,568 without grouping.
    const Case cases[] = {
        {1234567.5, "# ##0.000", "1234 567,500"}, {999.5, "# ##0.000", "999,500"},   {-1234.5, "## ##0.000", "-1 234,500"},
        {0, "## ##0.000", "0,000"},                {1500, "", "1500"},                 {12.5, "", "12,5"},
        {1234.5678, "##0.000", "1234,568"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(annexes::annexAmount(c.value, QLatin1String(c.mask)).toStdString(), c.shown);
}

TEST_F(AnnexPrintouts, FromTheDatabaseThroughTheCommand)
{
    testsupport::TestDatabase db(true);
    {
        // d goes out of scope at the end of this block, before the command runs against the same
        // database.
        auto d = db.open();
        // Lines stored out of their order numbers print in the database's order.
        d->executeSql(QStringLiteral("delete from annexevii"));
        d->executeSql(QStringLiteral(
            "insert into annexevii (IDENTIFIANT, EXERCICE, NUMEROORDRE, RAISONSOCIALE, TYPEMONTANT, MONTANTPAYES, RETENUALASOURCE, "
            "MONTANTNETSERVIS) values ('1047853HM000', '2022', 9, 'NEUVIEME', '1', 100, 10, 90)"));
        d->executeSql(QStringLiteral(
            "insert into annexevii (IDENTIFIANT, EXERCICE, NUMEROORDRE, RAISONSOCIALE, TYPEMONTANT, MONTANTPAYES, RETENUALASOURCE, "
            "MONTANTNETSERVIS) values ('1047853HM000', '2022', 2, 'DEUXIEME', '2', 50.5, 5, 45.5)"));
        // A row with another identifier, which must not reach the printout.
        d->executeSql(QStringLiteral(
            "insert into annexevii (IDENTIFIANT, EXERCICE, NUMEROORDRE, RAISONSOCIALE, TYPEMONTANT, MONTANTPAYES, RETENUALASOURCE, "
            "MONTANTNETSERVIS) values ('OTHER0000000', '2022', 1, 'AUTRE SOCIETE', '2', 999, 9, 990)"));
    }
    QString out, err;
    ASSERT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("annex"), QStringLiteral("7"), QStringLiteral("--db"), db.path(),
                                   QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              0)
        << err.toStdString();
    const QString page = simplifiedPage(pdfPages(pdf()), 0);
    // Paid 100 + 50.5 = 150.5, withheld 10 + 5 = 15 and net 90 + 45.5 = 135.5; the 999 row is not
    // counted.
    EXPECT_TRUE(page.contains(QStringLiteral("Totaux 150,500 15,000 135,500"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("AUTRE SOCIETE")));
    // NEUVIEME, inserted first with order number 9, must come before DEUXIEME.
    EXPECT_LT(page.indexOf(QStringLiteral("NEUVIEME")), page.indexOf(QStringLiteral("DEUXIEME")));
    EXPECT_TRUE(page.contains(QStringLiteral("SOCIETE MEDITERRANEENNE DE NEGOCE")));

    // A bad annex number is a usage error.
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("annex"), QStringLiteral("8"), QStringLiteral("--db"), db.path(),
                                   QStringLiteral("--pdf"), pdf()}),
              2);
}
