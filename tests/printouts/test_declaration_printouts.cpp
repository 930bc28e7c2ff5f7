// The printed declaration: first pages of the annexes, the declaration's
// pages and footers, the Arabic recapitulative page, the recapitulative
// table's print and the order of the documents of "Imprimer".
#include "PdfText.h"
#include "PrintoutFixture.h"
#include "declaration/DeclarationPrintouts.h"
#include "declaration/Recap.h"
#include "data/Format.h"

#include <QRegularExpression>

using testsupport::simplifiedPage;

namespace {

constexpr std::array<bool, 7> kIandV{true, false, false, false, true, false, false};

// Adds threePages, a fixed layout of withholding types and footers that several declaration tests
// start from.
class DeclarationPrintouts : public PrintoutTest {
protected:
    // Types 1 and 2 on page 1, 4 on page 2, 9 and 10 on page 3; every other
    // type off the declaration.
    void threePages()
    {
        // NUMEROPAGE is cleared on every type first, so only the five rows set below reach the
        // declaration. On page 3, type 10 gets order 1 and type 9 order 2, so sorting by type
        // number would give the opposite order. The withholdings sum to 100 + 200 + 300 + 400 +
        // 500.25 = 1500.25, printed as "1 500,250". Each page gets one footer row with its own
        // text.
        sql({"update TYPERETENUE set NUMEROPAGE=null, NUMEROORDRE=null",
             "update TYPERETENUE set NUMEROPAGE=1, NUMEROORDRE=1, TOTALBASE=1000, TOTALRETENUE=100 where NUMEROTYPE=1",
             "update TYPERETENUE set NUMEROPAGE=1, NUMEROORDRE=2, TOTALBASE=2000, TOTALRETENUE=200 where NUMEROTYPE=2",
             "update TYPERETENUE set NUMEROPAGE=2, NUMEROORDRE=1, TOTALBASE=3000, TOTALRETENUE=300 where NUMEROTYPE=4",
             "update TYPERETENUE set NUMEROPAGE=3, NUMEROORDRE=2, TOTALBASE=4000, TOTALRETENUE=400 where NUMEROTYPE=9",
             "update TYPERETENUE set NUMEROPAGE=3, NUMEROORDRE=1, TOTALBASE=5000, TOTALRETENUE=500.25 where NUMEROTYPE=10",
             "delete from PIEDDECLARATION",
             "insert into PIEDDECLARATION (NUMEROPAGE, TEXTE, NBRLIGNE) values (1, 'PIED UN', 1)",
             "insert into PIEDDECLARATION (NUMEROPAGE, TEXTE, NBRLIGNE) values (2, 'PIED DEUX', 1)",
             "insert into PIEDDECLARATION (NUMEROPAGE, TEXTE, NBRLIGNE) values (3, 'PIED TROIS', 1)"});
    }
};

// The annex numerals under which the "X" of a row of seven boxes stand:
// each X goes to the nearest column title of the line above it.
QStringList markedColumns(const QString& page, const QString& titleLine)
{
    // Positions are character offsets within a line, so the result only makes sense when the page
    // text keeps columns aligned with spaces.
    const QStringList lines = page.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Only the first line holding titleLine is used; later ones are never examined.
        if (!lines[i].contains(titleLine))
            continue;
        std::vector<std::pair<double, QString>> centres;
        // Without \b, the alternation would stop at "I" inside "Annexe III". The word boundary
        // makes the whole numeral match.
        const QRegularExpression re(QStringLiteral("Annexe (I|II|III|IV|V|VI|VII)\\b"));
        for (auto it = re.globalMatch(lines[i]); it.hasNext();) {
            const auto m = it.next();
            // The centre is taken over the whole "Annexe …" match, not just the numeral. For
            // example, "Annexe IV" starting at offset 10 (length 9) gives a centre of 14.5.
            centres.emplace_back(m.capturedStart() + m.capturedLength() / 2.0, m.captured(1));
        }
        int j = i + 1;
        // Blank lines between the titles and the boxes are skipped; the first non-blank line below
        // holds the marks.
        while (j < lines.size() && lines[j].trimmed().isEmpty())
            ++j;
        QStringList marked;
        // A title line with nothing after it yields no marks.
        if (j == lines.size())
            return marked;
        for (int k = 0; k < lines[j].size(); ++k) {
            if (lines[j][k] != u'X')
                continue;
            // Each X goes to the title whose centre is nearest by absolute distance. On a tie the
            // left title wins, because the comparison is strict: an X at 20 between centres 14.5
            // and 25.5 goes to the first.
            auto best = std::min_element(centres.begin(), centres.end(), [k](const auto& a, const auto& b) {
                return std::abs(a.first - k) < std::abs(b.first - k);
            });
            marked << best->second;
        }
        return marked;
    }
    // No line contains titleLine, so no columns are reported.
    return {};
}

}  // namespace

// Pairs of NBRLIGNE and footer block height. Up to ten lines the block stays at 179; above ten it
// is lines × 10 + 79, so 11 → 189, 15 → 229 and 20 → 279.
TEST(DeclarationFooter, HeightRule)
{
    const std::pair<int, int> cases[] = {{0, 179}, {8, 179}, {10, 179}, {11, 189}, {15, 229}, {20, 279}};
    for (const auto& [lines, height] : cases)
        EXPECT_EQ(declaration::footerBlockHeight(lines), height) << lines;
}

TEST_F(DeclarationPrintouts, GrandTotalOnTheLastPageOnlyAndFootersByPage)
{
    threePages();
    // Declaration type 3 is the value printed after "Code Déclaration (2)" in the header; kIandV
    // chooses which annex boxes are ticked.
    auto r = declaration::declarationPrintout(*data, 3, kIandV);
    const QStringList pages = render(*r);
    // One page per NUMEROPAGE used by threePages.
    ASSERT_EQ(pages.size(), 3);
    const QString footers[] = {QStringLiteral("PIED UN"), QStringLiteral("PIED DEUX"), QStringLiteral("PIED TROIS")};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const QString page = simplifiedPage(pages, p);
        // The declaration title appears only on the first page, while the column heading repeats
        // on every page.
        EXPECT_EQ(page.contains(QStringLiteral("DELARATION D'EMPLOYEUR")), p == 0);
        EXPECT_TRUE(page.contains(QStringLiteral("Désignations")));
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(page.contains(footers[f]), f == p) << page.toStdString();
        // The "Totaux" line is printed on the last page only.
        EXPECT_EQ(page.contains(QStringLiteral("Totaux")), p == 2);
        EXPECT_TRUE(page.contains(QStringLiteral("Page: %1").arg(p + 1)));
    }
    // The grand total adds every page's withholdings.
    EXPECT_TRUE(simplifiedPage(pages, 2).contains(QStringLiteral("Totaux 1 500,250"))) << pages[2].toStdString();
    // Within a page, the lines follow NUMEROORDRE.
    const QString third = simplifiedPage(pages, 2);
    // On page 3, type 10 (order 1, 500,250) must come before type 9 (order 2, 400,000).
    EXPECT_LT(third.indexOf(QStringLiteral("500,250")), third.indexOf(QStringLiteral("400,000")));
    // The header: the declaration type and "X" under annexes I and V only.
    const QString first = simplifiedPage(pages, 0);
    EXPECT_TRUE(first.contains(QStringLiteral("Code Déclaration (2) 3 Année 2022"))) << first.toStdString();
    // The raw page text is passed, not the simplified one, because markedColumns needs column
    // positions. "Annexe VII" selects the line of box titles.
    EXPECT_EQ(markedColumns(pages[0], QStringLiteral("Annexe VII")), (QStringList{QStringLiteral("I"), QStringLiteral("V")}));
    EXPECT_TRUE(first.contains(QStringLiteral("SOCIETE MEDITERRANEENNE DE NEGOCE")));
}

TEST_F(DeclarationPrintouts, PageWithoutFooterRowPrintsNoFooterText)
{
    threePages();
    sql({"delete from PIEDDECLARATION where NUMEROPAGE=2"});
    // Declaration type 1 here; what is checked is only the footer of each page.
    auto r = declaration::declarationPrintout(*data, 1, kIandV);
    const QStringList pages = render(*r);
    ASSERT_EQ(pages.size(), 3);
    // With page 2's footer row deleted, that page shows no "PIED" text at all, so no other page's
    // footer is carried onto it.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("PIED")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("PIED TROIS")));
}

TEST_F(DeclarationPrintouts, FooterBlockHeightFollowsNbrLigne)
{
    // One page of lines; a footer of 30 numbered lines is cut to what its
    // block holds: 179 pixels up to ten lines, NBRLIGNE × 10 + 79 above.
    sql({"update TYPERETENUE set NUMEROPAGE=null, NUMEROORDRE=null",
         "update TYPERETENUE set NUMEROPAGE=1, NUMEROORDRE=1 where NUMEROTYPE=1", "delete from PIEDDECLARATION"});
    // Two-digit numbering keeps the names distinct as substrings: "LIGNE01" cannot be found inside
    // "LIGNE10", as "LIGNE1" would be.
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("LIGNE%1").arg(i, 2, 10, QLatin1Char('0'));
    auto printedLines = [&](int nbrLigne) {
        sql({"delete from PIEDDECLARATION"});
        // Lines are joined with CR LF, so TEXTE holds thirty separate lines. NBRLIGNE is the only
        // thing that varies between calls.
        data->executeSql(QStringLiteral("insert into PIEDDECLARATION (NUMEROPAGE, TEXTE, NBRLIGNE) values (1, '%1', %2)")
                             .arg(lines.join(QStringLiteral("\r\n")))
                             .arg(nbrLigne));
        auto r = declaration::declarationPrintout(*data, 1, kIandV);
        // Pages are joined so the count does not depend on which page the footer lands on.
        const QString text = render(*r).join(u'\n');
        int n = 0;
        for (const QString& l : lines)
            n += text.contains(l) ? 1 : 0;
        // Printed lines are the first ones, without a gap.
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(text.contains(lines[i])) << i;
        return n;
    };
    // Each call deletes and rewrites the footer row, then renders again, so the four results are
    // independent.
    const int at8 = printedLines(8), at10 = printedLines(10), at15 = printedLines(15), at20 = printedLines(20);
    // 8 and 10 both get the 179-pixel block, so the same number of lines must fit.
    EXPECT_EQ(at8, at10);
    EXPECT_GE(at8, 12);
    // 50 pixels (13.2 mm) more: at least three more lines of 7-point type.
    EXPECT_GE(at15 - at8, 3);
    EXPECT_GE(at20 - at15, 3);
    // Even the 279-pixel block of NBRLIGNE 20 cannot hold all thirty lines, so the cut still
    // shows.
    EXPECT_LT(at20, 30);
}

TEST_F(DeclarationPrintouts, RecapPageMarksFiguresAndDate)
{
    // Annexes II, III, IV, VI and VII emptied: only I and V are present.
    sql({"delete from ANNEXEII", "delete from ANNEXEIII", "delete from ANNEXEIV", "delete from ANNEXEVI", "delete from ANNEXEVII"});
    const auto result = declaration::rebuildRecap(*data, declaration::RuleSet::Screen);
    ASSERT_EQ(result.present, kIandV);
    const declaration::AnnexFigures figures = declaration::annexFigures(*data);
    // Index 0 is annex I, whose table keys the company on CODESOCIETE. Its count must equal the
    // rows of the context's company and year.
    EXPECT_EQ(figures.count[0], testsupport::count(*data, QStringLiteral("select count(*) from ANNEXEI where CODESOCIETE='1047853HM000' and EXERCICE='2022'")));
    EXPECT_GT(figures.count[4], 0);
    // The present flags and figures are passed in, so the page prints what was computed above and
    // does not query them again.
    auto r = declaration::recapPagePrintout(*data, QDate(2024, 3, 5), result.present, figures);
    const QStringList pages = render(*r);
    ASSERT_EQ(pages.size(), 1);
    const QString page = pages[0];
    // Day, month and year as plain numbers, in their boxes right to left.
    const QString dateLine = page.split(u'\n').filter(QStringLiteral("2024")).value(0);
    // The year comes first in the text, then 3 and then 5 as whole numbers. The two checks below
    // add that neither is zero-padded.
    EXPECT_TRUE(dateLine.contains(QRegularExpression(QStringLiteral("2024\\D+\\b3\\b\\D+\\b5\\b")))) << page.toStdString();
    EXPECT_FALSE(dateLine.contains(QStringLiteral("05")));
    EXPECT_FALSE(dateLine.contains(QStringLiteral("03")));
    // "X": the disc box, annexes I and V, and the "(X)" of the closing note.
    EXPECT_EQ(page.count(QRegularExpression(QStringLiteral("(?<![A-Z])X(?![A-Z])"))), 4) << page.toStdString();
    // Counts and net totals of annexes I and V only: nothing for the others.
    EXPECT_TRUE(page.contains(fmt::formatNumber(figures.net[0], QStringLiteral("# ##0.000"))));
    EXPECT_TRUE(page.contains(fmt::formatNumber(figures.net[4], QStringLiteral("# ##0.000"))));
    // Any "0,000" substring fails this check, so the absent annexes must leave their boxes blank
    // rather than print zero.
    EXPECT_FALSE(page.contains(QStringLiteral("0,000")));
    EXPECT_TRUE(page.contains(QStringLiteral("1047853H")));
    EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("SOCIETE MEDITERRANEENNE DE NEGOCE\\s+SFAX"))));
}

TEST_F(DeclarationPrintouts, AnnexVINetTotalOfTheRecapPage)
{
    // Amounts less the advance and the withholdings; an empty amount counts 0.
    sql({"delete from ANNEXEVI",
         "insert into ANNEXEVI (IDENTIFIANT, EXERCICE, NUMEROORDRE, MONTANTRISTOURNES, MONTANTPPFORFAITAIRE, AVANCEPPFORFAITAIRE, "
         "MONTESPECEMARCHANDISE, MONTANTJEUX, RETENUEJEUX, MONTANTINF20000, RETENUEINF20000) "
         "values ('1047853HM000', '2022', 1, 100, 50, 0.5, 10, null, 0, 20, 0.2)",
         "insert into ANNEXEVI (IDENTIFIANT, EXERCICE, NUMEROORDRE, MONTANTJEUX, RETENUEJEUX) values ('1047853HM000', '2022', 2, 1000, 250)",
         "insert into ANNEXEVI (IDENTIFIANT, EXERCICE, NUMEROORDRE, MONTANTJEUX) values ('OTHER0000000', '2022', 1, 5000)"});
    const auto f = declaration::annexFigures(*data);
    EXPECT_EQ(f.count[5], 2);
    // Row 1: 100 + 50 − 0.5 + 10 + 20 − 0.2 = 179.3, with the null MONTANTJEUX counting 0. Row 2:
    // 1000 − 250 = 750. Net total 929.3. The row under another identifier is excluded, so the
    // count is 2.
    EXPECT_NEAR(f.net[5], 100 + 50 - 0.5 + 10 + 20 - 0.2 + 1000 - 250, 1e-9);
}

TEST_F(DeclarationPrintouts, FirstPagesCountTheBeneficiaries)
{
    // Emptying annex III makes one of the seven pages print a beneficiary count of 0.
    sql({"delete from ANNEXEIII"});
    const char* firstLines[] = {"Traitements, salaires, pensions et rentes viagères payés",
                                "Montants servis à des résidents en Tunisie",
                                "Déclaration des Revenues de Capitaux mobiliers",
                                "Montants servis à des personnes non résidentes",
                                "Déclaration des Autres Montants Payés et Soumis à la Retenue à la Source",
                                "- Ristournes commerciales et non commerciales.",
                                "Déclaration des Montants payés pour le Compte d'autrui *"};
    const char* tables[] = {"ANNEXEI", "ANNEXEII", "ANNEXEIII", "ANNEXEIV", "ANNEXEV", "ANNEXEVI", "ANNEXEVII"};
    for (int a = 1; a <= 7; ++a) {
        SCOPED_TRACE(a);
        // Annex I's table filters the company on CODESOCIETE, the other six on IDENTIFIANT. The
        // expected count uses the context's company and year.
        const int lines = testsupport::count(*data, QStringLiteral("select count(*) from %1 where %2='1047853HM000' and EXERCICE='2022'")
                                                         .arg(QLatin1String(tables[a - 1]), a == 1 ? QStringLiteral("CODESOCIETE") : QStringLiteral("IDENTIFIANT")));
        auto r = declaration::firstPagePrintout(a, *data);
        const QStringList pages = render(*r);
        ASSERT_EQ(pages.size(), 1);
        // 842 by 595 points is an A4 sheet in landscape.
        EXPECT_EQ(pdfPageSize(pdf()).contains(QStringLiteral("842 x 595")), true) << pdfPageSize(pdf()).toStdString();
        const QString page = simplifiedPage(pages, 0);
        EXPECT_TRUE(page.contains(QStringLiteral("ANNEXE %1 ").arg(declaration::annexNumeral(a)))) << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromUtf8(firstLines[a - 1]))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Nombre de Bénéficiaire %1 Nombre de Page").arg(lines))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Personne ou Entreprises Payante: SOCIETE MEDITERRANEENNE DE NEGOCE")));
        // Either spelling of the company identifier is accepted.
        EXPECT_TRUE(page.contains(QStringLiteral("1047853 A M")) || page.contains(QStringLiteral("1047853")));
        // The footnote on remunerations appears only on the first pages of annexes II and IV.
        EXPECT_EQ(page.contains(QStringLiteral("(*) Rémunérations et primes")), a == 2 || a == 4);
    }
}

TEST_F(DeclarationPrintouts, RecapTableOnLetterLandscape)
{
    // The print reads the stored recap table, so it is rebuilt first.
    declaration::rebuildRecap(*data, declaration::RuleSet::Screen);
    auto r = declaration::recapTablePrintout(*data);
    const QStringList pages = render(*r);
    EXPECT_EQ(r->rowCount(), 48);
    // 792 by 612 points is a US Letter sheet in landscape.
    EXPECT_TRUE(pdfPageSize(pdf()).startsWith(QStringLiteral("792 x 612"))) << pdfPageSize(pdf()).toStdString();
    const QString first = simplifiedPage(pages, 0);
    EXPECT_TRUE(first.contains(QStringLiteral("TABLEAU RECAPITULATIF")));
    EXPECT_TRUE(first.contains(QStringLiteral("1047853 H SOCIETE MEDITERRANEENNE DE NEGOCE"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("N° Libellé Retenue Montant taux Retenue Type")));
    // Line 1 as the rebuild stored it, and the total line.
    data::Dataset& t = *data->Itableaurecap;
    t.close();
    t.open();
    t.first();
    const QString line1 = QStringLiteral("1 %1 %2 %3 %4 010")
                              .arg(t.text(QStringLiteral("libelleretenue")).simplified(),
                                   fmt::formatNumber(t.value(QStringLiteral("montantsbrut")).toDouble(), QStringLiteral("# ##0.000")),
                                   report::Report::display(t.value(QStringLiteral("taux")), {}),
                                   fmt::formatNumber(t.value(QStringLiteral("retenues")).toDouble(), QStringLiteral("# ##0.000")));
    EXPECT_TRUE(first.contains(line1)) << line1.toStdString() << "\n" << first.toStdString();
    // The last page must hold a line that starts with 48, then a grouped amount with three
    // decimals, then 999.
    EXPECT_TRUE(simplifiedPage(pages, int(pages.size()) - 1).contains(QRegularExpression(QStringLiteral("\\b48 [0-9 ]+,[0-9]{3} 999"))));
}

TEST_F(DeclarationPrintouts, RecapTableLeavesTheCompanyListWhole)
{
    // The print positions the shared company dataset on the active company;
    // the company list, which reopens that dataset with its statement,
    // still shows every company afterwards.
    data::Dataset& soc = *data->Isociete;
    soc.close();
    // The dataset is reset to its unfiltered statement before the print, so the test can see
    // whether the print leaves it narrowed.
    soc.setSql(QStringLiteral("select * from SOCIETE"));  // the statement it holds at start
    soc.open();
    declaration::rebuildRecap(*data, declaration::RuleSet::Screen);
    auto r = declaration::recapTablePrintout(*data);
    const QString first = simplifiedPage(render(*r), 0);
    EXPECT_TRUE(first.contains(QStringLiteral("1047853 H SOCIETE MEDITERRANEENNE DE NEGOCE"))) << first.toStdString();
    // After the print, the dataset stands on the context's company.
    EXPECT_EQ(soc.text(QStringLiteral("IDENTIFIANT")).trimmed(), data->context().Identifiant.trimmed());
    // Reopening reruns the dataset's statement. Two rows means the print left no one-company
    // filter behind.
    soc.close();
    soc.open();
    soc.fetchAll();
    EXPECT_EQ(soc.rowCount(), 2);
}

TEST_F(DeclarationPrintouts, ImprimerPrintsTheTickedDocumentsInOrder)
{
    declaration::DeclarationPrintSelection sel;
    QStringList titles;
    auto collect = [&](report::Report& r) {
        titles << r.title;
        return true;
    };
    // A default selection ticks nothing, and printing it produces no documents.
    EXPECT_FALSE(sel.any());
    EXPECT_EQ(declaration::printDeclarationSelection(*data, sel, kIandV, collect), 0);
    // This flag alone produces no document, so the count stays 0 and collect is never called.
    sel.typesAnnexeVII = true;  // prints nothing
    EXPECT_EQ(declaration::printDeclarationSelection(*data, sel, kIandV, collect), 0);
    EXPECT_TRUE(titles.isEmpty());

    sel.selectAll(true);
    EXPECT_EQ(declaration::printDeclarationSelection(*data, sel, kIandV, collect), 15);
    ASSERT_EQ(titles.size(), 15);
    for (int a = 0; a < 7; ++a)
        EXPECT_TRUE(titles[7 + a].endsWith(QStringLiteral(" ") + declaration::annexNumeral(a + 1))) << titles[7 + a].toStdString();
    EXPECT_EQ(titles.last(), QStringLiteral("Déclaration d'employeur"));

    // An error stops the run: nothing after it is shown.
    titles.clear();
    sel.selectAll(false);
    sel.firstPages[0] = sel.firstPages[1] = true;
    sel.declaration = true;
    // With type 9 the run throws report::Error. The two first pages ticked ahead of the
    // declaration have already been collected, so exactly two titles are expected.
    sel.type = 9;
    EXPECT_THROW(declaration::printDeclarationSelection(*data, sel, kIandV, collect), report::Error);
    EXPECT_EQ(titles.size(), 2);
}

TEST_F(DeclarationPrintouts, ImprimerStopsWhenAPreviewFails)
{
    // The preview reports a failed query (shown to the user) by returning
    // false: the documents after it are not printed.
    declaration::DeclarationPrintSelection sel;
    sel.firstPages[0] = sel.firstPages[1] = true;
    sel.declaration = true;
    QStringList titles;
    auto failing = [&](report::Report& r) {
        titles << r.title;
        return false;
    };
    // The first preview returns false, so the run returns 0 and the second first page and the
    // declaration never reach the callback.
    EXPECT_EQ(declaration::printDeclarationSelection(*data, sel, kIandV, failing), 0);
    EXPECT_EQ(titles.size(), 1);
}

TEST_F(DeclarationPrintouts, PrintCommands)
{
    data.reset();  // one process at a time on the database
    QString out, err;
    const QString dbPath = db.path();
    // --date is read as day/month/year without padding: "5/3/2024" must give the same page as
    // QDate(2024, 3, 5) above. Exit code 0 means success.
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("recap-page"), QStringLiteral("--date"), QStringLiteral("5/3/2024"),
                                   QStringLiteral("--db"), dbPath, QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(testsupport::pdfPages(pdf()).value(0).contains(QRegularExpression(QStringLiteral("2024\\D+\\b3\\b\\D+\\b5\\b"))));
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("declaration"), QStringLiteral("--type"), QStringLiteral("5"),
                                   QStringLiteral("--db"), dbPath, QStringLiteral("--pdf"), pdf()},
                                  &out, &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(simplifiedPage(testsupport::pdfPages(pdf()), 0).contains(QStringLiteral("Code Déclaration (2) 5")));
    // Declaration type 6 and an out-of-range date are both refused with exit code 2.
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("declaration"), QStringLiteral("--type"), QStringLiteral("6"),
                                   QStringLiteral("--db"), dbPath, QStringLiteral("--pdf"), pdf()}),
              2);
    EXPECT_EQ(testsupport::runCli({QStringLiteral("print"), QStringLiteral("recap-page"), QStringLiteral("--date"), QStringLiteral("31/02/2024"),
                                   QStringLiteral("--db"), dbPath, QStringLiteral("--pdf"), pdf()}),
              2);
    // Both commands must succeed; first-page also takes an annex number, here 3.
    for (const char* cmd : {"recap-table", "first-page"}) {
        QStringList args{QStringLiteral("print"), QString::fromLatin1(cmd)};
        if (QLatin1String(cmd) == QLatin1String("first-page"))
            args << QStringLiteral("3");
        args << QStringLiteral("--db") << dbPath << QStringLiteral("--pdf") << pdf();
        EXPECT_EQ(testsupport::runCli(args, &out, &err), 0) << cmd << err.toStdString();
    }
}
