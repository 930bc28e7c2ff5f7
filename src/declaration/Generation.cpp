#include "declaration/Generation.h"

#include "annexes/AnnexCatalog.h"
#include "annexes/AnnexRules.h"
#include "data/Datadeclaration.h"
#include "declaration/DeclarationFiles.h"

using data::Dataset;

namespace declaration {

namespace {

std::vector<RecapRow> readRecapTable(TDatadeclaration& d)
{
    Dataset& t = *d.Itableaurecap;
    t.reopen();
    t.fetchAll();
    const int fOrdre = t.fieldIndex(QStringLiteral("ORDRE"));
    const int f1 = t.fieldIndex(QStringLiteral("ZONE1"));
    const int f2 = t.fieldIndex(QStringLiteral("ZONE2"));
    const int f3 = t.fieldIndex(QStringLiteral("ZONE3"));
    const int f4 = t.fieldIndex(QStringLiteral("ZONE4"));
    std::vector<RecapRow> rows;
    rows.reserve(size_t(t.rowCount()));
    for (int r = 0; r < t.rowCount(); ++r)
        rows.push_back({t.valueAt(r, fOrdre).toInt(), t.valueAt(r, f1).toString(), t.valueAt(r, f2).toString(),
                        t.valueAt(r, f3).toString(), t.valueAt(r, f4).toString()});
    return rows;
}

}  // namespace

QStringList declarationTypes()
{
    return {QStringLiteral("Spontané"), QStringLiteral("Régularisation"), QStringLiteral("Redressement")};
}

RecapResult openGeneration(TDatadeclaration& d, const data::Progress& progress)
{
    return rebuildRecap(d, RuleSet::Generation, progress);
}

void openAnnexDataset(TDatadeclaration& d, int annex)
{
    Dataset& ds = *d.annexe(annex);
    ds.close();
    ds.setSql(annexes::linesSql(annexes::annex(annex), QStringLiteral("code"), true));
    ds.setParams({d.context().CodeSociete, d.context().Exercice});
    ds.open();
}

GenerationResult writeDeclarationFiles(TDatadeclaration& d, const QString& directory, const QString& typeCode,
                                       const data::Progress& progress)
{
    checkTargetDirectory(directory);
    const app::ActiveCompany& company = d.context();

    // The seven annex queries and their flags.
    GenerationResult result;
    for (int annex = 1; annex <= 7; ++annex) {
        if (progress)
            progress(QStringLiteral("Lecture de l'annexe %1").arg(annexNumeral(annex)), annex - 1, 7);
        Dataset& q = openAnnexQuery(d, annex);
        result.present[size_t(annex - 1)] = !q.isEmpty();
    }

    // Every record built and checked before the first byte is written.
    FormatProblems problems;
    std::vector<DeclarationFile> files;
    files.push_back(buildDeclarationFile(company, result.present, readRecapTable(d), problems));
    for (int annex = 1; annex <= 7; ++annex) {
        if (result.present[size_t(annex - 1)])
            files.push_back(buildAnnexFile(company, annex, typeCode, *d.requeteAnnexe(annex), problems, progress));
    }
    problems.throwIfAny();

    result.files = writeFiles(directory, files, progress);
    result.message = QStringLiteral("Fichiers de déclaration Crées");
    return result;
}

GenerationResult generateDeclaration(TDatadeclaration& d, const QString& directory, int declarationType,
                                     const data::Progress& progress)
{
    // What would refuse the run is checked before anything changes.
    checkTargetDirectory(directory);
    if (declarationType < 0 || declarationType > 2)
        throw fb::Error(QStringLiteral("Type de déclaration inconnu : choisissez Spontané, Régularisation ou "
                                       "Redressement."));
    const QString typeCode = QString::number(declarationType);

    d.MessagesVerification = 0;
    {
        // The verified lines are committed together; when a line fails, the
        // lines verified before it stay stored and the server's text is shown.
        data::Connection::Batch batch(d.connection(), data::Connection::Batch::OnFailure::KeepDone);
        for (int annex = 1; annex <= 7; ++annex) {
            if (progress)
                progress(QStringLiteral("Vérification de l'annexe %1").arg(annexNumeral(annex)), annex - 1, 7);
            openAnnexDataset(d, annex);
            annexes::verifyAnnex(d, annex, progress);
        }
    }
    return writeDeclarationFiles(d, directory, typeCode, progress);
}

}  // namespace declaration
