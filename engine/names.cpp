/*
 * Keeps one table for the whole process that maps each case-folded name to an id, which is also
 * the index of the spelling first interned.
 */
#include "engine/names.h"

#include <unordered_map>
#include <vector>

namespace tabulon {

namespace {
struct Table {
    std::unordered_map<std::string, NameId> ids;
    // The empty spelling in slot 0 belongs to kNoName, so the first real name gets id 1.
    std::vector<std::string> spellings{std::string()};  // indexed by id
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

std::string foldName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

NameId intern(std::string_view name) {
    if (name.empty()) return kNoName;
    auto& t = table();
    // The new id is the number of spellings before the append, so both containers must grow
    // together.
    auto [it, inserted] = t.ids.try_emplace(foldName(name), static_cast<NameId>(t.spellings.size()));
    if (inserted) t.spellings.emplace_back(name);
    return it->second;
}

NameId findName(std::string_view name) {
    if (name.empty()) return kNoName;
    auto& t = table();
    auto it = t.ids.find(foldName(name));
    return it == t.ids.end() ? kNoName : it->second;
}

const std::string& nameText(NameId id) {
    // An id that was never given out reads as the empty name.
    const auto& spellings = table().spellings;
    return id < spellings.size() ? spellings[id] : spellings.front();
}

}  // namespace tabulon
