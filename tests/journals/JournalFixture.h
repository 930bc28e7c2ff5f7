// Small helpers of the journal tests: a fresh database with an active
// company, statements run in the shared transaction, and reads made through
// a second attachment (they see only what is committed).
#pragma once

#include "support/TestDatabase.h"

#include <QDate>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <ostream>

// Texts in failure messages as text rather than as bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace journaltest {

inline const QString kCode = QStringLiteral("1234567AM000");
inline const QString kOther = QStringLiteral("7654321BM000");
inline const QString kYear = QStringLiteral("2022");

// A data module on a fresh database, the active company being kCode for 2022.
struct Fixture {
    explicit Fixture(bool demo = false);
    testsupport::TestDatabase db;
    std::unique_ptr<TDatadeclaration> d;
};

// Runs a statement in the shared transaction and commits it in place.
void exec(TDatadeclaration& d, const QString& sql, const QVariantList& params = {});
// The first column of the first row (null when there is none).
QVariant scalar(TDatadeclaration& d, const QString& sql, const QVariantList& params = {});
// The first row, by column name.
QVariantMap row(TDatadeclaration& d, const QString& sql, const QVariantList& params = {});
// The same through another attachment: only committed work shows.
QVariant committedScalar(const QString& dbPath, const QString& sql, const QVariantList& params = {});

// The text of the fb::Error that `work` throws; "(aucune erreur)" when it
// throws none.
QString failure(const std::function<void()>& work);

// A third party of TIERS (code, identifier, name, activity and address
// derived from the code).
void addTiers(TDatadeclaration& d, int code);

// A voucher line (RTENUEALASOURCE) written as stored, no rule involved.
struct Line {
    QString company = kCode;
    QString year = kYear;
    int numero = 1;
    int type = 4;
    int tiers = 1;
    double brut = 0;
    double retenue = 0;
    double taux = 0;
    QDateTime date = QDate(2022, 6, 15).startOfDay();
    QVariant typeMontants = QStringLiteral("1");
};
void addLine(TDatadeclaration& d, const Line& l);

}  // namespace journaltest
