#include "annexes/AnnexRules.h"

#include "data/Datadeclaration.h"

namespace annexes {

void installAnnexRules(TDatadeclaration&) {}

int nextAnnexNumber(TDatadeclaration&, int)
{
    throw fb::Error(QStringLiteral("nextAnnexNumber: not built yet"));
}

QString verifyAnnex(TDatadeclaration&, int, const data::Progress&)
{
    throw fb::Error(QStringLiteral("verifyAnnex: not built yet"));
}

}  // namespace annexes
