/*
 * Gives each rect's index its place in reading order by sorting and splitting recursively: a call
 * looks for gaps between rows, then between columns, and calls itself on each band it cuts.
 */
#include "engine/reading_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

namespace tabulon {

namespace {

// Orders `places` (indices into `rects`) in reading order, in place.
void order(const std::vector<Rect>& rects, std::vector<std::size_t>& places) {
    if (places.size() < 2) return;
    for (const bool rows : {true, false}) {
        auto start = [&](std::size_t i) { return rows ? rects[i].y : rects[i].x; };
        auto end = [&](std::size_t i) {
            const Rect& r = rects[i];
            // Summed in 64 bits, since a start plus a size can pass the range of int.
            return rows ? std::int64_t{r.y} + r.h : std::int64_t{r.x} + r.w;
        };
        std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) { return start(a) < start(b); });
        std::vector<std::size_t> cuts;  // where a band starts a new row or column
        std::int64_t reach = end(places.front());
        for (std::size_t i = 1; i < places.size(); ++i) {
            if (start(places[i]) >= reach) cuts.push_back(i);
            // The farthest end so far, not the last one's: with spans 0-100, 10-20 and 50-60, the
            // third starts before 100, so nothing is cut.
            reach = std::max(reach, end(places[i]));
        }
        if (cuts.empty()) continue;
        // With one cut at least, each band is smaller than `places`, so the recursion ends.
        cuts.push_back(places.size());
        std::vector<std::size_t> ordered;
        ordered.reserve(places.size());
        std::size_t from = 0;
        for (const std::size_t to : cuts) {
            std::vector<std::size_t> band(places.begin() + static_cast<std::ptrdiff_t>(from),
                                          places.begin() + static_cast<std::ptrdiff_t>(to));
            order(rects, band);
            ordered.insert(ordered.end(), band.begin(), band.end());
            from = to;
        }
        places = std::move(ordered);
        return;
    }
    // The column pass left the indices sorted by x.
    std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(rects[a].y, rects[a].x) < std::pair(rects[b].y, rects[b].x);
    });
}

}  // namespace

std::vector<std::size_t> readingOrder(const std::vector<Rect>& rects) {
    std::vector<std::size_t> places(rects.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    order(rects, places);
    return places;
}

}  // namespace tabulon
