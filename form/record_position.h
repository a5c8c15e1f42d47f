#pragma once

#include <string>

namespace tabulon {

// What a form's record position text shows: "Record 2 of 7".
inline std::string recordPositionText(long long position, long long count) {
    return "Record " + std::to_string(position) + " of " + std::to_string(count);
}

}  // namespace tabulon
