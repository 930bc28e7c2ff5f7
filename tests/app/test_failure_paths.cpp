// What kills, full disks and absurd values leave behind, through the
// command-line tool: a child process killed at a chosen point of its
// progress, or run under a file-size limit (RLIMIT_FSIZE) standing for a
// full disk, then the database and the files checked from outside.
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::runCli;
using testsupport::TestDatabase;

namespace {

const QString kCompany = QStringLiteral("1047853HM000");

// The first column of the first row, read by the tool itself (nothing but
// committed work shows); -1 when the database does not open.
int number(const QString& db, const QString& sql)
{
    QString out, err;
    if (runCli({QStringLiteral("sql"), QStringLiteral("--db"), db, sql}, &out, &err) != 0)
        return -1;
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    return lines.size() >= 2 ? lines[1].toInt() : -1;
}

void sql(const QString& db, const QString& statement)
{
    QString out, err;
    ASSERT_EQ(runCli({QStringLiteral("sql"), QStringLiteral("--db"), db, statement}, &out, &err), 0) << err.toStdString();
}

enum class DiskFull {
    Error,  // the write fails with EFBIG: the program sees an error
    Signal  // the default action of SIGXFSZ: the process is killed at the write
};

// The tool with its files limited to `kilobytes` (a disk that is full beyond
// them). The engine's lock files (1 MB each, mapped in memory) must fit
// under the limit. Returns the exit status, -1 when the process was killed.
int runOnFullDisk(const QStringList& args, qint64 kilobytes, DiskFull mode, QString* err = nullptr)
{
    QProcess p;
    const QString script = mode == DiskFull::Error ? QStringLiteral("ulimit -f %1; trap '' XFSZ; exec \"$@\"")
                                                   : QStringLiteral("ulimit -f %1; exec \"$@\"");
    p.start(QStringLiteral("/bin/bash"),  // whose ulimit -f counts kilobytes
            QStringList{QStringLiteral("-c"), script.arg(kilobytes), QStringLiteral("sh"), QStringLiteral(OSTERVAL_CLI)}
                + args);
    p.waitForStarted();
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        throw std::runtime_error("osterval-cli did not finish");
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs the tool and kills it (SIGKILL) as soon as `marker` shows on its
// standard error (or standard output when `onOutput`). Returns whether it
// was killed before it ended by itself.
bool killWhen(const QStringList& args, const QString& marker, bool onOutput = false, QString* seen = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(OSTERVAL_CLI), args);
    p.waitForStarted();
    p.closeWriteChannel();
    QByteArray text;
    bool killed = false;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        text += onOutput ? p.readAllStandardOutput() : p.readAllStandardError();
        if (QString::fromUtf8(text).contains(marker)) {
            killed = p.state() != QProcess::NotRunning;
            p.kill();
            break;
        }
    }
    p.waitForFinished(30000);
    if (seen)
        *seen = QString::fromUtf8(text);
    return killed;
}

QStringList creationLeftovers(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".*.creation")}, QDir::Files | QDir::Hidden);
}

// Voucher lines of the demo company, each of its own third party and type
// (2000 third parties, 47 types: one annex line per voucher line), dated
// over 2022: two statements, so that they cost two runs.
void addVoucherLines(const QString& db, int lines)
{
    sql(db, QStringLiteral("execute block as declare i integer = 0; begin while (i < 2000) do begin i = i + 1; "
                           "insert into TIERS (CODE, TYPEIDENTIFIANT, PHYSIQUEMORALE, IDENTIFIANT, NOMBENEFICIAIRE) "
                           "values (1000 + :i, '1', '2', lpad(:i, 7, '0') || 'AM000', 'Fournisseur ' || :i); end end"));
    // Each line with its voucher: the database keeps no line without one.
    sql(db, QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin i = i + 1; "
                           "insert into RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, CODE, DATERETENUE) "
                           "values ('%2', '2022', 1000 + :i, 1000 + mod(:i, 2000) + 1, "
                           "cast('2022-01-01' as date) + mod(:i, 365)); "
                           "insert into RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, MONTANTBRUT, TAUX, "
                           "MONTANTRETENUE, CODE, DATERETENUE, TYPEMONTANTS) values ('%2', '2022', 1000 + :i, "
                           "mod(:i, 47) + 1, 100 + :i, 1.5, 1.5 + :i / 100, 1000 + mod(:i, 2000) + 1, "
                           "cast('2022-01-01' as date) + mod(:i, 365), '1'); end end")
                .arg(lines)
                .arg(kCompany));
}

const QString kAnnexLines = QStringLiteral(
    "select (select count(*) from ANNEXEI) + (select count(*) from ANNEXEII) + (select count(*) from ANNEXEIII) + "
    "(select count(*) from ANNEXEIV) + (select count(*) from ANNEXEV) + (select count(*) from ANNEXEVI) "
    "from RDB$DATABASE");

}  // namespace

TEST(FailurePaths, ANewDatabaseThatFailsLeavesNoFileAndARetrySucceeds)
{
    QTemporaryDir dir;
    // The two commands that create a database, each failing three ways: the
    // disk full seen as an error, the process killed by the full disk, the
    // process killed in the middle of its work.
    struct Case {
        const char* command;
        const char* fault;  // "error", "signal", or the progress step the kill waits for
        qint64 diskKb;      // the room on the full disk: less than the complete database
    };
    const Case cases[] = {
        {"init-db", "error", 2400},
        {"init-db", "signal", 2400},
        {"init-db", "Données de référence", 0},
        {"init-payroll-demo", "error", 1100},
        {"init-payroll-demo", "signal", 1100},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("base%1.gdb").arg(++n));
        SCOPED_TRACE(std::string(c.command) + " " + c.fault);
        const QStringList args{QLatin1String(c.command), file};
        QString err;
        if (QByteArray(c.fault) == "error") {
            EXPECT_EQ(runOnFullDisk(args, c.diskKb, DiskFull::Error, &err), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("n'a pas été créée"))) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("Aucun fichier n'a été laissé"))) << err.toStdString();
            // Nothing left, not even the temporary file.
            EXPECT_EQ(creationLeftovers(dir.path()), QStringList());
        } else if (QByteArray(c.fault) == "signal") {
            EXPECT_EQ(runOnFullDisk(args, c.diskKb, DiskFull::Signal, &err), -1) << err.toStdString();
        } else {
            EXPECT_TRUE(killWhen(args, QString::fromUtf8(c.fault)));
        }
        EXPECT_FALSE(QFile::exists(file));
        // The retry is not blocked and removes what the killed run left.
        QString out;
        ASSERT_EQ(runCli(args, &out, &err), 0) << err.toStdString();
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(creationLeftovers(dir.path()), QStringList());
        if (QByteArray(c.command) == "init-db") {
            EXPECT_GT(number(file, QStringLiteral("select count(*) from TYPERETENUE")), 0);
        }
    }
    // An existing file is still refused, and kept.
    QString err;
    EXPECT_EQ(runCli({QStringLiteral("init-db"), dir.filePath(QStringLiteral("base1.gdb"))}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("existe déjà"))) << err.toStdString();
}

TEST(FailurePaths, TheCreationOfAnnexesIsAllOrNothingUnderAFullDiskAndAKill)
{
    TestDatabase db(true);
    addVoucherLines(db.path(), 20000);
    const int before = number(db.path(), kAnnexLines);
    ASSERT_GE(before, 0);
    const QStringList args{QStringLiteral("create-annexes"), QStringLiteral("--db"), db.path(), QStringLiteral("--from"),
                           QStringLiteral("01/01/2022"), QStringLiteral("--to"), QStringLiteral("31/12/2022")};

    // A disk that fills during the run: an error, nothing created.
    const qint64 sizeKb = QFileInfo(db.path()).size() / 1024;
    QString err;
    EXPECT_EQ(runOnFullDisk(args, sizeKb + 16, DiskFull::Error, &err), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Aucune ligne d'annexe n'a été créée."))) << err.toStdString();
    EXPECT_EQ(number(db.path(), kAnnexLines), before);
    EXPECT_EQ(number(db.path(), QStringLiteral("select count(*) from OSTERVAL_CREATIONANNEXES")), 0);

    // Killed halfway through the lines: nothing created either.
    EXPECT_TRUE(killWhen(args, QStringLiteral("%] Création des lignes d'annexes")));
    EXPECT_EQ(number(db.path(), kAnnexLines), before);

    // Since nothing was created, the period runs again without a question.
    QString out;
    ASSERT_EQ(runCli(args, &out, &err), 0) << err.toStdString();
    EXPECT_GT(number(db.path(), kAnnexLines), before);
    EXPECT_EQ(number(db.path(), QStringLiteral("select count(*) from OSTERVAL_CREATIONANNEXES")), 1);
}

TEST(FailurePaths, VerifySaysAnAnnexIsVerifiedOnlyOnceItsLinesAreStored)
{
    TestDatabase db(true);
    // Many unpadded lines in annexes II and III: the kill comes right after
    // the message of annex II, while annex III is being verified.
    for (const char* table : {"ANNEXEII", "ANNEXEIII"})
        sql(db.path(), QStringLiteral("execute block as declare i integer = 0; begin while (i < 20000) do begin "
                                      "i = i + 1; insert into %1 (IDENTIFIANT, EXERCICE, NUMEROORDRE, RAISONSOCIALE) "
                                      "values ('%2', '2022', 1000 + :i, 'Nom ' || :i); end end")
                           .arg(QLatin1String(table), kCompany));
    const QString padded = QStringLiteral("select count(*) from ANNEXEII where NUMEROORDRE > 1000 and "
                                          "char_length(RAISONSOCIALE) = 40");
    ASSERT_EQ(number(db.path(), padded), 0);
    QString seen;
    EXPECT_TRUE(killWhen({QStringLiteral("verify"), QStringLiteral("--db"), db.path()}, QStringLiteral("Annexe II : "),
                         /*onOutput=*/true, &seen));
    EXPECT_TRUE(seen.contains(QStringLiteral("Vérification Terminée"))) << seen.toStdString();
    EXPECT_EQ(number(db.path(), padded), 20000);
}

TEST(FailurePaths, AYearIsFourDigitsFrom1900To2100)
{
    TestDatabase db(true);
    const struct {
        const char* year;
        int status;
    } cases[] = {
        {"2022", 0}, {"1900", 0}, {"2100", 0}, {"+202", 2}, {"-100", 2}, {"0000", 2}, {"1899", 2}, {"2101", 2},
        {"20222", 2}, {" 202", 2}, {"２０２２", 2}, {"٢٠٢٢", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        QString out, err;
        EXPECT_EQ(runCli({QStringLiteral("verify"), QStringLiteral("--annex"), QStringLiteral("7"), QStringLiteral("--db"),
                          db.path(), QStringLiteral("--year"), QString::fromUtf8(c.year)},
                         &out, &err),
                  c.status)
            << err.toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(err.startsWith(QStringLiteral("Exercice invalide : %1 (quatre chiffres, de 1900 à 2100).")
                                           .arg(QString::fromUtf8(c.year))))
                << err.toStdString();
        }
    }
}

TEST(FailurePaths, EngineErrorsAreToldInFrenchNamingWhatTheUserGave)
{
    TestDatabase db(true);
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'x'));
    }
    const QString absent = dir.filePath(QStringLiteral("absente.gdb"));
    const struct {
        QStringList args;
        QString french;
        QString server;
    } cases[] = {
        {{QStringLiteral("sql"), QStringLiteral("--db"), text, QStringLiteral("select 1 from RDB$DATABASE")},
         QStringLiteral("Erreur : La base de données « %1 » ne peut pas être ouverte : ce fichier n'est pas une base de "
                        "données.\n\n").arg(text),
         QStringLiteral("is not a valid database")},
        {{QStringLiteral("verify"), QStringLiteral("--db"), absent},
         QStringLiteral("Erreur : La base de données « %1 » ne peut pas être ouverte : le fichier est absent ou "
                        "inaccessible.\n\n").arg(absent),
         QStringLiteral("I/O error")},
        {{QStringLiteral("import-payroll"), QStringLiteral("--db"), db.path(), QStringLiteral("--payroll"), db.path()},
         QStringLiteral("Erreur : La base de données de la paie « %1 » n'a pas la table PAIEMENSUELLE que l'importation "
                        "lit (PERSONNE, PAIEMENSUELLE et DETAILMENSUEL). Rien n'a été importé.\n\n").arg(db.path()),
         QStringLiteral("Table unknown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QString out, err;
        EXPECT_EQ(runCli(c.args, &out, &err), 1);
        // After any progress lines: the French text, then the server's.
        const qsizetype at = err.indexOf(c.french);
        EXPECT_GE(at, 0) << err.toStdString();
        EXPECT_GT(err.indexOf(c.server, at), at) << err.toStdString();
    }
}
