#include "engine/list_view.h"

#include <algorithm>

namespace tabulon {

ListLayout listLayout(const Object& list) {
    ListLayout l;
    const Rect in = list.innerRect();
    l.rows = in;
    l.rowHeight = lineHeight(list.look().font);
    const int count = list.itemCount(), shown = list.visibleRows();
    // A bar needs room for its two arrows; a list too small for them scrolls by keys and wheel only.
    if (count <= shown || in.w < 2 * kScrollBarWidth || in.h < 2 * kScrollBarWidth) return l;
    l.hasBar = true;
    l.rows.w = in.w - kScrollBarWidth;
    l.bar = {in.x + in.w - kScrollBarWidth, in.y, kScrollBarWidth, in.h};
    l.up = {l.bar.x, l.bar.y, kScrollBarWidth, kScrollBarWidth};
    l.down = {l.bar.x, l.bar.y + l.bar.h - kScrollBarWidth, kScrollBarWidth, kScrollBarWidth};
    l.track = {l.bar.x, l.up.y + l.up.h, kScrollBarWidth, l.bar.h - 2 * kScrollBarWidth};
    // The thumb stands for the rows shown, never shorter than a square so it can be grabbed.
    const int thumbH = std::clamp(static_cast<int>(static_cast<long long>(l.track.h) * shown / count),
                                  std::min(kScrollBarWidth / 2, l.track.h), l.track.h);
    const int lastTop = count - shown + 1;
    const int travel = l.track.h - thumbH;
    const int y = l.track.y + static_cast<int>(static_cast<long long>(travel) * (list.topRow() - 1) / (lastTop - 1));
    l.thumb = {l.track.x, y, kScrollBarWidth, thumbH};
    return l;
}

int listRowAt(const Object& list, Point local) {
    const ListLayout l = listLayout(list);
    if (!l.rows.contains(local)) return 0;
    const int row = (local.y - l.rows.y) / l.rowHeight + list.topRow();
    return row <= list.itemCount() ? row : 0;
}

int listTopRowForThumb(const Object& list, int thumbTop) {
    const ListLayout l = listLayout(list);
    if (!l.hasBar) return list.topRow();
    const int travel = l.track.h - l.thumb.h;
    const int lastTop = list.itemCount() - list.visibleRows() + 1;
    if (travel <= 0) return list.topRow();
    const long long offset = std::clamp(thumbTop - l.track.y, 0, travel);
    // Rounded to the nearest row, so the thumb lands where it was let go.
    return 1 + static_cast<int>((offset * (lastTop - 1) + travel / 2) / travel);
}

}  // namespace tabulon
