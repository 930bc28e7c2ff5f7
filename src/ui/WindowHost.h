// Where screens show the windows they open. The main window installs a host
// that puts child screens into its QMdiArea; without a host (tests, tools)
// every window is shown as a top-level window.
#pragma once

#include <functional>

class QWidget;

namespace ui {

enum class Placement {
    Child,     // inside the main window, maximised
    Separate,  // a window of its own
};

using WindowHost = std::function<void(QWidget* window, Placement placement)>;

// Installs the host (an empty function removes it).
void setWindowHost(WindowHost host);
// Shows `window` (deleted on close) where `placement` says.
void showWindow(QWidget* window, Placement placement);

}  // namespace ui
