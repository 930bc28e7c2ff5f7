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
    registerJournalScreens();
    registerDeclarationScreens();
    registerImportScreens();
    registerAnnexScreens();
    registerTejScreens();
}

}  // namespace app
