// The banded report engine, rendered to PDF and read back.
#include "PdfText.h"
#include "report/Report.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;
using testsupport::pdfPageCount;
using testsupport::pdfPages;
using testsupport::simplifiedPage;

namespace {

// Rows 1 to n carry the name "Ligne i" and the amount 1.5 × i. Group A holds the first n/2 rows,
// using integer division, and B the rest; with n = 4, rows 1–2 are in A and 3–4 in B.
std::unique_ptr<VectorRowSource> numbered(int n)
{
    std::vector<QVector<QVariant>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({i, QStringLiteral("Ligne %1").arg(i), 1.5 * i, i <= n / 2 ? QStringLiteral("A") : QStringLiteral("B")});
    return std::make_unique<VectorRowSource>(QStringList{"NUMERO", "NOM", "MONTANT", "GROUPE"}, std::move(rows));
}

// A list: title, column header, one row per line, totals, page numbers.
void listLayout(Report& r)
{
    r.page().size = QPageSize(QPageSize::A4);
    // A4 is 297 mm tall; less 10 + 10 mm of margins, that leaves the 277 mm body the test below
    // relies on.
    r.page().margins = QMarginsF(10, 10, 10, 10);
    Band& title = r.band(BandKind::Title);
    title.height = 10;
    title.label({0, 0, 190, 8}, QStringLiteral("Liste d'essai"), sized(12, true), Qt::AlignHCenter);
    Band& head = r.band(BandKind::ColumnHeader);
    head.height = 6;
    head.label({0, 0, 20, 6}, QStringLiteral("Numéro"));
    head.label({30, 0, 60, 6}, QStringLiteral("Désignation"));
    Band& detail = r.band(BandKind::Detail);
    detail.height = 6;
    detail.field({0, 0, 20, 6}, QStringLiteral("NUMERO"), {}, Qt::AlignRight | Qt::AlignVCenter);
    detail.field({30, 0, 60, 6}, QStringLiteral("NOM"));
    detail.field({100, 0, 40, 6}, QStringLiteral("MONTANT"), QStringLiteral("# ##0.000"), Qt::AlignRight | Qt::AlignVCenter);
    // Registers a running total of MONTANT, which sumOf reads in the summary band.
    r.addSum(QStringLiteral("MONTANT"));
    Band& summary = r.band(BandKind::Summary);
    summary.height = 8;
    summary.label({0, 0, 30, 6}, QStringLiteral("Totaux"), boldStyle());
    summary.expression({100, 0, 40, 6}, sumOf(QStringLiteral("MONTANT")), QStringLiteral("# ##0.000"),
                       Qt::AlignRight | Qt::AlignVCenter);
    Band& footer = r.band(BandKind::PageFooter);
    footer.height = 6;
    // pdftotext reads the page number back as "Page:1", with no blank after the colon.
    footer.pageNumber({150, 0, 40, 6}, QStringLiteral("Page:"));
}

class ReportEngine : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString pdf() const { return dir.filePath(QStringLiteral("out.pdf")); }
};

}  // namespace

TEST_F(ReportEngine, ListOverSeveralPages)
{
    struct Case {
        int rows;
        int pages;
        const char* total;
    };
    // 6 mm rows on a 277 mm body less the 6 mm footer: 42 rows on page 1
    // (after the title and the header), 44 on the next pages.
    const Case cases[] = {{0, 1, "0,000"}, {3, 1, "9,000"}, {100, 3, "7 575,000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Report r;
        listLayout(r);
        r.setSource(numbered(c.rows));
        const int pages = r.renderPdf(pdf());
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(pdfPageCount(pdf()), c.pages);
        // rowCount after rendering equals the number of rows printed.
        EXPECT_EQ(r.rowCount(), c.rows);
        const QStringList text = pdfPages(pdf());
        ASSERT_EQ(text.size(), c.pages);
        for (int p = 0; p < c.pages; ++p) {
            const QString page = simplifiedPage(text, p);
            EXPECT_TRUE(page.contains(QStringLiteral("Page:%1").arg(p + 1))) << page.toStdString();
            EXPECT_EQ(page.contains(QStringLiteral("Liste d'essai")), p == 0);
            EXPECT_TRUE(page.contains(QStringLiteral("Désignation")));  // column header on every page
            EXPECT_EQ(page.contains(QStringLiteral("Totaux")), p == c.pages - 1);
        }
        EXPECT_TRUE(simplifiedPage(text, c.pages - 1).contains(QStringLiteral("Totaux ") + QLatin1String(c.total)))
            << simplifiedPage(text, c.pages - 1).toStdString();
        if (c.rows == 100) {
            // 42 + 44 = 86, so row 43 opens page 2 and row 87 opens page 3.
            EXPECT_FALSE(simplifiedPage(text, 0).contains(QStringLiteral("43 Ligne 43")));
            EXPECT_FALSE(simplifiedPage(text, 1).contains(QStringLiteral("87 Ligne 87")));
            EXPECT_TRUE(simplifiedPage(text, 0).contains(QStringLiteral("42 Ligne 42 63,000")));
            EXPECT_TRUE(simplifiedPage(text, 1).contains(QStringLiteral("43 Ligne 43 64,500 ")));
            EXPECT_TRUE(simplifiedPage(text, 2).contains(QStringLiteral("87 Ligne 87 130,500 ")));
        }
    }
}

TEST_F(ReportEngine, ValuesThroughMasksAndFormats)
{
    struct Case {
        QVariant value;
        QString mask;
        const char* shown;
    };
    // "#,##0.000" groups every three digits, giving "1 234 567,500", while "# ##0.000" gives "1234
    // 567,500". Dates print day first, and trailing blanks of text are dropped, so "Texte" meets
    // the closing "|".
    const std::vector<Case> cases = {
        {1234.5, QStringLiteral("##0.000"), "1234,500"},
        {1234567.5, QStringLiteral("# ##0.000"), "1234 567,500"},
        {1234567.5, QStringLiteral("#,##0.000"), "1 234 567,500"},
        {-12.25, QStringLiteral("### ##0.00"), "-12,25"},
        {1500.0, QString(), "1500"},
        {12.5, QString(), "12,5"},
        {QDate(2024, 3, 5), QString(), "05/03/2024"},
        {QStringLiteral("Texte   "), QString(), "Texte|"},
    };
    std::vector<QVector<QVariant>> rows;
    for (const Case& c : cases)
        rows.push_back({c.value});
    Report r;
    Band& detail = r.band(BandKind::Detail);
    detail.height = 6;
    // The label prints "|" before each value and the expression appends "|" after it, so a match
    // on "| value|" proves the exact display.
    detail.label({0, 0, 10, 6}, QStringLiteral("|"));
    // One item per mask; each row shows its own value under its own mask.
    detail.expression({20, 0, 60, 6}, [&cases](const Context& c) {
        // rowNumber counts from 1, so subtracting 1 selects the case of the current row.
        const Case& k = cases[size_t(c.rowNumber() - 1)];
        return QVariant(Report::display(c.value(QStringLiteral("V")), k.mask) + u'|');
    });
    r.setSource(std::make_unique<VectorRowSource>(QStringList{"V"}, std::move(rows)));
    r.renderPdf(pdf());
    const QString page = simplifiedPage(pdfPages(pdf()), 0);
    for (const Case& c : cases) {
        // The text case already ends with "|" and must not get a second one.
        const QString shown = QLatin1String(c.shown).endsWith(u'|') ? QString::fromUtf8(c.shown) : QString::fromUtf8(c.shown) + u'|';
        EXPECT_TRUE(page.contains(QStringLiteral("| ") + shown)) << c.shown << " in " << page.toStdString();
    }
}

TEST_F(ReportEngine, TextCutToItsColumnAndGrowingBlocks)
{
    const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ");
    const QString words = QStringLiteral("un deux trois quatre cinq six sept huit neuf dix onze douze treize quatorze quinze");
    Report r;
    Band& detail = r.band(BandKind::Detail);
    detail.height = 6;
    detail.canGrow = true;
    detail.field({0, 0, 20, 6}, QStringLiteral("NOM"));  // never grows: cut
    detail.label({25, 0, 10, 6}, QStringLiteral("FIN"));
    detail.fieldBlock({40, 0, 30, 6}, QStringLiteral("TEXTE")).growing();
    detail.label({40, 6, 40, 5}, QStringLiteral("SOUS-BLOC"));
    Band& summary = r.band(BandKind::Summary);
    summary.height = 12;
    summary.textBlock({0, 0, 30, 8}, words);  // does not grow: the lines beyond 8 mm are not printed
    r.setSource(std::make_unique<VectorRowSource>(QStringList{"NOM", "TEXTE"},
                                                  std::vector<QVector<QVariant>>{{longName, words}}));
    r.renderPdf(pdf());
    const QString page = simplifiedPage(pdfPages(pdf()), 0);
    // The 46-character name is cut to its column width; only its start remains.
    EXPECT_FALSE(page.contains(longName));
    EXPECT_TRUE(page.contains(QStringLiteral("ABCDEFGH")));
    EXPECT_TRUE(page.contains(QStringLiteral("FIN")));
    // The growing block prints all its words, the label under it moved below.
    const QString raw = pdfPages(pdf()).value(0);
    EXPECT_TRUE(raw.contains(QStringLiteral("quinze")));
    // In the raw page text, SOUS-BLOC follows "quinze", so the growing block has pushed the label
    // down.
    EXPECT_GT(raw.indexOf(QStringLiteral("SOUS-BLOC")), raw.indexOf(QStringLiteral("quinze")));
    // The fixed block in the summary stops at its height: "quinze" appears once.
    EXPECT_EQ(raw.count(QStringLiteral("quinze")), 1);
    EXPECT_EQ(raw.count(QStringLiteral("un deux")), 2);
}

TEST_F(ReportEngine, GroupsCalculatedFieldsAndGroupSums)
{
    Report r;
    // DOUBLE = 2 × MONTANT = 3 × n: 3, 6, 9 and 12.
    r.addCalculatedField(QStringLiteral("DOUBLE"), [](const Context& c) { return c.number(QStringLiteral("MONTANT")) * 2; });
    r.addSum(QStringLiteral("DOUBLE"));
    Group& g = r.addGroup(QStringLiteral("GROUPE"));
    // Group B starts a new page, so the report has two pages.
    g.newPageOnChange = true;
    g.header.height = 6;
    g.header.expression({0, 0, 60, 6}, [](const Context& c) { return QVariant(QStringLiteral("Groupe ") + c.text(QStringLiteral("GROUPE"))); });
    g.footer.height = 6;
    g.footer.expression({0, 0, 60, 6}, [](const Context& c) {
        // The group sums are 3 + 6 = 9 and 9 + 12 = 21; arg prints them without a mask, as "9" and
        // "21".
        return QVariant(QStringLiteral("Fin %1 : %2").arg(c.text(QStringLiteral("GROUPE"))).arg(c.groupSum(QStringLiteral("DOUBLE"))));
    });
    Band& detail = r.band(BandKind::Detail);
    detail.height = 6;
    detail.field({0, 0, 20, 6}, QStringLiteral("NUMERO"));
    detail.field({30, 0, 30, 6}, QStringLiteral("DOUBLE"), QStringLiteral("##0.000"));
    Band& summary = r.band(BandKind::Summary);
    summary.height = 6;
    // The mask's literal prefix stays, so 30 shows as "Total 30,000".
    summary.expression({0, 0, 60, 6}, sumOf(QStringLiteral("DOUBLE")), QStringLiteral("Total ##0.000"));
    r.setSource(numbered(4));  // rows 1-2 in A, 3-4 in B; MONTANT 1.5 x n
    EXPECT_EQ(r.renderPdf(pdf()), 2);
    const QStringList pages = pdfPages(pdf());
    EXPECT_TRUE(simplifiedPage(pages, 0).contains(QStringLiteral("Groupe A 1 3,000 2 6,000 Fin A : 9")))
        << simplifiedPage(pages, 0).toStdString();
    EXPECT_TRUE(simplifiedPage(pages, 1).contains(QStringLiteral("Groupe B 3 9,000 4 12,000 Fin B : 21 Total 30,000")))
        << simplifiedPage(pages, 1).toStdString();
}

TEST_F(ReportEngine, BandHooksAndVariables)
{
    Report r;
    r.setVariable(QStringLiteral("SOCIETE"), QStringLiteral("Société d'essai"));
    Band& title = r.band(BandKind::Title);
    title.height = 6;
    title.expression({0, 0, 80, 6}, variableOf(QStringLiteral("SOCIETE")));
    Band& detail = r.band(BandKind::Detail);
    detail.height = 6;
    detail.field({0, 0, 20, 6}, QStringLiteral("NUMERO"));
    Item& odd = detail.label({30, 0, 30, 6}, QStringLiteral("impair"));
    // Hides "impair" on row 2 and returns false on row 3, skipping that row. The skipped row is
    // left out of both rowCount and the sum: 1 + 2 + 4 = 7.
    detail.beforePrint = [&odd](Band&, const Context& c) {
        odd.visible = c.number(QStringLiteral("NUMERO")) != 2;
        return c.number(QStringLiteral("NUMERO")) != 3;  // row 3 is skipped
    };
    r.addSum(QStringLiteral("NUMERO"));
    Band& summary = r.band(BandKind::Summary);
    summary.height = 6;
    summary.expression({0, 0, 60, 6}, sumOf(QStringLiteral("NUMERO")), QStringLiteral("Somme 0"));
    r.setSource(numbered(4));
    r.renderPdf(pdf());
    EXPECT_EQ(r.rowCount(), 3);
    // The expected text is the title variable, row 1 with "impair", row 2 without it, row 4 with
    // "impair", then the sum.
    EXPECT_EQ(simplifiedPage(pdfPages(pdf()), 0).toStdString(), "Société d'essai 1 impair 2 4 impair Somme 7");
}

TEST_F(ReportEngine, RightToLeftText)
{
    Report r;
    Band& title = r.band(BandKind::Title);
    title.height = 10;
    title.label({0, 0, 190, 8}, QStringLiteral("وزارة المالية"), {}, Qt::AlignRight | Qt::AlignVCenter).rtl();
    r.renderPdf(pdf());
    // pdftotext gives the shaped (presentation) forms back in logical
    // order when the glyphs were joined and laid right to left.
    const QString page = simplifiedPage(pdfPages(pdf()), 0).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(page.contains(QStringLiteral("وزارة المالية"))) << page.toStdString();
}

TEST_F(ReportEngine, CsvOfTheRows)
{
    Report r;
    // NET is 1.5 - 1 = 0.5 for row 1 and 3 - 1 = 2 for row 2.
    r.addCalculatedField(QStringLiteral("NET"), [](const Context& c) { return c.number(QStringLiteral("MONTANT")) - 1; });
    r.exportColumns = {{QStringLiteral("N°"), QStringLiteral("NUMERO"), {}, {}},
                       {QStringLiteral("Nom; complet"), QStringLiteral("NOM"), {}, {}},
                       {QStringLiteral("Net"), QStringLiteral("NET"), {}, QStringLiteral("##0.000")}};
    r.setSource(numbered(2));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    r.writeCsv(csv);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark, separates fields with ";" and ends lines
    // with CRLF. A header containing ";" is quoted, and NET goes through its mask as "0,500".
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("N°;\"Nom; complet\";Net\r\n1;Ligne 1;0,500\r\n2;Ligne 2;2,000\r\n").toUtf8());
}

TEST_F(ReportEngine, UnwritableFileIsAnError)
{
    Report r;
    r.band(BandKind::Title).height = 5;
    // Writing into a directory that does not exist throws report::Error.
    EXPECT_THROW(r.renderPdf(dir.filePath(QStringLiteral("missing/dir/out.pdf"))), report::Error);
}

TEST_F(ReportEngine, PrintoutsArePaintedWithTheShippedFont)
{
    // Whatever the machine has (an Arial stand-in such as Nimbus Sans, or
    // only DejaVu), the Latin text is painted with the bundled Liberation
    // Sans, metric-compatible with the Arial the layouts were drawn for.
    EXPECT_EQ(printFamily(), QStringLiteral("Liberation Sans"));
    // Arial and an empty family resolve to the bundled family, while an Arabic family is kept as
    // given.
    EXPECT_EQ(printFont(QStringLiteral("Arial")), printFamily());
    EXPECT_EQ(printFont(QString()), printFamily());
    EXPECT_EQ(printFont(QStringLiteral("Noto Naskh Arabic")), QStringLiteral("Noto Naskh Arabic"));

    Report r;
    r.page().font = Style{QStringLiteral("Arial"), 9};
    Band& title = r.band(BandKind::Title);
    title.height = 30;
    title.label({0, 0, 190, 8}, QStringLiteral("Annexe IV : Totaux"));
    title.label({0, 10, 190, 8}, QStringLiteral("Gras"), sized(10, true));
    Style italic{QString(), 9};
    italic.italic = true;
    title.label({0, 20, 190, 8}, QStringLiteral("Italique"), italic);
    r.renderPdf(pdf());

    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf()});
    ASSERT_TRUE(p.waitForFinished(30000));
    // mid(2) skips the two heading lines of pdffonts; the first word of each remaining line is the
    // font name.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
    QStringList fonts;
    for (const QString& l : lines)
        fonts << l.section(u' ', 0, 0).section(u'+', -1);  // without the subset prefix
    fonts.sort();
    // Sorting gives a stable order; regular, bold and italic faces must all be Liberation Sans.
    EXPECT_EQ(fonts.join(u' '), QStringLiteral("LiberationSans LiberationSans-Bold LiberationSans-Italic"));
}
