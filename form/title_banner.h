#pragma once

#include "engine/object.h"

namespace tabulon {

// Adds the two-tone title "Object Control Samples" with its frame's top-left
// corner at `at` in `into`. The group holding the two texts centres itself
// horizontally in its panel when the form opens; its centerText(centerHorz,
// centerVert) centres it along either axis.
Object& addTitleBanner(Object& into, Point at);

}  // namespace tabulon
