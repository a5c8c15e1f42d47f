#pragma once

#include "engine/object.h"

namespace tabulon {

// Adds the indicator button ("Recalc" with a lamp) with its top-left corner
// at `at` in `into`. Other code reads its flag with getState.
Object& addIndicatorButton(Object& into, Point at);

}  // namespace tabulon
