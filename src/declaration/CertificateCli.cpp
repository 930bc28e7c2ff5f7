// "print salary-certificates --from N --to M" and "print voucher-certificate NUMERO".
#include "app/Cli.h"
#include "declaration/Certificates.h"
#include "report/PrintCli.h"

namespace report {

namespace {

int number(const QString& text, const QString& what)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw app::CliUsageError{QStringLiteral("%1 : nombre entier attendu (%2).").arg(what, text)};
    return n;
}

}  // namespace

void registerCertificatePrintouts()
{
    registerPrintSubcommand({QStringLiteral("salary-certificates"), QStringLiteral("--from N --to M"),
                             QStringLiteral("certificats de retenue des lignes N à M de l'annexe I"), [](app::CliRun& run) {
                                 const QString from = run.takeOption(QStringLiteral("from"));
                                 const QString to = run.takeOption(QStringLiteral("to"));
                                 if (from.isEmpty() || to.isEmpty())
                                     throw app::CliUsageError{QStringLiteral("Les options --from et --to sont obligatoires.")};
                                 const int n1 = number(from, QStringLiteral("--from")), n2 = number(to, QStringLiteral("--to"));
                                 return declaration::salaryCertificates(run.companyData(), n1, n2);
                             }});
    registerPrintSubcommand({QStringLiteral("voucher-certificate"), QStringLiteral("NUMERO"),
                             QStringLiteral("certificat de retenue à la source d'un bon de retenue"), [](app::CliRun& run) {
                                 const int n = number(run.takePositional(QStringLiteral("NUMERO")), QStringLiteral("NUMERO"));
                                 return declaration::voucherCertificate(run.companyData(), n);
                             }});
}

}  // namespace report
