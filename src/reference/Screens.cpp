// The commands of the reference screens in the main window's command map.
#include "app/CommandMap.h"
#include "app/FrmMain.h"
#include "reference/FrmPersonnel.h"
#include "reference/FrmTiers.h"
#include "reference/FrmTypeRetenue.h"

namespace app {

void registerReferenceScreens()
{
    registerScreen(cmd::Tiers, [](TFrmmain& m) { return new reference::TFrmtiersgrille(m.data()); });
    registerScreen(cmd::Personnel, [](TFrmmain& m) { return new reference::TFrmpersonnel(m.data()); });
    registerScreen(cmd::TypesRetenues, [](TFrmmain& m) { return new reference::TFrmtyperetenue(m.data()); });
}

}  // namespace app
