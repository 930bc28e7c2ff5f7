// "print annex N": the printout of an annex of the active company and year.
#include "annexes/AnnexPrintouts.h"
#include "app/Cli.h"
#include "report/PrintCli.h"

namespace report {

void registerAnnexPrintouts()
{
    registerPrintSubcommand({QStringLiteral("annex"), QStringLiteral("N"),
                             QStringLiteral("état de l'annexe N (1 à 7)"), [](app::CliRun& run) {
                                 bool ok = false;
                                 const int n = run.takePositional(QStringLiteral("N")).toInt(&ok);
                                 if (!ok || n < 1 || n > 7)
                                     throw app::CliUsageError{QStringLiteral("Le numéro d'annexe va de 1 à 7.")};
                                 return annexes::annexPrintout(n, run.companyData());
                             }});
}

}  // namespace report
