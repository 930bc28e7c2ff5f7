// The checker of declaration files: a set written by the generation is
// clean; the same set damaged by hand has each fault found at its place;
// an interrupted installation and a full disk are reported as such.
#include "DeclarationFixture.h"

#include "data/Datadeclaration.h"
#include "declaration/DeclarationFiles.h"
#include "declaration/FileChecker.h"
#include "declaration/FileInstall.h"
#include "declaration/Generation.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace decltest;
using declaration::FileFinding;
using testsupport::runCli;

namespace {

const QString kDemoCode = QStringLiteral("1047853HM000");
constexpr int kWidth = 401;  // an annex record and its CR LF

// Byte offset of a position (from 1) of a record (from 1) of an annex file.
qsizetype at(int record, int position, int width = kWidth)
{
    return qsizetype(record - 1) * width + position - 1;
}

void copyDir(const QString& from, const QString& to)
{
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
}

QString describe(const declaration::FileCheckReport& r)
{
    QString s = r.summary();
    for (const FileFinding& f : r.findings)
        s += u'\n' + f.text();
    return s;
}

// The demo company's declaration generated once, with annex V cut down to
// one line (whose totals rounding cannot explain any difference).
class FileChecker : public DeclarationTest {
protected:
    FileChecker() : DeclarationTest(true) {}
    void SetUp() override
    {
        DeclarationTest::SetUp();
        data::Dataset& soc = *d->Isociete;
        soc.open();
        ASSERT_TRUE(soc.locate([](const data::Dataset& s) { return s.text(QStringLiteral("IDENTIFIANT")) == u"1047853"; }));
        d->context().fillFrom(soc);
        sql(QStringLiteral("delete from ANNEXEV where NUMEROORDRE > 1"));
        declaration::openGeneration(*d);
        declaration::generateDeclaration(*d, clean.path(), 0);
    }
    QTemporaryDir clean;
};

}  // namespace

TEST_F(FileChecker, ASetWrittenByTheGenerationIsClean)
{
    const declaration::FileCheckReport r = declaration::checkDeclarationFiles(clean.path());
    EXPECT_TRUE(r.clean()) << describe(r).toStdString();
    EXPECT_TRUE(r.findings.empty()) << describe(r).toStdString();
    EXPECT_EQ(r.files.size(), 8);
    EXPECT_EQ(r.records, 49 + 7 * 2 + 7 + 5 + 4 + 3 + 1 + 3 + 3);  // header and totals per annex, and the lines

    QString out, err;
    EXPECT_EQ(runCli({QStringLiteral("check-files"), clean.path()}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("aucune anomalie"))) << out.toStdString();
}

// Each case damages one file of the clean set as a hand edit would, and
// expects the finding at its place.
TEST_F(FileChecker, EachDamageIsFoundAtItsPlace)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<void(QByteArray&)> damage;  // empty: the file is removed
        const char* foundIn;
        int record;
        int position;
        FileFinding::Severity severity;
        const char* says;
    };
    using S = FileFinding::Severity;
    const std::vector<Case> cases = {
        {"a record one character short", "ANXEMP_2_22_1", [](QByteArray& b) { b.remove(at(3, 100), 1); },
         "ANXEMP_2_22_1", 3, 399, S::Fault, "de 398 caractères au lieu de 399"},
        {"a CR missing", "ANXEMP_1_22_1", [](QByteArray& b) { b.remove(at(4, 400), 1); }, "ANXEMP_1_22_1", 4, 400,
         S::Fault, "sans retour chariot"},
        {"a total off by one millime (one line)", "ANXEMP_5_22_1",
         [](QByteArray& b) {
             // The totals record is the third; its last amount is NETSERVIS (329-343).
             char& last = b[at(3, 343)];
             last = last == '9' ? '8' : char(last + 1);
         },
         "ANXEMP_5_22_1", 3, 329, S::Fault, "plus que l'arrondi n'explique"},
        {"a total off by one millime (three lines)", "ANXEMP_6_22_1",
         [](QByteArray& b) {
             char& last = b[at(5, 359)];
             last = last == '9' ? '8' : char(last + 1);
         },
         "ANXEMP_6_22_1", 5, 345, S::Note, "que l'arrondi explique"},
        {"the declaration's total off by a dinar", "DECEMP_22",
         [](QByteArray& b) {
             char& c = b[at(49, 35, 40)];
             c = c == '9' ? '8' : char(c + 1);
         },
         "DECEMP_22", 49, 24, S::Fault, "somme des lignes 1 à 47"},
        {"a line count wrong", "ANXEMP_3_22_1", [](QByteArray& b) { b[at(1, 28)] = '7'; }, "ANXEMP_3_22_1", 1, 23,
         S::Fault, "annonce 7 ligne(s), le fichier en contient 4"},
        {"a flag set for an annex whose file is missing", "ANXEMP_4_22_1", {}, "DECEMP_22", 1, 23, S::Fault,
         "ANXEMP_4_22_1 manque"},
        {"an identifier with the key letter O", "ANXEMP_2_22_1", [](QByteArray& b) { b[at(2, 33)] = 'O'; },
         "ANXEMP_2_22_1", 2, 33, S::Fault, "clé « O »"},
        {"a date 31/02", "ANXEMP_1_22_1", [](QByteArray& b) { b.replace(at(3, 242), 4, "3102"); }, "ANXEMP_1_22_1", 3,
         242, S::Fault, "DATEDEBUT « 31022022 »"},
        {"an identity card of 7 digits", "ANXEMP_1_22_1", [](QByteArray& b) { b[at(2, 33)] = ' '; }, "ANXEMP_1_22_1",
         2, 26, S::Fault, "carte d'identité"},
        {"order numbers out of sequence", "ANXEMP_3_22_1", [](QByteArray& b) { b[at(3, 24)] = '1'; },
         "ANXEMP_3_22_1", 3, 19, S::Fault, "numéro d'ordre 1 après 1"},
        {"a line of another company", "ANXEMP_7_22_1", [](QByteArray& b) { b[at(2, 5)] = '9'; }, "ANXEMP_7_22_1", 2, 3,
         S::Fault, "différent de celui de l'en-tête"},
        {"a recapitulative line that annex III does not give", "DECEMP_22",
         [](QByteArray& b) {
             // Line 25 (record 26): interest on loans, withheld amount, 10 dinars
             // less than the annex gives (annex VII lines could only add to it).
             char& c = b[at(26, 34, 40)];
             ASSERT_GT(c, '0');
             c = char(c - 1);
         },
         "DECEMP_22", 26, 24, S::Fault, "les lignes de l'annexe III donnent"},
        {"a declaration type other than 0, 1 and 2", "ANXEMP_6_22_1", [](QByteArray& b) { b[at(1, 22)] = '5'; },
         "ANXEMP_6_22_1", 1, 22, S::Fault, "type de déclaration « 5 »"},
        {"the totals record missing", "ANXEMP_7_22_1", [](QByteArray& b) { b.chop(kWidth); }, "ANXEMP_7_22_1", 4, 0,
         S::Fault, "(T7) manque"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        copyDir(clean.path(), dir.path());
        const QString path = QDir(dir.path()).filePath(QLatin1String(c.file));
        if (c.damage) {
            QByteArray bytes = readFile(path);
            c.damage(bytes);
            writeFile(path, bytes);
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }
        const declaration::FileCheckReport r = declaration::checkDeclarationFiles(dir.path());
        const auto found = std::find_if(r.findings.begin(), r.findings.end(), [&c](const FileFinding& f) {
            return f.file == QLatin1String(c.foundIn) && f.record == c.record && f.position == c.position
                   && f.severity == c.severity && f.message.contains(QString::fromUtf8(c.says));
        });
        EXPECT_NE(found, r.findings.end()) << describe(r).toStdString();
        EXPECT_EQ(r.clean(), c.severity == S::Note) << describe(r).toStdString();
    }
}

TEST_F(FileChecker, AnOldAnnexFileBesideTheSetIsANoteAndTheCommandSaysWhatIsWrong)
{
    // Annex IV emptied since: its file stays from the first generation.
    QTemporaryDir dir;
    copyDir(clean.path(), dir.path());
    sql(QStringLiteral("delete from ANNEXEIV"));
    declaration::generateDeclaration(*d, dir.path(), 0);
    declaration::FileCheckReport r = declaration::checkDeclarationFiles(dir.path());
    EXPECT_TRUE(r.clean()) << describe(r).toStdString();
    ASSERT_EQ(r.findings.size(), 1u) << describe(r).toStdString();
    EXPECT_EQ(r.findings[0].file, QStringLiteral("ANXEMP_4_22_1"));
    EXPECT_TRUE(r.findings[0].message.contains(QStringLiteral("génération antérieure")));

    // The command: status 1 and the findings on standard output.
    QFile::remove(QDir(dir.path()).filePath(QStringLiteral("ANXEMP_1_22_1")));
    QString out, err;
    EXPECT_EQ(runCli({QStringLiteral("check-files"), dir.path()}, &out, &err), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Anomalie : DECEMP_22, enregistrement 1, position 20 : l'annexe I est "
                                            "déclarée déposée")))
        << out.toStdString();
    EXPECT_EQ(runCli({QStringLiteral("check-files"), dir.filePath(QStringLiteral("absent"))}, &out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("n'existe pas"))) << err.toStdString();
}

// ---- installing a set: interrupted, then completed; a full disk

namespace {

std::vector<declaration::DeclarationFile> setOf(const QString& dir)
{
    std::vector<declaration::DeclarationFile> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name | QDir::Reversed))  // DECEMP_ first
        files.push_back({name, readFile(QDir(dir).filePath(name)), 0});
    return files;
}

// Runs `work` in a child process; returns its exit status (-1 when killed).
int inChild(const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(FileChecker, AKillWhileTheFilesTakeTheirNamesLeavesTheSetMarkedIncomplete)
{
    // The target holds an older set of the same names (another declaration type).
    QTemporaryDir dir;
    copyDir(clean.path(), dir.path());
    std::vector<declaration::DeclarationFile> newer = setOf(clean.path());
    for (declaration::DeclarationFile& f : newer)
        if (f.name.startsWith(u"ANXEMP"))
            f.content[21] = '1';

    // The child is killed (it ends at once, as SIGKILL would leave it) after two files took their names.
    const int status = inChild([&] {
        declaration::setInstallStepHook([](int renamed) {
            if (renamed == 2)
                ::raise(SIGKILL);
        });
        declaration::installFiles(dir.path(), newer, kDemoCode, QStringLiteral("2022"));
    });
    EXPECT_EQ(status, -1);
    ASSERT_TRUE(QFile::exists(QDir(dir.path()).filePath(declaration::installIntentName())));
    EXPECT_EQ(readFile(QDir(dir.path()).filePath(newer[1].name)), newer[1].content);
    EXPECT_NE(readFile(QDir(dir.path()).filePath(newer[2].name)), newer[2].content);
    // Nothing else was left behind: no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 9);

    const declaration::FileCheckReport r = declaration::checkDeclarationFiles(dir.path());
    EXPECT_FALSE(r.clean());
    ASSERT_FALSE(r.findings.empty());
    const FileFinding& f = r.findings.front();
    EXPECT_EQ(f.file, declaration::installIntentName());
    EXPECT_TRUE(f.message.contains(QStringLiteral("l'ensemble est incomplet"))) << f.message.toStdString();
    EXPECT_TRUE(f.message.contains(QStringLiteral("Déjà remplacés : DECEMP_22, ANXEMP_7_22_1."))) << f.message.toStdString();
    EXPECT_TRUE(f.message.contains(QStringLiteral("Fichiers à régénérer : DECEMP_22, ANXEMP_7_22_1, ANXEMP_6_22_1")))
        << f.message.toStdString();
    // The mixed set also shows as such: annex files of two declaration types.
    EXPECT_TRUE(std::any_of(r.findings.begin(), r.findings.end(),
                            [](const FileFinding& x) { return x.message.contains(QStringLiteral("même type")); }));

    // A failure (rather than a kill) at the same point says so and keeps the mark too.
    declaration::setInstallStepHook([](int renamed) {
        if (renamed == 3)
            throw fb::Error(QStringLiteral("panne simulée"));
    });
    EXPECT_THROW(declaration::installFiles(dir.path(), newer, kDemoCode, QStringLiteral("2022")), fb::Error);
    declaration::setInstallStepHook({});
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(declaration::installIntentName())));

    // The next generation says what it found, then completes the set.
    const declaration::GenerationResult g = declaration::generateDeclaration(*d, dir.path(), 0);
    ASSERT_EQ(g.notes.size(), 1);
    EXPECT_TRUE(g.notes[0].contains(QStringLiteral("a été interrompue"))) << g.notes[0].toStdString();
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(declaration::installIntentName())));
    EXPECT_TRUE(declaration::checkDeclarationFiles(dir.path()).findings.empty());
}

TEST_F(FileChecker, AFullDiskGivesTheSystemsReasonAndReplacesNothing)
{
    QTemporaryDir dir;
    copyDir(clean.path(), dir.path());
    std::vector<declaration::DeclarationFile> files = setOf(clean.path());
    files.push_back({QStringLiteral("ANXEMP_9_22_1"), QByteArray(300000, 'x'), 0});
    // The child may write files of at most 100,000 bytes; it tells its message through a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    inChild([&] {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QByteArray message = "aucune erreur";
        try {
            declaration::installFiles(dir.path(), files, kDemoCode, QStringLiteral("2022"));
        } catch (const fb::Error& e) {
            message = e.message().toUtf8();
        }
        [[maybe_unused]] const auto n = ::write(fds[1], message.constData(), size_t(message.size()));
        ::close(fds[1]);
    });
    ::close(fds[1]);
    QByteArray said;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(fds[0]);
    const QString message = QString::fromUtf8(said);
    EXPECT_TRUE(message.contains(QStringLiteral("ANXEMP_9_22_1"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("fichier trop grand"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("aucun fichier de déclaration n'a été remplacé"))) << message.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 8);
    EXPECT_TRUE(declaration::checkDeclarationFiles(dir.path()).findings.empty());

    EXPECT_EQ(declaration::systemReason(ENOSPC),
              QStringLiteral("plus d'espace disque (%1)").arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
}

// A directory that `generate` refuses leaves the recapitulative table as it was.
TEST(GenerateCommand, ARefusedDirectoryChangesNothing)
{
    testsupport::TestDatabase db(true);
    {
        auto d = db.open();
        fb::executeImmediate(d->connection().transaction(), QStringLiteral("delete from TABLEAURECAPITULATIF"));
        fb::executeImmediate(d->connection().transaction(),
                             QStringLiteral("insert into TABLEAURECAPITULATIF (ORDRE, ZONE1) values (99, 'XYZ')"));
        d->connection().commitRetaining();
    }
    QTemporaryDir out;
    QString o, e;
    EXPECT_EQ(runCli({QStringLiteral("generate"), QStringLiteral("--db"), db.path(), QStringLiteral("--out"),
                      out.filePath(QStringLiteral("absent"))},
                     &o, &e),
              1);
    EXPECT_TRUE(e.contains(QStringLiteral("n'existe pas"))) << e.toStdString();
    auto d = db.open();
    EXPECT_EQ(testsupport::count(*d, QStringLiteral("select count(*) from TABLEAURECAPITULATIF")), 1);
    EXPECT_EQ(testsupport::count(*d, QStringLiteral("select ORDRE from TABLEAURECAPITULATIF where ZONE1 = 'XYZ'")), 99);
}
