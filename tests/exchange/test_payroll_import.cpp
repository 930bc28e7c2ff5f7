// Import of annex I from a payroll database: the three queries, the mapping,
// the replacement of the company's lines for the year, and the single
// transaction that leaves the previous annex I intact on any failure.
#include "exchange/PayrollFixture.h"
#include "exchange/PayrollImport.h"
#include "journals/JournalFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace journaltest;
using payrolltest::PayrollDatabase;
using payrolltest::Person;

namespace {

// The row of that order number for kCode in the year, read through the shared transaction so
// uncommitted work shows; an empty map when there is no such row.
QVariantMap line(TDatadeclaration& d, int numero, const QString& year = kYear)
{
    return row(d, QStringLiteral("select * from ANNEXEI where CODESOCIETE=? and EXERCICE=? and NUMEROORDRE=?"),
               {kCode, year, numero});
}

// Counted through the shared transaction; with the defaults it counts kCode for 2022, so lines(d,
// kOther) counts the other company's 2022 lines.
int lines(TDatadeclaration& d, const QString& company = kCode, const QString& year = kYear)
{
    return scalar(d, QStringLiteral("select count(*) from ANNEXEI where CODESOCIETE=? and EXERCICE=?"), {company, year})
        .toInt();
}

// Annex I as a user left it before the import: two lines of the company.
void previousAnnex(TDatadeclaration& d)
{
    // Order numbers 1 and 2 with taxable income 1000 and 2000, the count of 2 and sum of 3000 that
    // expectPreviousAnnexIntact checks.
    for (int n : {1, 2})
        exec(d, QStringLiteral("insert into ANNEXEI (CODESOCIETE, EXERCICE, NUMEROORDRE, NOMPRENOM, REVENUIMPOSABLE) "
                               "values (?, ?, ?, ?, ?)"),
             {kCode, kYear, n, QStringLiteral("Ancienne ligne %1").arg(n), 1000.0 * n});
}

// Checks both what is committed (second attachment) and what the shared transaction sees, so a
// failed import must have neither committed nor left pending any change.
void expectPreviousAnnexIntact(TDatadeclaration& d, const QString& dbPath)
{
    EXPECT_EQ(committedScalar(dbPath, QStringLiteral("select count(*) from ANNEXEI where CODESOCIETE=? and EXERCICE=?"),
                              {kCode, kYear})
                  .toInt(),
              2);
    // The sum covers every year of kCode; it is 1000 + 2000 only where no other line of kCode
    // carries an amount.
    EXPECT_EQ(committedScalar(dbPath, QStringLiteral("select sum(REVENUIMPOSABLE) from ANNEXEI where CODESOCIETE=?"),
                              {kCode})
                  .toDouble(),
              3000.0);
    EXPECT_EQ(line(d, 2).value(QStringLiteral("NOMPRENOM")).toString(), QStringLiteral("Ancienne ligne 2"));
}

// Each test gets a fresh annex database, a temporary directory for payroll files, and one payroll
// connection that importPayroll opens on the chosen file and keeps across the calls of the test.
class PayrollImport : public ::testing::Test {
protected:
    // No progress callback is passed here.
    exchange::PayrollImportResult import(const QString& file, const QString& year = kYear)
    {
        return exchange::importPayroll(*f.d, ipaie, file, kCode, year);
    }
    Fixture f;
    QTemporaryDir dir;
    exchange::PayrollConnection ipaie;
};

}  // namespace

TEST_F(PayrollImport, EachEmployeeWithDeclaredMonthsBecomesAnAnnexILine)
{
    TDatadeclaration& d = *f.d;
    PayrollDatabase p(dir.filePath(QStringLiteral("paie.gdb")));
    // B: hired on 15 March of the year, two children, half the months
    // declared, a donation, a contribution also on an undeclared month.
    Person b{.matricule = QStringLiteral("B2"), .cin = QStringLiteral("07654321"),
             .nom = QStringLiteral("Ben Salem Youssef Ben Mohamed Ben Ali Ben Hassen Ben Amor XY"),  // 60 characters
             .etatCivil = QStringLiteral("M"), .fonction = QVariant(),
             .enfants = {QStringLiteral("O"), QStringLiteral("O"), QStringLiteral("N"), QVariant()},
             .ambauche = QDate(2022, 3, 15).startOfDay()};
    // Sixty characters, so the cut of NOMPRENOM to 40 shows.
    ASSERT_EQ(b.nom.size(), 60);
    p.addPerson(b);
    // Months 3 to 12 carry pay, but only 3 to 7 get a nonzero last argument, so five months are
    // declared: 5 × 1000.5 = 5002.5 taxable, 5 × 100.25 = 501.25 withheld and 5 × 5 = 25 of
    // REDEVANCECOMPENSATION.
    for (int m = 3; m <= 12; ++m) {
        p.addMonth(QStringLiteral("B2"), m, 1000.5, 100.25, 5, m <= 7 ? m : 0);
        // Two on each of the ten months; RETENUECONJONCTURELLE expects 20 = 10 × 2, so this label
        // is summed on undeclared months too.
        p.addDetail(QStringLiteral("B2"), m, QStringLiteral("Contribution Sociale Solidaire"), 2);
    }
    // Only the donation label feeds CONTRIBUTIONE2020 (15); the 500 advance shows in no expected
    // amount.
    p.addDetail(QStringLiteral("B2"), 4, QStringLiteral("Don Covid 19"), 15);
    p.addDetail(QStringLiteral("B2"), 4, QStringLiteral("Avance sur salaire"), 500);  // another label: not taken
    // A: hired years ago, left on 30 June.
    p.addPerson({.matricule = QStringLiteral("A1"), .etatCivil = QStringLiteral("V"),
                 .ambauche = QDate(2010, 5, 2).startOfDay(), .sortie = QDate(2022, 6, 30).startOfDay()});
    p.addYear(QStringLiteral("A1"), 800, 900, 1);  // withheld above the pay: a negative net stays
    // C: no declared month at all.
    p.addPerson({.matricule = QStringLiteral("C3"), .etatCivil = QStringLiteral("D")});
    // C3's only month has a zero last argument, so C3 gets no line and only two are imported.
    p.addMonth(QStringLiteral("C3"), 1, 700, 70, 0, 0);
    previousAnnex(d);
    // A line of another company and one of kCode for 2021; the import must neither delete nor
    // count them.
    exec(d, QStringLiteral("insert into ANNEXEI (CODESOCIETE, EXERCICE, NUMEROORDRE) values (?, ?, 1)"), {kOther, kYear});
    exec(d, QStringLiteral("insert into ANNEXEI (CODESOCIETE, EXERCICE, NUMEROORDRE) values (?, '2021', 1)"), {kCode});

    std::vector<int> done;
    // The path has spaces around it and still opens; the callback records the second argument of
    // each progress call.
    const auto r = exchange::importPayroll(d, ipaie, QStringLiteral("  ") + p.path() + QStringLiteral(" "), kCode, kYear,
                                           [&](const QString&, int n, int) { done.push_back(n); });
    // Only the two lines from previousAnnex are deleted.
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(r.imported, 2);
    EXPECT_FALSE(done.empty());
    EXPECT_TRUE(ipaie.isOpen());  // stays on the chosen file
    // Read through a second attachment: the new lines are committed, not merely visible to the
    // shared transaction.
    EXPECT_EQ(committedScalar(f.db.path(), QStringLiteral("select count(*) from ANNEXEI where CODESOCIETE=? and "
                                                          "EXERCICE=?"),
                              {kCode, kYear})
                  .toInt(),
              2);
    // Other companies and years are not touched.
    EXPECT_EQ(lines(d, kOther), 1);
    EXPECT_EQ(lines(d, kCode, QStringLiteral("2021")), 1);

    const QVariantMap a = line(d, 1);
    // Widowed "V" becomes "4".
    EXPECT_EQ(a.value(QStringLiteral("ETATCIVIL")).toString(), QStringLiteral("4"));
    // A was hired before the year, so the period starts on 1 January and ends on the leaving date:
    // 31+28+31+30+31+30 = 181 days.
    EXPECT_EQ(a.value(QStringLiteral("DATEDEBUT")).toDateTime(), QDate(2022, 1, 1).startOfDay());
    EXPECT_EQ(a.value(QStringLiteral("DATEFIN")).toDateTime(), QDate(2022, 6, 30).startOfDay());
    EXPECT_DOUBLE_EQ(a.value(QStringLiteral("NBJOURS")).toDouble(), 181.0);
    // 9600 − 10800 − 12 = −1212, stored negative as it is.
    EXPECT_DOUBLE_EQ(a.value(QStringLiteral("MONTANTNET")).toDouble(), 9600.0 - 10800.0 - 12.0);
    EXPECT_EQ(a.value(QStringLiteral("EMPLOIOCCUPE")).toString(), QStringLiteral("Technicien").leftJustified(30));

    const QVariantMap b2 = line(d, 2);
    // Every amount must be non-null, zero ones included. The net is 5002.5 − 501.25 − 20 − 15 =
    // 4466.25: the 25 of REDEVANCECOMPENSATION is not subtracted.
    const std::pair<const char*, double> amounts[] = {
        {"REVENUIMPOSABLE", 5002.5},       {"TOTALREVENU", 5002.5}, {"AVANTAGENATURE", 0}, {"REVENUREINVESTI", 0},
        {"RETENUEOPERES", 501.25},         {"RETENUES20", 0},       {"REDEVANCECOMPENSATION", 25},
        {"RETENUECONJONCTURELLE", 20},     {"CONTRIBUTIONE2020", 15},
        {"MONTANTNET", 5002.5 - 501.25 - 20 - 15}};
    for (const auto& [c, v] : amounts) {
        EXPECT_FALSE(b2.value(QLatin1String(c)).isNull()) << c;
        EXPECT_DOUBLE_EQ(b2.value(QLatin1String(c)).toDouble(), v) << c;
    }
    EXPECT_EQ(b2.value(QStringLiteral("CODESOCIETE")).toString(), kCode);
    EXPECT_EQ(b2.value(QStringLiteral("TYPEIDENTIFIANT")).toString(), QStringLiteral("2"));
    // The eight-character CIN padded with spaces to 13.
    EXPECT_EQ(b2.value(QStringLiteral("IDENTIFIANTBENEFICIAIRE")).toString(), QStringLiteral("07654321     "));
    // The first 40 of the 60 characters.
    EXPECT_EQ(b2.value(QStringLiteral("NOMPRENOM")).toString(), b.nom.left(40));
    // B's fonction is null, for which the line gets this fixed text.
    EXPECT_EQ(b2.value(QStringLiteral("EMPLOIOCCUPE")).toString(), QStringLiteral("xxxxxxxxxxx"));
    EXPECT_EQ(b2.value(QStringLiteral("ADRESSE")).toString(), QStringLiteral("Rue de Kairouan").leftJustified(120));
    // Married "M" becomes "2".
    EXPECT_EQ(b2.value(QStringLiteral("ETATCIVIL")).toString(), QStringLiteral("2"));
    // Two "O" among O, O, N and null.
    EXPECT_EQ(b2.value(QStringLiteral("ENFANT")).toInt(), 2);
    EXPECT_EQ(b2.value(QStringLiteral("DATEDEBUT")).toDateTime(), QDate(2022, 3, 15).startOfDay());
    EXPECT_EQ(b2.value(QStringLiteral("DATEFIN")).toDateTime(), QDate(2022, 12, 31).startOfDay());
    // 17 days of March from the 15th plus 275 from April to December give 292.
    EXPECT_DOUBLE_EQ(b2.value(QStringLiteral("NBJOURS")).toDouble(), 292.0);
    EXPECT_TRUE(b2.value(QStringLiteral("NUMEROTYPE")).isNull());

    // Running it again gives the same annex I.
    EXPECT_EQ(import(p.path()).deleted, 2);
    EXPECT_EQ(lines(d), 2);
    EXPECT_DOUBLE_EQ(line(d, 2).value(QStringLiteral("REVENUIMPOSABLE")).toDouble(), 5002.5);

    // A leap year counts 366 days for an employee hired earlier.
    import(p.path(), QStringLiteral("2024"));
    EXPECT_DOUBLE_EQ(line(d, 2, QStringLiteral("2024")).value(QStringLiteral("NBJOURS")).toDouble(), 366.0);
}

TEST_F(PayrollImport, EveryCivilStatusCodeIsMapped)
{
    // Lowercase is accepted ("c" → "1"); an unknown letter, empty text or a digit gives empty
    // text.
    const std::pair<const char*, const char*> codes[] = {{"C", "1"}, {"M", "2"}, {"D", "3"}, {"V", "4"},
                                                         {"c", "1"}, {"X", ""},  {"", ""},   {"1", ""}};
    for (const auto& [payroll, annex] : codes)
        EXPECT_EQ(exchange::etatCivilCode(QLatin1String(payroll)), QLatin1String(annex)) << payroll;
}

TEST_F(PayrollImport, AnUnknownCivilStatusCancelsTheWholeImportAndNamesTheEmployee)
{
    TDatadeclaration& d = *f.d;
    PayrollDatabase p(dir.filePath(QStringLiteral("paie.gdb")));
    // A1 is sound, so the failure on B2 must also undo A1's line.
    p.addPerson({.matricule = QStringLiteral("A1")});
    p.addYear(QStringLiteral("A1"), 1000, 100, 1);
    p.addPerson({.matricule = QStringLiteral("B2"), .nom = QStringLiteral("Hamdi Sonia"), .etatCivil = QStringLiteral("X")});
    p.addYear(QStringLiteral("B2"), 1000, 100, 1);
    previousAnnex(d);
    const QString refused = failure([&] { import(p.path()); });
    EXPECT_TRUE(refused.contains(QStringLiteral("B2 (Hamdi Sonia)"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("ETATCIVIL"))) << refused.toStdString();
    expectPreviousAnnexIntact(d, f.db.path());
}

TEST_F(PayrollImport, AFailureHalfWayRollsBackToThePreviousAnnex)
{
    TDatadeclaration& d = *f.d;
    // A payroll kept in Unicode can hold a name that annex I (Windows-1252)
    // cannot: the second employee's line is refused after the first one was
    // stored.
    PayrollDatabase unicode(dir.filePath(QStringLiteral("unicode.gdb")), QStringLiteral("UTF8"));
    // A plain payroll whose second line the server refuses.
    PayrollDatabase plain(dir.filePath(QStringLiteral("paie.gdb")));
    // Both payrolls hold the same three employees; only B2's name differs.
    for (PayrollDatabase* p : {&unicode, &plain}) {
        p->addPerson({.matricule = QStringLiteral("A1")});
        p->addPerson({.matricule = QStringLiteral("B2"),
                      .nom = p == &unicode ? QStringLiteral("بن علي") : QStringLiteral("Ben Ali")});
        p->addPerson({.matricule = QStringLiteral("C3")});
        for (const char* m : {"A1", "B2", "C3"})
            p->addYear(QLatin1String(m), 1000, 100, 1);
    }
    previousAnnex(d);
    exec(d, QStringLiteral("create exception E_LIGNE_REFUSEE 'Ligne refusee par la base'"));
    exec(d, QStringLiteral("create trigger T_LIGNE_REFUSEE for ANNEXEI before insert as begin "
                           "if (new.NUMEROORDRE = 2 and new.NOMPRENOM = 'Ben Ali') then exception E_LIGNE_REFUSEE; end"));

    // Each message starts with the matricule and the name as the payroll holds it, before the
    // server's text.
    const std::pair<PayrollDatabase*, QString> cases[] = {
        {&unicode, QStringLiteral("Importation annulée au salarié B2 (بن علي) : ")},
        {&plain, QStringLiteral("Importation annulée au salarié B2 (Ben Ali) : ")}};
    for (const auto& [p, start] : cases) {
        SCOPED_TRACE(p->path().toStdString());
        // Both cases run against the same previous annex, so the first failure must leave it as
        // the second case expects.
        const QString refused = failure([&] { import(p->path()); });
        EXPECT_TRUE(refused.startsWith(start)) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("n'a pas été modifiée")));
        expectPreviousAnnexIntact(d, f.db.path());
    }
    // The shared transaction goes on: a later save is committed as usual.
    exec(d, QStringLiteral("insert into ANNEXEI (CODESOCIETE, EXERCICE, NUMEROORDRE) values (?, ?, 3)"), {kCode, kYear});
    EXPECT_EQ(committedScalar(f.db.path(), QStringLiteral("select count(*) from ANNEXEI")).toInt(), 3);
}

TEST_F(PayrollImport, APayrollThatCannotBeReadChangesNothing)
{
    TDatadeclaration& d = *f.d;
    previousAnnex(d);
    // A missing file, an empty name, a database without the payroll tables.
    // Each is told in French, naming the file the user gave (and the table
    // it lacks), the server's text after it.
    const QString absent = dir.filePath(QStringLiteral("absente.gdb"));
    // Twenty thousand 'x' bytes: a file that exists but is not a database.
    const QString notADatabase = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile text(notADatabase);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(20000, 'x'));
    }
    const struct {
        QString file;
        QString french;
        QString server;
    } cases[] = {
        {absent, QStringLiteral("La base de données de la paie « %1 » ne peut pas être ouverte : le fichier est absent "
                                "ou inaccessible.\n\n").arg(absent), QStringLiteral("I/O error")},
        {notADatabase, QStringLiteral("La base de données de la paie « %1 » ne peut pas être ouverte : ce fichier n'est "
                                      "pas une base de données.\n\n").arg(notADatabase),
         QStringLiteral("is not a valid database")},
        {QStringLiteral("   "), QStringLiteral("Aucune base de données de la paie"), QString()},
        {f.db.path(), QStringLiteral("La base de données de la paie « %1 » n'a pas la table PAIEMENSUELLE que "
                                     "l'importation lit (PERSONNE, PAIEMENSUELLE et DETAILMENSUEL). Rien n'a été "
                                     "importé.\n\n").arg(f.db.path()), QStringLiteral("Table unknown")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString refused = failure([&] { import(c.file); });
        EXPECT_TRUE(refused.startsWith(c.french)) << refused.toStdString();
        EXPECT_TRUE(refused.contains(c.server)) << refused.toStdString();
        expectPreviousAnnexIntact(d, f.db.path());
    }
    // A company or year the screen could not find: nothing deleted either.
    PayrollDatabase p(dir.filePath(QStringLiteral("paie.gdb")));
    // An empty company and a year of "0" both throw fb::Error, and the check below shows nothing
    // was deleted.
    EXPECT_THROW(exchange::importPayroll(d, ipaie, p.path(), QString(), kYear), fb::Error);
    EXPECT_THROW(exchange::importPayroll(d, ipaie, p.path(), kCode, QStringLiteral("0")), fb::Error);
    expectPreviousAnnexIntact(d, f.db.path());
}

TEST_F(PayrollImport, AmountsTheFilesCannotHoldCancelTheImportAndNameTheEmployee)
{
    TDatadeclaration& d = *f.d;
    previousAnnex(d);
    // One employee per case, after a sound one: the column named and the
    // sums the payroll gives.
    const struct {
        const char* column;
        double base, impot, supp;
    } cases[] = {
        {"BASEIMPOSABLE", 1e12, 0, 0},                                    // 12 months: 1.2e13
        {"IMPOT", 1000, -1e12, 0},
        {"IMPOTSUPP", 1000, 0, 5e300},
        {"MONTANTNET", 900000000000.0, -900000000000.0, 0},  // the sums fit, their net does not
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // A separate payroll file per case, so no case sees another's employees.
        PayrollDatabase p(dir.filePath(QStringLiteral("paie%1.gdb").arg(++n)));
        p.addPerson({.matricule = QStringLiteral("A1")});
        p.addYear(QStringLiteral("A1"), 1000, 100, 1);
        p.addPerson({.matricule = QStringLiteral("B2"), .nom = QStringLiteral("Hamdi Sonia")});
        // Only BASEIMPOSABLE goes through addYear; each other case is one month of B2 declared
        // with a last argument of 1.
        if (QByteArray(c.column) == "BASEIMPOSABLE")
            p.addYear(QStringLiteral("B2"), c.base, 0, 0);
        else
            p.addMonth(QStringLiteral("B2"), 1, c.base, c.impot, c.supp, 1);
        const QString refused = failure([&] { import(p.path()); });
        EXPECT_TRUE(refused.startsWith(QStringLiteral("Importation annulée : salarié B2 (Hamdi Sonia), %1 : le montant")
                                           .arg(QLatin1String(c.column))))
            << refused.toStdString();
        // The limit appears with French digit grouping and a decimal comma.
        EXPECT_TRUE(refused.contains(QStringLiteral("999 999 999 999,999 dinars au plus"))) << refused.toStdString();
        EXPECT_TRUE(refused.endsWith(QStringLiteral("L'annexe I n'a pas été modifiée."))) << refused.toStdString();
        expectPreviousAnnexIntact(d, f.db.path());
    }
}

TEST_F(PayrollImport, ThePayrollIsReadInATransactionThatCannotWrite)
{
    PayrollDatabase p(dir.filePath(QStringLiteral("paie.gdb")));
    p.addPerson({.matricule = QStringLiteral("A1")});
    // Connects directly, without an import, to try writes on the payroll.
    ipaie.connectTo(p.path(), testsupport::connectOptions());
    {
        fb::Transaction tra(ipaie.attachment(), fb::Transaction::Kind::ReadOnly);
        EXPECT_THROW(fb::executeImmediate(tra, QStringLiteral("delete from PERSONNE")), fb::Error);
        EXPECT_THROW(fb::executeImmediate(tra, QStringLiteral("insert into PERSONNE (MATRICULE) values ('Z9')")),
                     fb::Error);
    }
    // A1 has no month, so readPayroll yields no record.
    EXPECT_TRUE(exchange::readPayroll(ipaie.attachment()).empty());  // no month declared
}

TEST_F(PayrollImport, DatesChildrenNamesAndDeclaredMonthsOfEachEmployee)
{
    TDatadeclaration& d = *f.d;
    PayrollDatabase p(dir.filePath(QStringLiteral("paie.gdb")));
    const QVariant none;
    const QString o = QStringLiteral("O"), n = QStringLiteral("N");
    auto day = [](int y, int m, int dd) { return QVariant(QDate(y, m, dd).startOfDay()); };
    const QString sixty = QStringLiteral("Ben Salem Youssef Ben Mohamed Ben Ali Ben Hassen Ben Amor XY");
    const QString forty = QStringLiteral("Trabelsi Amel Bent Ahmed Ben Mahmoud Zar");
    ASSERT_EQ(sixty.size(), 60);
    ASSERT_EQ(forty.size(), 40);
    struct Case {
        const char* matricule;
        QString nom;
        QVariantList enfants;
        QVariant ambauche, sortie;
        std::vector<int> cnss;  // one month each, from January: its COLONNECNSS
        // expected
        QDate debut, fin;
        double nbJours;
        int children;
        int declared;  // months summed; 0: no line
    };
    // P01: months 5 to 12 are positive, 8 declared, −1 not counted. P04: 28 + 31 = 59 days. P05:
    // lowercase "o" and " " do not count, one child. P06: hired on 31 December, one day. P07:
    // months 0, 0 and −3 give no line, so 6 lines for 7 employees.
    const Case cases[] = {
        {"P01", sixty, {o, o, n, none}, day(2022, 3, 15), none, {0, 0, 0, -1, 5, 6, 7, 8, 9, 10, 11, 12},
         QDate(2022, 3, 15), QDate(2022, 12, 31), 292, 2, 8},
        {"P02", forty, {o, o, o, o}, day(2010, 5, 2), none, std::vector<int>(12, 1),
         QDate(2022, 1, 1), QDate(2022, 12, 31), 365, 4, 12},
        {"P03", QStringLiteral("Ali"), {n, n, n, n}, none, none, {1, 2, 0},
         QDate(2022, 1, 1), QDate(2022, 12, 31), 365, 0, 2},
        {"P04", QStringLiteral("Gharbi Rim"), {none, none, none, none}, day(2022, 2, 1), day(2022, 3, 31), {0, 2, 3},
         QDate(2022, 2, 1), QDate(2022, 3, 31), 59, 0, 2},
        {"P05", QStringLiteral("Jlassi Anis"), {QStringLiteral("o"), o, QStringLiteral(" "), n}, day(2015, 1, 1),
         day(2022, 6, 30), {1, 1, 1, 1, 1, 1}, QDate(2022, 1, 1), QDate(2022, 6, 30), 181, 1, 6},
        {"P06", QStringLiteral("Masmoudi Fatma"), {n, n, n, o}, day(2022, 12, 31), none, std::vector<int>(12, 12),
         QDate(2022, 12, 31), QDate(2022, 12, 31), 1, 1, 12},
        {"P07", QStringLiteral("Non déclaré"), {o, n, n, n}, day(2020, 1, 1), none, {0, 0, -3}, {}, {}, 0, 0, 0},
    };
    // Each month has base 1000, tax 100 and supplement 5, so each amount is that figure times the
    // declared months.
    for (const Case& c : cases) {
        const QString mat = QLatin1String(c.matricule);
        p.addPerson({.matricule = mat, .nom = c.nom, .enfants = c.enfants, .ambauche = c.ambauche, .sortie = c.sortie});
        for (size_t m = 0; m < c.cnss.size(); ++m)
            p.addMonth(mat, int(m) + 1, 1000, 100, 5, c.cnss[m]);
    }
    previousAnnex(d);

    // The annex I of a run, line by line, every column.
    auto annexI = [&] {
        std::vector<QVariantMap> all;
        // Through the shared transaction, by order number, every column by name.
        fb::Statement s(d.connection().transaction(),
                        QStringLiteral("select * from ANNEXEI where CODESOCIETE=? and EXERCICE=? order by NUMEROORDRE"));
        s.open({kCode, kYear});
        while (s.fetch()) {
            QVariantMap m;
            for (int col = 0; col < s.columnCount(); ++col)
                m.insert(s.columns()[size_t(col)].name, s.value(col));
            all.push_back(m);
        }
        return all;
    };

    EXPECT_EQ(import(p.path()).imported, 6);
    const std::vector<QVariantMap> first = annexI();
    ASSERT_EQ(first.size(), 6u);
    for (size_t i = 0; i < first.size(); ++i) {
        // cases[i] matches first[i] because lines follow the cases' matricule order and P07, which
        // has no line, is last.
        const Case& c = cases[i];
        const QVariantMap& l = first[i];
        SCOPED_TRACE(c.matricule);
        EXPECT_EQ(l.value(QStringLiteral("NUMEROORDRE")).toInt(), int(i) + 1);
        // Short names come back padded with spaces to 40, long ones cut at 40.
        EXPECT_EQ(l.value(QStringLiteral("NOMPRENOM")).toString(), c.nom.leftJustified(60).left(40));
        EXPECT_EQ(l.value(QStringLiteral("ENFANT")).toInt(), c.children);
        EXPECT_EQ(l.value(QStringLiteral("DATEDEBUT")).toDateTime(), c.debut.startOfDay());
        EXPECT_EQ(l.value(QStringLiteral("DATEFIN")).toDateTime(), c.fin.startOfDay());
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("NBJOURS")).toDouble(), c.nbJours);
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("REVENUIMPOSABLE")).toDouble(), 1000.0 * c.declared);
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("RETENUEOPERES")).toDouble(), 100.0 * c.declared);
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("REDEVANCECOMPENSATION")).toDouble(), 5.0 * c.declared);
    }

    // A second run deletes the lines of the first and gives the same annex I,
    // column for column.
    EXPECT_EQ(import(p.path()).deleted, 6);
    const std::vector<QVariantMap> second = annexI();
    ASSERT_EQ(second.size(), first.size());
    // Every column of every line, so any difference between runs is reported with its line and
    // column.
    for (size_t i = 0; i < first.size(); ++i)
        for (auto it = first[i].cbegin(); it != first[i].cend(); ++it)
            EXPECT_EQ(second[i].value(it.key()), it.value()) << "line " << i + 1 << ", " << it.key().toStdString();
}
