// Creation of annex lines from the daily withholdings: one line per third
// party and withholding type over a period, holding the period's gross and
// withheld totals in the annex and columns that the type designates.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class TDatadeclaration;

namespace journals {

inline QString msgAnnexesCreated() { return QStringLiteral("Importation effectuée"); }

// Where the lines of one withholding type go.
struct AnnexTarget {
    enum class Servis {
        None,        // TYPEMONTANTSERVIS not set
        FromLine,    // the group's TYPEMONTANTS ("6" when empty)
        Commissions  // always "2"
    };
    int annex = 0;             // 1 to 6
    QString gross;             // receives the gross total; empty: no column
    QStringList withheld;      // each receives the withheld total
    QString net;               // receives gross - withheld; empty: no column
    Servis servis = Servis::None;
    bool rate = false;         // TAUXMONTANT := the group's last TAUX
    QList<QPair<QString, QString>> fixed;  // further columns set to a fixed text
    QStringList zeroed;        // amount columns set to 0 (those named above excepted)
};

// The target of a withholding type; none for a type outside 1 to 47.
std::optional<AnnexTarget> annexTarget(int type);

struct AnnexCreationResult {
    int linesRead = 0;              // withholding lines of the period
    int groups = 0;                 // third party and type pairs
    std::array<int, 7> created{};   // annex lines created, per annex (I at index 0)
    int dropped = 0;                // groups whose type has no annex
    int createdTotal() const;
};

// Reads the withholding lines of the active company and year dated from
// `from` to `to` (whole days, both included) whose third party exists, groups
// them by third party and type, and appends one line per group to the shared
// annex dataset of the type (so the annex line rules number and complete it).
// Existing annex lines are neither read nor deleted. The lines are committed
// together at the end; on an error the run stops, the lines created before it
// stay, and the error names the third party and type it stopped on.
AnnexCreationResult createAnnexesFromDailyWithholdings(TDatadeclaration& d, const QDate& from, const QDate& to,
                                                       const data::Progress& progress = {});

// A date typed as DD/MM/YYYY; a conversion error otherwise.
QDate parseDate(const QString& text);

}  // namespace journals
