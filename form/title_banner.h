#pragma once

#include <string>

#include "engine/object.h"

namespace tabulon {

// The title the samples page shows.
inline constexpr const char* kSamplesTitle = "Object Control Samples";

// Adds the two-tone title `text` with its frame's top-left corner at `at` in
// `into`. The group holding the two texts centres itself horizontally in its
// panel when the form opens; its centerText(centerHorz, centerVert) centres
// it along either axis.
Object& addTitleBanner(Object& into, Point at, const std::string& text = kSamplesTitle);

}  // namespace tabulon
