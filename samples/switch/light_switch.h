#pragma once

#include "engine/object.h"

namespace tabulon {

// Adds the light switch with its panel's top-left corner at `at` in `into`.
// Its on and off handlers paint `into` white and black.
Object& addLightSwitch(Object& into, Point at);

}  // namespace tabulon
