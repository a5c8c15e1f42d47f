#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// What a form's record position text shows: "Record 2 of 7".
inline std::string recordPositionText(std::string_view position, std::string_view count) {
    return "Record " + std::string(position) + " of " + std::string(count);
}
inline std::string recordPositionText(long long position, std::string_view count) {
    return recordPositionText(std::to_string(position), count);
}
inline std::string recordPositionText(long long position, long long count) {
    return recordPositionText(position, std::to_string(count));
}

// n or N while it is still being counted, as shown and as a screen reader
// reads it; and where it cannot be counted.
constexpr std::string_view kCountingShown = "\u2026", kCountingRead = "counting", kNotCounted = "?";

}  // namespace tabulon
