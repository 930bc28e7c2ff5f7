// The commands of the seven annex lists in the main window's command map.
#include "annexes/FrmAnnexes.h"
#include "app/CommandMap.h"
#include "app/FrmMain.h"

namespace app {

void registerAnnexScreens()
{
    for (int n = 1; n <= 7; ++n)
        registerScreen(cmd::annexe(n), [n](TFrmmain& m) { return annexes::makeAnnexBrowser(m.data(), n); });
}

}  // namespace app
