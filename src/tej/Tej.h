// Electronic withholding certificates: the monthly file of the tax
// administration's certificate platform, built from the journals.
//
// For a company, a month and an act (0 initial, 1 rectifying), one
// certificate per voucher paid in the month (its lines are the operations)
// and one per employee and month of salary withholdings. Every certificate
// is built and checked before anything is written; the problems of all of
// them are listed in one message and then nothing is written. The database
// keeps what was filed (TEJ_CERTIFICAT, with a fingerprint of each
// certificate), so that filing a month again writes only what is new, what
// changed since and what was deleted.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TDatadeclaration;

namespace fb {
class Transaction;
}

namespace tej {

// What a problem is about, so that a screen can open it.
struct Subject {
    enum class Kind { Company, ThirdParty, Employee, Voucher, WithholdingType };
    Kind kind = Kind::Company;
    int number = 0;     // third party code, voucher number, withholding type
    QString text;       // employee number, voucher year
};

struct Problem {
    QString where;  // "Bon N°12 de 2022 (Cabinet Ben Salah)"
    QString what;   // "date de naissance manquante (obligatoire pour une CIN)"
    Subject subject;
    QString line() const { return where + QStringLiteral(" : ") + what; }
};

struct Tax {
    QString code;         // RSTVA25, RSTVA100
    qint64 rate100 = 0;   // rate × 100
    qint64 amount = 0;    // millimes
};

struct Operation {
    QString code;  // RS2_000002...
    int invoiceYear = 0;
    qint64 ht = 0, ttc = 0, rs = 0, net = 0;
    std::optional<qint64> vatRate100;  // rate × 100, when the line's VAT rate is known
    std::optional<qint64> vat;
    qint64 rsRate100 = 0;
    std::vector<Tax> taxes;
};

struct Beneficiary {
    int kind = 0;  // 1 fiscal identifier, 2 identity card, 3 passport, 4 residence card, 5 other
    QString identifier;
    QString category;  // PP or PM
    QDate birthDate;
    QString country;
    bool resident = true;
    QString name;
    QString address;
    QString activity;
    QString email;
    QString phone;
};

struct Certificate {
    enum class State { New, Changed, Cancelled, Filed };
    QString reference;  // the payer's own reference, stable across runs
    QChar origin;       // 'B' voucher, 'S' salary month
    QString source;     // "2022/12" (voucher year/number) or the employee's number
    QString label;      // "Bon N°12 de 2022", "Salaire de E001 (Bouazizi Hédi), 03/2022"
    Subject subject;
    Subject owner;      // the third party or employee whose contact card it uses
    QDate paymentDate;
    Beneficiary beneficiary;
    std::vector<Operation> operations;
    QByteArray xml;          // the <Certificat> element as written
    QString fingerprint;     // of xml
    State state = State::New;
    bool recorded = false;   // TEJ_CERTIFICAT holds its reference (filed before, maybe cancelled since)
    QString filedIn;         // file of the last filing, for filed and cancelled ones
    QDateTime filedAt;

    qint64 total(qint64 Operation::*field) const;
    qint64 totalVat() const;
};

QString stateLabel(Certificate::State s);  // "Nouveau", "Modifié", "Annulé", "Déjà déposé"

// What an export of a month would write.
struct Plan {
    QString companyCode;
    QString declarant;   // 7 digits and the key letter
    QString category;    // PP or PM
    int year = 0;
    int month = 0;
    int act = 0;
    std::vector<Certificate> certificates;  // every one of the month, filed ones and cancellations included
    std::vector<Problem> problems;

    int count(Certificate::State s) const;
    bool hasWork() const { return count(Certificate::State::New) + count(Certificate::State::Changed)
                                      + count(Certificate::State::Cancelled) > 0; }
    QString fileName() const;
    // The file's bytes (UTF-8).
    QByteArray content() const;
    // "Aucun fichier de certificats n'a été écrit : ..." with every problem.
    QString problemsMessage() const;
};

// -1: the act follows from the month's history (0 the first time, 1 once a
// file of the month was written).
constexpr int kAutomaticAct = -1;

// Reads the journals and the certificates already filed and builds the plan
// (nothing is written). `act` 0, 1 or kAutomaticAct.
Plan preparePlan(TDatadeclaration& d, const QString& companyCode, int year, int month, int act = kAutomaticAct,
                 const data::Progress& progress = {});

struct ExportResult {
    QString path;  // the file written
    int added = 0, changed = 0, cancelled = 0, unchanged = 0;
    QString summary() const;
};

// Builds the plan and, when it holds no problem and something to file,
// writes the file into `directory` (under a temporary name, renamed once
// complete), records the certificates and gives the vouchers filed their
// declaration date (where they have none), all in one transaction that is
// undone when the file cannot be written. Throws fb::Error with a French
// message: the problems, a month without payments, nothing new to file.
ExportResult exportMonth(TDatadeclaration& d, const QString& companyCode, int year, int month,
                         const QString& directory, int act = kAutomaticAct, const data::Progress& progress = {});

// The certificates filed for a company (a month, or all when month is 0),
// for the printed list: one row per certificate with its state and filing.
struct FiledRow {
    QString reference;
    int year = 0, month = 0;
    QString state;  // "Déposé", "Modifié", "Annulé"
    QString file;
    QString act;
    QDateTime when;
};
std::vector<FiledRow> filedCertificates(TDatadeclaration& d, const QString& companyCode, int year, int month);

// "YYYY-MM" -> year and month; throws fb::Error on another shape.
void parseMonth(const QString& text, int& year, int& month);

// The operation codes of the reference list, in code order: code and label
// (the operation codes first, then the additional taxes).
std::vector<std::pair<QString, QString>> operationCodes(TDatadeclaration& d);

// What the certificates add to a voucher line: its own operation code and the
// VAT rate of its gross amount.
struct LineSetting {
    int type = 0;
    QString label;            // the line's LIBELLERETENUE
    double gross = 0;
    QString typeCode;         // the type's default operation code
    QString code;             // the line's own code, empty: the type's
    std::optional<double> vatRate;
};
std::vector<LineSetting> voucherLines(TDatadeclaration& d, const QString& companyCode, const QString& exercice, int numero);
// Stores the line's code (empty: the type's) and VAT rate (none: unknown)
// and commits; a code not in the list or a rate outside 0 to 100 is refused.
void setLineSetting(TDatadeclaration& d, const QString& companyCode, const QString& exercice, int numero,
                    const LineSetting& line);

// The default operation code of a withholding type (empty when it has none).
QString typeOperationCode(TDatadeclaration& d, int type);
// Gives a withholding type its default operation code (empty: none) and
// commits. A code that is not in the list is refused (fb::Error, French).
void setTypeOperationCode(TDatadeclaration& d, int type, const QString& code);

}  // namespace tej
