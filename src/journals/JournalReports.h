// Reports of the withholding journals: for a period (and a third party or a
// withholding type for some), the daily withholdings on suppliers, the
// withholdings made by clients and the commercial rebates, on two layouts
// (withholdings, rebates); and the certificate of a client withholding.
//
// One line for a screen, after the period dialog (and the choice):
//   report::preview(*journals::journalReport(data, *journals::findJournalReport("periodic"),
//                                           journals::requestFor(data, period, tiers, type)), this);
//   report::preview(*journals::clientCertificate(data, numero), this);
#pragma once

#include "report/Report.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class TDatadeclaration;

namespace journals {

// The journal a report reads.
enum class Journal { Vouchers, Clients, Rebates };

// The reports of the print menus.
enum class JournalReportKind {
    Periodic,       // "Etat périodique des Retenue"
    ByTiers,        // "Etat des Retenues par Tier"
    Declared,       // "Etat des Retenue Déclarées"
    Pending,        // "Etat des Retenues en Instance"
    ByType,         // "Etat Par Type de Retenue"
    Rebates,        // "Etat périodique des Ristournes"
    RebatesByTiers  // "Etat des Ristournes par Tier"
};

struct JournalReportInfo {
    Journal journal;
    JournalReportKind kind;
    QString slug;       // name on the command line
    QString menuEntry;  // the print menu's entry
    QString title;      // the report's title
    bool landscape = false;
    bool needsTiers() const { return kind == JournalReportKind::ByTiers || kind == JournalReportKind::RebatesByTiers; }
    bool needsType() const { return kind == JournalReportKind::ByType; }
};

// The twelve reports: five on the daily withholdings, five on the client
// withholdings, two on the rebates.
const std::vector<JournalReportInfo>& journalReports();
// A report by its slug; nullptr when there is none.
const JournalReportInfo* findJournalReport(const QString& slug);

// ---- the period dialog "Selection Période"

// Both dates of the dialog are today's date each time it is shown.
struct PeriodDialog {
    QDate du, au;
    explicit PeriodDialog(const QDate& today = QDate::currentDate()) : du(today), au(today) {}
};

// The period the report runs for: the dates as the dialog holds them and as
// they are printed after "Du:" and "Au:".
struct JournalPeriod {
    QDate du, au;
    QString duText() const { return du.toString(QStringLiteral("dd/MM/yyyy")); }
    QString auText() const { return au.toString(QStringLiteral("dd/MM/yyyy")); }
};

// Only "OK" goes on: any other way of closing the dialog prints nothing.
std::optional<JournalPeriod> periodFromDialog(const PeriodDialog& dialog, bool accepted);

// ---- the choices of a third party and of a withholding type

// Reopens the shared third parties (every TIERS by CODE) for their selection dialog.
void prepareTiersChoice(TDatadeclaration& d);
// The CODE of the TIERS row on which the dialog was left (0 when the list is empty).
int chosenTiers(TDatadeclaration& d);
// Reopens the shared withholding types ("select * from typeretenue Order by numerotype ").
void prepareTypeChoice(TDatadeclaration& d);
// The NUMEROTYPE of the type on which the dialog was left (0 when the list is empty).
int chosenType(TDatadeclaration& d);

// ---- queries and reports

struct JournalReportRequest {
    QString codeSociete, exercice;  // the calling list's company and year
    JournalPeriod period;
    int tiers = 0;  // reports by third party
    int type = 0;   // report by withholding type
};

// The request for the company and year of d.context().
JournalReportRequest requestFor(TDatadeclaration& d, const JournalPeriod& period, int tiers = 0, int type = 0);

struct JournalQuery {
    QString sql;
    QVariantMap params;  // by the names the statement uses (":code", ":du", ...)
};
JournalQuery journalQuery(const JournalReportInfo& info, const JournalReportRequest& request);

std::unique_ptr<report::Report> journalReport(TDatadeclaration& d, const JournalReportInfo& info,
                                              const JournalReportRequest& request);

// The certificate of client withholding `numero` (RETENUECLIENT), the
// company block from the SOCIETE row whose ACTIVEON is "O" (the last one
// when several are). Throws when there is no such withholding.
std::unique_ptr<report::Report> clientCertificate(TDatadeclaration& d, int numero);

}  // namespace journals
