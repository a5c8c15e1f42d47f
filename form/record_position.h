#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// What a form's record position text shows: "Record 2 of 7".
inline std::string recordPositionText(long long position, std::string_view count) {
    return "Record " + std::to_string(position) + " of " + std::string(count);
}
inline std::string recordPositionText(long long position, long long count) {
    return recordPositionText(position, std::to_string(count));
}

// N while the table is still being counted, as shown and as a screen reader
// reads it; and where the table cannot be counted.
constexpr std::string_view kCountingShown = "\u2026", kCountingRead = "counting", kNotCounted = "?";

}  // namespace tabulon
