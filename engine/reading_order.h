#pragma once
// The order in which a person reads the objects side by side in one
// container. Tab follows it, and so does a screen reader's walk of the form,
// so that "next object" goes where Tab goes.

#include <cstddef>
#include <vector>

#include "engine/geometry.h"

namespace tabulon {

// The places of `rects` (in one container's coordinates) in reading order,
// found by an XY cut: where a horizontal band of empty space crosses them
// all, the rows it makes go top to bottom; else where a vertical band does,
// the columns go left to right; each row or column is ordered the same way
// in turn. Rects that overlap every way go top to bottom, then left to
// right; equal places keep their order in `rects` (stored order).
std::vector<std::size_t> readingOrder(const std::vector<Rect>& rects);

}  // namespace tabulon
