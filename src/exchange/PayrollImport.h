// Import of annex I from a payroll database: one annex I line per employee
// with the year's declared pay, the tax withheld on it, the contributions and
// the employee's identity. The payroll database is an outside file, read only
// through a connection of its own.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress
#include "data/Dataset.h"
#include "data/fb.h"

#include <QDate>
#include <QString>

#include <memory>

class TDatadeclaration;

namespace exchange {

inline QString msgPayrollImported() { return QStringLiteral("Importation Terminée"); }

// The payroll connection (`ipaie`): a second attachment, with the main
// connection's user and password, on the file that the import names; it stays
// open on that file until another one is named.
class PayrollConnection {
public:
    PayrollConnection();
    ~PayrollConnection();
    // Closes the current attachment and attaches to `path` (blanks around it
    // removed). Errors carry the server's text.
    void connectTo(const QString& path, const fb::ConnectOptions& options);
    bool isOpen() const { return bool(m_att); }
    const QString& path() const { return m_path; }
    fb::Attachment& attachment();
    void close();

private:
    QString m_path;
    std::unique_ptr<fb::Attachment> m_att;
};

// One employee as the payroll database gives it, with the year's sums.
struct PayrollEmployee {
    QString matricule, cin, nomPrenom, adresse, etatCivil, fonction;
    int enfants = 0;  // ENFANT1 to ENFANT4 equal to "O"
    QDate dateAmbauche, dateSortie;  // null when empty
    double baseImposable = 0, impot = 0, impotSupp = 0;
    double contribution = 0, donation = 0;
};

// Reads the employees with at least one month declared to the social
// security fund (COLONNECNSS > 0), ordered by MATRICULE, with the sums of
// those months and, over all their detail rows, the social solidarity
// contribution and the donations.
std::vector<PayrollEmployee> readPayroll(fb::Attachment& payroll);

// The ANNEXEI code of a payroll ETATCIVIL ("C", "M", "D", "V"); empty when
// the code is none of them.
QString etatCivilCode(const QString& payrollCode);

// Appends and stores the annex I line of one employee: the identity, the
// days worked in the year (from the hire date when hired that year, to the
// leaving date when there is one), the year's sums and the net.
void appendAnnexILine(data::Dataset& annex, const PayrollEmployee& e, const QString& code, const QString& year,
                      int numero);

struct PayrollImportResult {
    int deleted = 0;   // annex I lines of the company and year replaced
    int imported = 0;  // lines created
};

// Replaces the annex I lines of company `code` and year `year` with one line
// per employee of the payroll database `payrollFile`, numbered from 1 in
// MATRICULE order. The whole replacement is one transaction: on any failure
// (an employee with an unknown ETATCIVIL, a server error) nothing is changed,
// the previous annex I stays as it was, and the error names the employee.
PayrollImportResult importPayroll(TDatadeclaration& d, PayrollConnection& ipaie, const QString& payrollFile,
                                  const QString& code, const QString& year, const data::Progress& progress = {});

// A payroll database with the tables the import reads (PERSONNE,
// PAIEMENSUELLE, DETAILMENSUEL), empty, or with the demo payroll of the
// demo company's twelve months when `demo` is true. `charset` is the
// database's default character set.
void createPayrollDatabase(const QString& path, const fb::ConnectOptions& options, bool demo,
                           const QString& charset = QStringLiteral("WIN1252"));

}  // namespace exchange
