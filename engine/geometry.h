#pragma once

#include <algorithm>

namespace tabulon {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Positions and sizes in twips; relative to the container unless said otherwise.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    Point centre() const { return {x + w / 2, y + h / 2}; }
    Rect translated(int dx, int dy) const { return {x + dx, y + dy, w, h}; }
    Rect united(const Rect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        const int l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(x + w, o.x + o.w) - l, std::max(y + h, o.y + o.h) - t};
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace tabulon
