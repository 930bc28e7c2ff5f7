// The business rules that the data module attaches to its shared datasets.
#pragma once

class TDatadeclaration;

namespace app {

// Called once by the data module when it is created.
void installBusinessRules(TDatadeclaration& d);

}  // namespace app
