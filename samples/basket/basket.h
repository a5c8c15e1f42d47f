#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.h"

namespace tabulon {

// Adds the fruit basket with its panel's top-left corner at `at` in `into`:
// the list control `fruitBasket`, its four buttons and the `fruit` entry field.
Object& addFruitBasket(Object& into, Point at);

namespace basket {

// The copy of the items that the sorts work on, indexed from 1 as the
// methods index the list.
class ItemsArray {
public:
    void setSize(std::int32_t n) { m_items.resize(static_cast<std::size_t>(n)); }
    std::int32_t size() const { return static_cast<std::int32_t>(m_items.size()); }
    std::string& operator[](std::int32_t i) {
        assert(i >= 1 && i <= size() && "ItemsArray index out of range");
        return m_items[static_cast<std::size_t>(i - 1)];
    }
    void exchange(std::int32_t i, std::int32_t j) {
        if (i != j) std::swap((*this)[i], (*this)[j]);
    }
    std::vector<std::string>& items() { return m_items; }

private:
    std::vector<std::string> m_items;
};

// Both sort ar in place, ascending in the engine's string ordering. Both
// give the one ascending order of the items: the ordering tells apart any
// two texts that differ, so no sort can put them otherwise.
void insertionSort(ItemsArray& ar);
// Sorts ar[l..r], each range around the median of its first, middle and last
// items, with the items equal to that pivot set aside in the same pass, so
// that sorted, reversed and all-equal lists take about n log n steps, not n².
// It recurses only into the shorter side of each partition, so it goes at
// most about log2(r - l + 1) calls deep; `deepest`, when given, receives the
// depth reached (1 for the outermost call).
void quickSort(ItemsArray& ar, std::int32_t l, std::int32_t r, int* deepest = nullptr);

}  // namespace basket
}  // namespace tabulon
