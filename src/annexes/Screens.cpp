// The commands of the seven annex lists in the main window's command map.
#include "annexes/FrmAnnexes.h"
#include "app/CommandMap.h"
#include "app/FrmMain.h"
#include "declaration/FrmGeneration.h"
#include "ui/RecordBrowser.h"

#include <QApplication>

namespace app {

namespace {

// The program's main window, nullptr when none is open.
TFrmmain* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TFrmmain*>(w))
            return m;
    return nullptr;
}

// Opens the list of annex n on the main window, moves to the line with
// order number `ordre` and opens its entry screen; false when the list or
// the line cannot be found.
bool openAnnexLineOnMain(int annex, qint64 ordre)
{
    TFrmmain* m = mainWindow();
    if (!m || annex < 1 || annex > 7)
        return false;
    auto* list = qobject_cast<ui::RecordBrowser*>(m->runCommand(cmd::annexe(annex)));
    if (!list || !list->dataset())
        return false;
    if (!list->dataset()->locate(
            [ordre](const data::Dataset& ds) { return ds.value(QStringLiteral("NUMEROORDRE")).toLongLong() == ordre; })) {
        list->close();
        return false;
    }
    list->runCommand(QStringLiteral("Modifier"));
    return true;
}

}  // namespace

void registerAnnexScreens()
{
    for (int n = 1; n <= 7; ++n)
        registerScreen(cmd::annexe(n), [n](TFrmmain& m) { return annexes::makeAnnexBrowser(m.data(), n); });
    // The refusals of the declaration's generation open their annex line.
    declaration::setAnnexLineOpener(openAnnexLineOnMain);
}

}  // namespace app
