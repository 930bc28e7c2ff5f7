// The "print" command of osterval-cli: a table of subcommands, each building
// one printout; the command renders it to the PDF file of --pdf.
//
// Adding a printout from another subsystem: write a function that fills a
// PrintSubcommand and calls registerPrintSubcommand(), and call it from
// app::registerPrintCommands (one line in PrintCli.cpp).
#pragma once

#include "report/Report.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace app {
class CliRun;
}

namespace report {

struct PrintSubcommand {
    QString name;     // "annex", "salary-certificates", ...
    QString usage;    // arguments after the name, for the help text
    QString summary;  // one line of help
    // Reads the subcommand's arguments and options from the run (everything
    // but --pdf, already taken) and returns the report, its source set.
    // A usage error is an app::CliUsageError; database errors are fb::Error.
    std::function<std::unique_ptr<Report>(app::CliRun&)> build;
};

void registerPrintSubcommand(PrintSubcommand s);
const std::vector<PrintSubcommand>& printSubcommands();

// Subcommands of this folder's printouts.
void registerAnnexPrintouts();        // annex N
void registerCertificatePrintouts();  // salary-certificates, voucher-certificate
void registerDeclarationPrintouts();  // first-page, declaration, recap-page, recap-table
void registerJournalPrintouts();      // journal, client-certificate

}  // namespace report
