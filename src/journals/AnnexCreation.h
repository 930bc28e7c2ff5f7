// Creation of annex lines from the daily withholdings: one line per third
// party and withholding type over a period, holding the period's gross and
// withheld totals in the annex and columns that the type designates.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress
#include "data/fb.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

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

// What earlier creations already turned into annex lines, for the active
// company and year and a period. Every creation records its period, the
// withholding lines it read and the annex lines it made in the table
// OSTERVAL_CREATIONANNEXES (added by a one-time upgrade step), in the same
// transaction as the lines themselves.
struct PriorCreation {
    struct Run {
        QDate from, to;
        int linesRead = 0;
        int annexLines = 0;
        QDateTime when;
    };
    QDate from, to;           // the period asked
    std::vector<Run> runs;    // earlier runs whose period meets the one asked, oldest first
    int withholdingLines = 0; // lines of the period asked dated within one of those periods
    bool any() const { return withholdingLines > 0; }
    // "Les retenues de la période ... ont déjà été transformées en lignes
    // d'annexes ..." with the earlier runs; empty when nothing was.
    QString message() const;
};
PriorCreation priorCreation(TDatadeclaration& d, const QDate& from, const QDate& to);

// Whether a creation over withholding lines already turned into annex lines
// goes on (and puts them into the annexes a second time).
enum class Repeat { Refuse, CreateAgain };

// The error of a creation refused because the period was already created:
// the caller may ask the user and run again with Repeat::CreateAgain.
class AlreadyCreated : public fb::Error {
public:
    explicit AlreadyCreated(PriorCreation prior);
    const PriorCreation& prior() const { return m_prior; }

private:
    PriorCreation m_prior;
};

inline QString msgNothingCreated() { return QStringLiteral("Aucune ligne d'annexe n'a été créée."); }

// Reads the withholding lines of the active company and year dated from
// `from` to `to` (whole days, both included) whose third party exists, groups
// them by third party and type, and appends one line per group to the shared
// annex dataset of the type (so the annex line rules number and complete it).
// Existing annex lines are neither read nor deleted.
// All or nothing: the lines and the record of the run are committed together
// at the end; on any error none is kept, and the error names the third party
// and type it stopped on and says that nothing was created.
// With Repeat::Refuse, a period whose lines were already turned into annex
// lines (priorCreation) throws AlreadyCreated before anything is created.
AnnexCreationResult createAnnexesFromDailyWithholdings(TDatadeclaration& d, const QDate& from, const QDate& to,
                                                       const data::Progress& progress = {},
                                                       Repeat repeat = Repeat::Refuse);

// A date typed as DD/MM/YYYY; a conversion error otherwise.
QDate parseDate(const QString& text);

}  // namespace journals
