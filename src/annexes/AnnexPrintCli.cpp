// "print annex N": the printout of an annex of the active company and year.
#include "annexes/AnnexCatalog.h"
#include "annexes/AnnexPrintouts.h"
#include "app/Cli.h"
#include "report/PrintCli.h"

namespace report {

void registerAnnexPrintouts()
{
    registerPrintSubcommand({QStringLiteral("annex"), QStringLiteral("N"),
                             QStringLiteral("état de l'annexe N (1 à 7)"), [](app::CliRun& run) {
                                 const int n = annexes::parseAnnex(run.takePositional(QStringLiteral("N")));
                                 if (n == 0)
                                     throw app::CliUsageError{QStringLiteral("Le numéro d'annexe va de 1 à 7.")};
                                 return annexes::annexPrintout(n, run.companyData());
                             }});
}

}  // namespace report
