// The progress ticker lives with the progress function in the data layer;
// the journals keep their name for it.
#pragma once

#include "data/Progress.h"

namespace journals {

using data::ProgressTicker;

}  // namespace journals
