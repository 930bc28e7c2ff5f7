// The command of the certificate screen in the main window's command map.
#include "app/CommandMap.h"
#include "app/FrmMain.h"
#include "tej/FrmTej.h"
#include "ui/RecordBrowser.h"

namespace app {

namespace {

// Opens the list that holds what a problem is about and moves to its row.
bool openSubject(TFrmmain& m, const tej::Subject& s)
{
    if (s.kind == tej::Subject::Kind::Voucher) {
        auto* list = qobject_cast<ui::RecordBrowser*>(m.runCommand(cmd::RetenuesFournisseurs));
        if (!list || !list->dataset())
            return false;
        list->dataset()->locate([&s](const data::Dataset& ds) {
            return ds.value(QStringLiteral("NUMERO")).toInt() == s.number
                   && ds.text(QStringLiteral("EXERCICE")).trimmed() == s.text;
        });
        return true;
    }
    if (s.kind == tej::Subject::Kind::WithholdingType) {
        QWidget* w = m.runCommand(cmd::TypesRetenues);
        auto* list = w ? w->findChild<ui::RecordBrowser*>(QStringLiteral("types")) : nullptr;
        if (!list)
            return false;
        if (list->dataset()->locate(
                [&s](const data::Dataset& ds) { return ds.value(QStringLiteral("NUMEROTYPE")).toInt() == s.number; }))
            list->runCommand(QStringLiteral("Modifier"));
        return true;
    }
    return false;
}

}  // namespace

void registerTejScreens()
{
    registerScreen(cmd::CertificatsTej, [](TFrmmain& m) {
        return new tej::TFrmtej(m.data(), [&m](const tej::Subject& s) { return openSubject(m, s); });
    });
}

}  // namespace app
