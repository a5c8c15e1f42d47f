#pragma once
// How a list box lays out its rows and its scroll bar. The engine hit-tests
// the mouse with it and the painter draws with it, so both agree on where
// each row and each part of the bar is.

#include "engine/object.h"

namespace tabulon {

// Width of the vertical scroll bar and height of each of its arrow buttons (16 pixels).
inline constexpr int kScrollBarWidth = 240;

// Everything in twips, relative to the list's own top-left corner.
struct ListLayout {
    Rect rows;          // where the rows are drawn: the inner area less the bar
    int rowHeight = 0;  // one row in the list's font
    bool hasBar = false;  // only when the items overflow the rows
    Rect bar, up, down, track, thumb;
};

ListLayout listLayout(const Object& list);

// The row shown at a point of the list (1-based item index), or 0 when the
// point is on no item.
int listRowAt(const Object& list, Point local);

// The first row shown for the thumb's top at `thumbTop` (a y in the list).
int listTopRowForThumb(const Object& list, int thumbTop);

}  // namespace tabulon
