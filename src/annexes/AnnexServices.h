// The commands the annex lists run over many lines at once: clearing the
// lines a list holds and copying the lines of the previous year. Each runs
// in one transaction: all its lines or none.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QString>

class TDatadeclaration;

namespace annexes {

// The number of lines annex n's dataset holds (every row fetched).
int heldLines(TDatadeclaration& d, int annex);

// The question asked before clearing the lines annex n's list holds: the
// count of lines, and whether a search narrows the list.
QString clearQuestion(int lines, bool narrowedBySearch);

// Deletes every line annex n's dataset holds, from the last to the first,
// and commits them together; on an error nothing is deleted, the dataset is
// read again and the error goes to the caller. Returns the lines deleted.
int clearHeldLines(TDatadeclaration& d, int annex, const data::Progress& progress = {});

// Copies the lines of annex n of the active company for the year before the
// active year into the active year: each line keeps its order number and
// every column but the year (annex I: CONTRIBUTIONE2020 set to 0), and goes
// through the insert and save rules. Refuses, before copying anything, when
// the active year already holds order numbers the copy would repeat. One
// commit for all the lines; on an error none is kept. Returns the lines
// added. Annex n's dataset must be open on the active company and year.
int importPreviousYear(TDatadeclaration& d, int annex, const data::Progress& progress = {});

// "Importation Terminée" with the number of lines added.
QString importDoneMessage(int added);

}  // namespace annexes
