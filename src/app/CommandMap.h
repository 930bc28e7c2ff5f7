// The command map of the main window: each command of the menus, the ribbon
// and the quick-access bar has an id; a screen plugs in by registering a
// factory for its command id, in one line of its subsystem's registration
// function (called from registerAllScreens(), Screens.cpp):
//
//   app::registerScreen(app::cmd::Tiers, [](app::TFrmmain& m) { return new TFrmtiersgrille(m); });
//
// Each time the command runs, the factory creates a new window of the screen
// (even when one is open already) and the main window shows it: inside its
// child-window area (Placement::Child, maximised) or as a window of its own.
// A factory may also do its work and return nullptr (an action without a
// window). Commands without a factory are shown disabled, their tooltip
// saying that the screen is not available yet.
#pragma once

#include "ui/WindowHost.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace app {

class TFrmmain;

using ScreenFactory = std::function<QWidget*(TFrmmain& main)>;

struct ScreenEntry {
    ScreenFactory factory;
    ui::Placement placement = ui::Placement::Child;
};

// Registers (or replaces) the factory of a command.
void registerScreen(const QString& commandId, ScreenFactory factory, ui::Placement placement = ui::Placement::Child);
// The registered entry, or nullptr.
const ScreenEntry* findScreen(const QString& commandId);
// Registers every screen of the program (idempotent).
void registerAllScreens();

// Registration functions of the subsystems (one line each in Screens.cpp).
void registerCompanyScreens();
void registerReferenceScreens();
void registerDeclarationScreens();
void registerImportScreens();     // exchange/: "Importation de données"
void registerAnnexScreens();

// Command ids.
namespace cmd {
inline const QString Societes = QStringLiteral("societes");                // company list (child)
inline const QString Initialisation = QStringLiteral("initialisation");    // separate window
inline const QString TypesRetenues = QStringLiteral("typesretenues");      // withholding types (child)
inline const QString Tiers = QStringLiteral("tiers");                      // third parties (child)
inline const QString Personnel = QStringLiteral("personnel");              // personnel (child)
// Annexes I to VII (child): annexe(1) ... annexe(7).
inline QString annexe(int n) { return QStringLiteral("annexe%1").arg(n); }
inline const QString Recapitulatif = QStringLiteral("recapitulatif");      // separate window
inline const QString Generation = QStringLiteral("generation");            // separate window
inline const QString RetenuesFournisseurs = QStringLiteral("retenuesfournisseurs");  // child
inline const QString RetenuesSalaires = QStringLiteral("retenuessalaires");          // child
inline const QString Ristournes = QStringLiteral("ristournes");                      // child
inline const QString RetenuesClients = QStringLiteral("retenuesclients");            // child
inline const QString CreationAnnexes = QStringLiteral("creationannexes");            // separate window
inline const QString CreationAnnexeI = QStringLiteral("creationannexe1");            // action
inline const QString ImportationPaie = QStringLiteral("importationpaie");            // separate window
inline const QString ImportationAutres = QStringLiteral("importationautres");        // separate window
inline const QString VerificationFichiers = QStringLiteral("verificationfichiers");  // separate window
inline const QString DeclarationEmployeur = QStringLiteral("declarationemployeur");  // printing panel, separate window
}  // namespace cmd

}  // namespace app
