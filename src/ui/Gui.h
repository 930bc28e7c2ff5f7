// Generic widgets shared by every screen (record browser, entry form,
// selection dialog, message boxes) live in this library.
#pragma once

#include <QString>

namespace ui {

// Title of the Yes/No questions asked to the user.
QString confirmationTitle();

}  // namespace ui
