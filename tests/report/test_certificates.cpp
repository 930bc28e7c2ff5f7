// The withholding certificates, printed through the command-line tool from
// the demo database and read back.
#include "PdfText.h"
#include "declaration/Certificates.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::pdfPageCount;
using testsupport::pdfPages;
using testsupport::simplifiedPage;

namespace {

class Certificates : public ::testing::Test {
protected:
    testsupport::TestDatabase db{true};
    QTemporaryDir dir;
    QString pdf() const { return dir.filePath(QStringLiteral("cert.pdf")); }
    // Prefixes "print", appends the database and PDF options, and expects exit status 0, printing
    // stderr otherwise. The status is returned so callers can ASSERT on it.
    int print(QStringList args)
    {
        QString out, err;
        args = QStringList{QStringLiteral("print")} + args + QStringList{QStringLiteral("--db"), db.path(), QStringLiteral("--pdf"), pdf()};
        const int rc = testsupport::runCli(args, &out, &err);
        EXPECT_EQ(rc, 0) << err.toStdString();
        return rc;
    }
};

}  // namespace

TEST(CertificateRules, SituationFamiliale)
{
    // Codes 1 to 4 map to their labels; the empty code and an unknown code both give an empty
    // string.
    const std::pair<const char*, const char*> cases[] = {{"1", "Célibataire"}, {"2", "Marié"}, {"3", "Divorcé"}, {"4", "Veuf"}, {"", ""}, {"9", ""}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(declaration::situationFamiliale(QString::fromUtf8(code)), QString::fromUtf8(text));
}

TEST_F(Certificates, SalaryCertificatesOfARange)
{
    auto d = db.open();
    // The range 2 to 4 must hold exactly three lines for the three-page expectation below to hold.
    const int lines = testsupport::count(*d, QStringLiteral("select count(*) from annexei where codesociete='1047853HM000' and exercice='2022' and numeroordre between 2 and 4"));
    ASSERT_EQ(lines, 3);
    // Line 3: a whole year, married, a negative net; line 4: period of zero days.
    d->executeSql(QStringLiteral("update annexei set datedebut='2022-01-01', datefin='2022-12-31', etatcivil='2', revenuimposable=100, "
                                 "retenueoperes=150, retenueconjoncturelle=1.5, nomprenom='SALARIE TROIS' "
                                 "where codesociete='1047853HM000' and exercice='2022' and numeroordre=3"));
    d->executeSql(QStringLiteral("update annexei set datedebut='2022-05-01', datefin='2022-05-01', etatcivil=null, nomprenom='SALARIE QUATRE' "
                                 "where codesociete='1047853HM000' and exercice='2022' and numeroordre=4"));
    // Closes the connection before the command reads the database.
    d.reset();
    ASSERT_EQ(print({QStringLiteral("salary-certificates"), QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("4")}), 0);
    // One page per line in the range: three lines give three pages.
    EXPECT_EQ(pdfPageCount(pdf()), 3);
    const QStringList pages = pdfPages(pdf());
    ASSERT_EQ(pages.size(), 3);
    for (const QString& p : pages) {
        const QString s = p.simplified();
        // Each page carries the certificate twice, so each of its texts is counted twice.
        EXPECT_EQ(s.count(QStringLiteral("CERTIFICAT DE RETENUE D'IMPOT SUR LE REVENU AU TITRE")), 2);  // two copies
        EXPECT_EQ(s.count(QStringLiteral("RETENUES EFFECTUEES DURANT L'ANNEE 2022")), 2);
        // The legal texts spelt right, in both copies; every column title whole.
        EXPECT_EQ(s.count(QStringLiteral("ou du Débirentier")), 2);
        EXPECT_FALSE(s.contains(QStringLiteral("Débirenter")));
        EXPECT_GE(s.count(QStringLiteral("renseignements")), 2);
        EXPECT_FALSE(s.contains(QStringLiteral("renseignemants")));
        // Counting each word separately lets a title wrapped over several lines still pass. The
        // "." of "AVANTAGES . NATURE" is matched as a word of its own.
        for (const char* title : {"REVENUS IMPOSABLES", "AVANTAGES . NATURE", "REVENU REINVESTI", "RETENUES D'IMPOT",
                                  "RETENUES C.S.S", "REVENUS NETS"}) {
            for (const QString& word : QString::fromUtf8(title).split(u' '))
                EXPECT_GE(s.count(word), 2) << title;
        }
        EXPECT_TRUE(s.contains(QStringLiteral("SOCIETE MEDITERRANEENNE DE NEGOCE")));
    }
    // Page index 1 holds order number 3, since the range starts at 2.
    const QString third = simplifiedPage(pages, 1);
    EXPECT_TRUE(third.contains(QStringLiteral("SALARIE TROIS")));
    EXPECT_TRUE(third.contains(QStringLiteral("Marié")));
    EXPECT_TRUE(third.contains(QStringLiteral("PERIODE DE TRAVAIL 12 MOIS"))) << third.toStdString();  // 364 / 30
    EXPECT_TRUE(third.contains(QStringLiteral("100,000")));
    EXPECT_TRUE(third.contains(QStringLiteral("-51,500")));  // 100 - 150 - 1.5
    const QString fourth = simplifiedPage(pages, 2);
    EXPECT_TRUE(fourth.contains(QStringLiteral("PERIODE DE TRAVAIL MOIS"))) << fourth.toStdString();
    // With a null etatcivil, no family situation is printed.
    EXPECT_FALSE(fourth.contains(QStringLiteral("Célibataire")));

    // A range without lines: one empty page.
    ASSERT_EQ(print({QStringLiteral("salary-certificates"), QStringLiteral("--from"), QStringLiteral("500"), QStringLiteral("--to"), QStringLiteral("600")}), 0);
    EXPECT_EQ(pdfPageCount(pdf()), 1);
    EXPECT_TRUE(simplifiedPage(pdfPages(pdf()), 0).isEmpty());
}

TEST_F(Certificates, VoucherCertificateRepeatsItsFooter)
{
    auto d = db.open();
    // Voucher 1 of the demo company gets 60 lines: more than one page.
    d->executeSql(QStringLiteral("delete from rtenuealasource where codesociete='1047853HM000' and exercice='2022' and numero=1"));
    for (int i = 1; i <= 60; ++i)
        d->executeSql(QStringLiteral("insert into rtenuealasource (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE, CODE, "
                                     "LIBELLERETENUE, LISTEFACTURE) values ('1047853HM000', '2022', 1, %1, 100, 1.5, 1.5, 1, 'Ligne %1', 'Factures %1')")
                          .arg(i));
    // The recap row is set to match the 60 lines: 60 × 100 = 6000 gross and 60 × 1.5 = 90
    // withheld, leaving 5910 net in the footer.
    d->executeSql(QStringLiteral("update rtenuealasourcerecap set montantbrut=6000, montantretenue=90 "
                                 "where codesociete='1047853HM000' and exercice='2022' and numero=1"));
    d.reset();
    ASSERT_EQ(print({QStringLiteral("voucher-certificate"), QStringLiteral("1")}), 0);
    const int n = pdfPageCount(pdf());
    ASSERT_GE(n, 2);
    const QStringList pages = pdfPages(pdf());
    for (int p = 0; p < n; ++p) {
        const QString s = simplifiedPage(pages, p);
        // The title appears only on the first page, while the totals and signature block repeat on
        // every page.
        EXPECT_EQ(s.contains(QStringLiteral("CERTIFICAT DE RETENUE A LA SOURCE")), p == 0);
        EXPECT_TRUE(s.contains(QStringLiteral("Totaux 6 000,000 90,000 5 910,000"))) << s.toStdString();
        EXPECT_TRUE(s.contains(QStringLiteral("Cachet & Signature du bénéficiaire")));
        EXPECT_TRUE(s.contains(QStringLiteral("par la loi pour toute inexactitude")));
    }
    const QString first = simplifiedPage(pages, 0);
    // 100 gross at rate 1,50, with 1,500 withheld and 100 - 1.5 = 98,500 net.
    EXPECT_TRUE(first.contains(QStringLiteral("Ligne 1 100,000 1,50 1,500 98,500"))) << first.toStdString();
    EXPECT_TRUE(simplifiedPage(pages, n - 1).contains(QStringLiteral("Retenues/Fres: Factures 60")));
    EXPECT_TRUE(first.contains(QStringLiteral("Fait à")));
}
