// Bulk work of the journals on generated data, embedded engine:
//   creation of annexes from the daily withholdings (voucher lines of one
//   company and year, several third parties and types);
//   payroll import of annex I (employees x 12 months, each month with its
//   social solidarity contribution).
// Usage: bench_journals [voucher-lines] [third-parties] [types-per-third-party] [employees]
#include "data/DatabaseCreator.h"
#include "data/Datadeclaration.h"
#include "exchange/PayrollImport.h"
#include "journals/AnnexCreation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString kCode = QStringLiteral("1234567AM000");
const QString kYear = QStringLiteral("2022");

// Types spread over annexes I to VI.
const int kTypes[] = {4, 8, 11, 13, 29, 31, 6, 38, 1, 9, 5, 12, 14, 30, 46, 20};

void fillJournal(TDatadeclaration& d, int lines, int tiers, int typesPerTiers)
{
    fb::Transaction tra(d.connection().attachment());
    fb::Statement t(tra, QStringLiteral("insert into TIERS (CODE, TYPEIDENTIFIANT, PHYSIQUEMORALE, IDENTIFIANT, "
                                        "NOMBENEFICIAIRE, ACTIVITE, ADRESSE) values (?, '1', '2', ?, ?, ?, ?)"));
    for (int c = 1; c <= tiers; ++c)
        t.execute({c, QStringLiteral("%1AM000").arg(c, 7, 10, QChar(u'0')), QStringLiteral("Fournisseur n°%1").arg(c),
                   QStringLiteral("Négoce"), QStringLiteral("%1, avenue de la Liberté, Tunis").arg(c)});
    fb::Statement l(tra, QStringLiteral("insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, "
                                        "MONTANTBRUT, TAUX, MONTANTRETENUE, CODE, DATERETENUE, TYPEMONTANTS) "
                                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, '1')"));
    const QDate first(2022, 1, 1);
    for (int i = 0; i < lines; ++i) {
        const int code = i % tiers + 1;
        const int type = kTypes[(i / tiers) % typesPerTiers];
        const double brut = 100.0 + (i % 997) * 1.125;
        // The voucher number keeps the key unique: one line per type and voucher.
        l.execute({kCode, kYear, i + 1, type, brut, 10.0, brut / 10, code, first.addDays(i % 365).startOfDay()});
    }
    tra.commit();
}

void fillPayroll(const QString& path, const fb::ConnectOptions& o, int employees)
{
    exchange::createPayrollDatabase(path, o, false);
    auto att = fb::Attachment::attach(path, o);
    {
        fb::Transaction tra(*att);
        fb::Statement p(tra, QStringLiteral("insert into PERSONNE (MATRICULE, CIN, NOMPRENOM, ADRESSE, SITUATION, ENFANT1, "
                                            "ENFANT2, ENFANT3, ENFANT4, ETATCIVIL, FONCTION, DATEAMBAUCHE) "
                                            "values (?, ?, ?, 'Rue de Marseille, Tunis', 'M', 'O', 'N', 'N', 'N', ?, "
                                            "'Agent', ?)"));
        fb::Statement m(tra, QStringLiteral("insert into PAIEMENSUELLE (MATRICULE, MOIS, BASEIMPOSABLE, IMPOT, IMPOTSUPP, "
                                            "MOISIMPOT, COLONNECNSS) values (?, ?, ?, ?, 0, ?, ?)"));
        fb::Statement dt(tra, QStringLiteral("insert into DETAILMENSUEL (MATRICULE, MOIS, LIBELLE, RETENUE) values (?, ?, "
                                             "'Contribution Sociale Solidaire', ?)"));
        const char* const civil[] = {"C", "M", "D", "V"};
        for (int e = 1; e <= employees; ++e) {
            const QString mat = QStringLiteral("P%1").arg(e, 5, 10, QChar(u'0'));
            p.execute({mat, QStringLiteral("%1").arg(10000000 + e), QStringLiteral("Salarié n°%1").arg(e),
                       QLatin1String(civil[e % 4]), QDate(2010 + e % 14, 1 + e % 12, 1).startOfDay()});
            for (int month = 1; month <= 12; ++month) {
                const double base = 900.0 + (e % 500) * 3.5;
                m.execute({mat, month, base, base * 0.18, month, month});
                dt.execute({mat, month, base * 0.005});
            }
        }
        tra.commit();
    }
    att->detach();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int tiers = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int typesPerTiers = std::min(argc > 3 ? std::atoi(argv[3]) : 4, int(std::size(kTypes)));
    const int employees = argc > 4 ? std::atoi(argv[4]) : 2000;
    QTemporaryDir dir;
    fb::ConnectOptions o;
    o.password = QStringLiteral("plumtrove");
    const QString path = dir.filePath(QStringLiteral("bench.gdb"));
    data::createDatabase(path, o);
    TDatadeclaration d;
    d.connectTo(path, o);
    d.context().CodeSociete = kCode;
    d.context().Exercice = kYear;
    std::printf("journals bulk work, embedded engine, forced writes on\n");
    fillJournal(d, lines, tiers, typesPerTiers);
    QElapsedTimer timer;
    timer.start();
    const auto r = journals::createAnnexesFromDailyWithholdings(d, QDate(2022, 1, 1), QDate(2022, 12, 31));
    double s = double(timer.nsecsElapsed()) / 1e9;
    std::printf("creation of annexes: %d voucher lines -> %d annex lines (%d third parties x %d types) in %.2f s: "
                "%.0f voucher lines/s, %.0f annex lines/s\n",
                r.linesRead, r.createdTotal(), tiers, typesPerTiers, s, r.linesRead / s, r.createdTotal() / s);

    const QString payroll = dir.filePath(QStringLiteral("paie.gdb"));
    fillPayroll(payroll, o, employees);
    exchange::PayrollConnection ipaie;
    timer.restart();
    const auto p = exchange::importPayroll(d, ipaie, payroll, kCode, kYear);
    s = double(timer.nsecsElapsed()) / 1e9;
    std::printf("payroll import: %d employees x 12 months (%d monthly rows, %d detail rows) in %.2f s: "
                "%.0f employees/s, %.0f payroll rows read/s\n",
                p.imported, employees * 12, employees * 12, s, p.imported / s, employees * 24 / s);
    return 0;
}
