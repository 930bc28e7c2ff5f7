// The generation of the declaration files for a large company: annex lines
// spread over the seven annexes (texts not yet blank-filled, so that the
// verification pass stores every line again), then the rebuild of the
// recapitulative table, the verification of the seven annexes and the
// writing of the files, each timed.
// Usage: bench_generation [rows]
#include "data/DatabaseCreator.h"
#include "data/Datadeclaration.h"
#include "declaration/Generation.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString kCode = QStringLiteral("1234567AM000");
const QString kYear = QStringLiteral("2023");

// Share of the lines of each annex, in percent.
const int kShare[7] = {30, 25, 5, 10, 15, 10, 5};

// A value for every column of an annex line, as the screens would store it
// (codes valid, amounts positive), texts left short.
QVariant valueFor(const data::ColumnDef& c, int annex, int i)
{
    const QString& n = c.name;
    if (n == u"CODESOCIETE" || (n == u"IDENTIFIANT" && annex > 1))
        return kCode;
    if (n == u"EXERCICE")
        return kYear;
    if (n == u"NUMEROORDRE")
        return i;
    if (n == u"TYPEMONTANT")
        return QStringLiteral(" 3");
    if (n == u"NUMERORECAP")
        return 1 + i % 47;
    if (n == u"ENFANT")
        return i % 5;
    if (n == u"NBJOURS")
        return 365;
    if (n == u"NUMEROTYPE")
        return 1;
    if (n == u"PHYSIQUEMORALE")
        return QString::number(1 + i % 2);
    if (n == u"TYPEMONTANTSERVIS")
        return QString::number(i % 9);
    if (n.startsWith(QLatin1String("TAUX")))
        return 15.0;
    // Withheld amounts small enough for every net to stay positive.
    if (n.contains(QLatin1String("RETENU")) || n == u"AVANCEPPFORFAITAIRE")
        return 1.5 + (i % 13) * 0.125;
    if (n == u"REVENUREINVESTI" || n == u"CONTRIBUTIONE2020")
        return 0.0;
    switch (c.type) {
    case data::ColumnType::Char:
        return c.width == 1 ? QStringLiteral("1") : QStringLiteral("N");
    case data::ColumnType::Varchar:
        return QStringLiteral("%1 n°%2 é").arg(n.left(8)).arg(i).left(c.width);
    case data::ColumnType::Date:
        return QDate(2023, n == u"DATEFIN" ? 12 : 1, n == u"DATEFIN" ? 31 : 1).startOfDay();
    case data::ColumnType::Double:
    case data::ColumnType::Decimal:
        return 100.0 + (i % 997) * 1.125;
    default:
        return 0;
    }
}

int insertLines(TDatadeclaration& d, int rows)
{
    fb::Transaction tra(d.connection().attachment());
    int done = 0;
    for (int annex = 1; annex <= 7; ++annex) {
        const int count = annex == 7 ? rows - done : rows * kShare[annex - 1] / 100;
        const data::TableDef& t = *d.annexe(annex)->table();
        fb::Statement insert(tra, t.insertStatement());
        for (int i = 1; i <= count; ++i) {
            QVariantList values;
            for (const auto& c : t.columns())
                values << valueFor(c, annex, i);
            insert.execute(values);
        }
        done += count;
    }
    tra.commit();
    return done;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int run(int argc, char** argv);

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "%s\n", e.message().left(2000).toUtf8().constData());
        return 1;
    }
}

int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.gdb"));
    fb::ConnectOptions o;
    o.password = QStringLiteral("plumtrove");
    data::createDatabase(path, o);
    TDatadeclaration d;
    d.connectTo(path, o);
    app::ActiveCompany& c = d.context();
    c.CodeSociete = kCode;
    c.Exercice = kYear;
    c.RaisonSociale = QStringLiteral("Société de mesure");
    c.Activite = QStringLiteral("Négoce");
    c.Ville = QStringLiteral("Sfax");
    c.Rue = QStringLiteral("Avenue des Martyrs");
    c.Numero = QStringLiteral("27");
    c.CodePostal = QStringLiteral("3000");

    QElapsedTimer t;
    t.start();
    const int lines = insertLines(d, rows);
    std::printf("setup: %d annex lines inserted in %.2f s\n", lines, seconds(t));

    QTemporaryDir out;
    t.restart();
    declaration::openGeneration(d);
    const double rebuild = seconds(t);

    // The verification ends with the first step that is not one of its own.
    double verify = -1;
    auto progress = [&](const QString& step, int, int) {
        if (verify < 0 && !step.startsWith(QStringLiteral("Vérification")))
            verify = seconds(t);
    };
    t.restart();
    const declaration::GenerationResult r = declaration::generateDeclaration(d, out.path(), 0, progress);
    const double generate = seconds(t);
    qint64 bytes = 0;
    for (const QString& f : r.files)
        bytes += QFileInfo(f).size();

    const double total = rebuild + generate;
    std::printf("rebuild of the recapitulative table : %8.2f s %9.0f lines/s\n", rebuild, lines / rebuild);
    std::printf("verification of the seven annexes  : %8.2f s %9.0f lines/s\n", verify, lines / verify);
    std::printf("files (read, check, write)         : %8.2f s %9.0f lines/s\n", generate - verify,
                lines / (generate - verify));
    std::printf("generation in all                  : %8.2f s %9.0f lines/s  (%d files, %lld bytes)\n", total,
                lines / total, int(r.files.size()), bytes);
    return 0;
}
