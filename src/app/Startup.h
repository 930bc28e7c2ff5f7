// Start-up settings of the desktop application.
#pragma once

#include <functional>

namespace app {

// French numbers and dates for the whole program, Qt's own French texts
// (standard buttons "Oui", "Non", "Annuler") and the icon theme. Returns
// whether Qt's French translations were found (package qt6-translations-l10n).
bool installFrenchLocale();

// The program's name, title, version, icon and desktop entry. No display
// name is set: the window system would append it to every window's title,
// and the main window's title already holds the program's name
// ("Osterval 2022 - [Tiers]").
void setApplicationIdentity();

// Blocks SIGTERM and SIGINT in the calling thread and every thread it starts
// later: to be called first thing in main, before any thread (Qt's, the
// database engine's) exists. The engine would otherwise take these signals
// for itself, and a signal landing in one of its threads leaves it unable to
// close the database.
void blockTerminationSignals();

// Runs `onSignal` in the event loop when the process receives SIGTERM or
// SIGINT (a logout, a shutdown, Ctrl+C in a terminal): a thread of its own
// waits for the blocked signals and writes a byte to a socket pair that the
// event loop reads. Returns false when the socket pair could not be made.
bool onTerminationSignal(std::function<void()> onSignal);

// Ends the process at once (without the exit handlers of the libraries)
// when it exits other than by returning from main: Qt calls exit() when its
// display goes away, and the database engine's exit handlers would then spin.
// `finished()` is to be called as main returns.
void exitAtOnceOnLostDisplay();
void finished();

}  // namespace app
