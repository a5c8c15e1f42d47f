#pragma once

#include <algorithm>

namespace tabulon {

// How far from the form's corner, in twips either way, any part of an object
// may lie, and so the largest size an object may have: about 1.8 km at 100 %
// zoom, far beyond any screen, yet small enough that a position plus a size,
// the sum of two such, and the painter's pixels at 800 % zoom on a screen of
// four device pixels a pixel all stay well inside an int. The engine refuses
// to place an object, or what it holds, beyond it (erValueRange).
inline constexpr int kPlaceLimit = 100'000'000;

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
