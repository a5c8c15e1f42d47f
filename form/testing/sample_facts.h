#pragma once
// Facts about the samples that tests compare with, taken from where they are
// defined: the catalogue's rows come from the table of samples.

#include <string>
#include <string_view>
#include <vector>

#include "form/record_position.h"
#include "form/sample_table.h"

namespace tabulon::testing {

// How many rows the catalogue starts with.
inline long long catalogueRows() { return static_cast<long long>(samples().size()); }

// The Name of the catalogue's row `i`, counted from 0.
inline std::string catalogueName(std::size_t i) { return samples()[i].entry.name; }

// The catalogue's names as they start, in key order.
inline std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const Sample& s : samples()) names.push_back(s.entry.name);
    return names;
}

// The samples' kinds as a form file's paste names them, in table order, with
// `separator` between them.
inline std::string sampleKinds(std::string_view separator) {
    std::string kinds;
    for (const Sample& s : samples()) kinds += (kinds.empty() ? "" : std::string(separator)) + std::string(s.kind);
    return kinds;
}

inline std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ",") + n;
    return s;
}

// The transcript line of `show recordPosition.text` at that place.
inline std::string positionLine(long long position, long long count) {
    return "0 recordPosition.text = \"" + recordPositionText(position, count) + "\"\n";
}

}  // namespace tabulon::testing
