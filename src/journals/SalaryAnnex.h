// Creation of annex I from the monthly salary withholdings: one line per
// employee with the year's totals and the identity from the personnel
// register.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>

class TDatadeclaration;

namespace journals {

inline QString msgAnnexIConfirm()
{
    return QStringLiteral("Confirmez vous l'importation des retenues sur salaires mensuels ?");
}
inline QString msgAnnexICreated() { return QStringLiteral("Création Terminée"); }

// Appends to annex I, through its shared dataset, one line per MATRICULE of
// the active company's and year's monthly withholdings (recapsalaire),
// numbered from 1 in MATRICULE order. Refused before anything is created when
// annex I already holds lines of the company and year (their order numbers
// would collide). All lines are stored together or none. Returns the number
// of lines created.
int createAnnexIFromSalaries(TDatadeclaration& d, const data::Progress& progress = {});

}  // namespace journals
