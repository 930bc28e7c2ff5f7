// Start-up settings of the desktop application.
#pragma once

namespace app {

// French numbers and dates for the whole program, Qt's own French texts
// (standard buttons "Oui", "Non", "Annuler") and the icon theme. Returns
// whether Qt's French translations were found (package qt6-translations-l10n).
bool installFrenchLocale();

}  // namespace app
