#pragma once

#include "engine/object.h"

namespace tabulon {

// Adds the odometer with its frame's top-left corner at `at` in `into`: the
// counter `odometerControl` with its five wheels `digit0` to `digit4` and the
// key `resetButton`, and the Test button that drives it.
Object& addOdometer(Object& into, Point at);

}  // namespace tabulon
