#pragma once
// Interned names. Object, method, variable and property names match without
// regard to case, so each is folded once and compared as a small integer.

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon {

using NameId = std::uint32_t;
inline constexpr NameId kNoName = 0;

// The id of a name, case folded; the same id for "Digit0" and "digit0".
NameId intern(std::string_view name);
// The id if the name was ever interned, else kNoName (a lookup that must not grow the table).
NameId findName(std::string_view name);

std::string foldName(std::string_view name);
// The name as it was first interned ("odometerControl"), for messages; "" for kNoName.
const std::string& nameText(NameId id);

}  // namespace tabulon
