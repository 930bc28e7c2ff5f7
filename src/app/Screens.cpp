// Every screen of the program registers its command here, one line per
// subsystem.
#include "app/CommandMap.h"

namespace app {

void registerAllScreens()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerCompanyScreens();
    registerReferenceScreens();
    registerDeclarationScreens();
    registerImportScreens();
    registerAnnexScreens();
}

}  // namespace app
