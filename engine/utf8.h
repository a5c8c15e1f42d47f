#pragma once
// Character boundaries in text that should be UTF-8 but may not be. A whole,
// well-formed sequence is one character; every byte that is not part of one
// is a character of its own (the painter shows it as a replacement character),
// so editing never splits a character and never loses a stray byte.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tabulon::utf8 {

// The length a lead byte announces, or 0 for a byte that cannot start a sequence.
inline std::size_t sequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 0;
}

inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the character that starts at `pos` (at least 1 inside s).
inline std::size_t characterAt(std::string_view s, std::size_t pos) {
    const std::size_t n = sequenceLength(static_cast<unsigned char>(s[pos]));
    if (n <= 1 || pos + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if (!continuation(static_cast<unsigned char>(s[pos + k]))) return 1;
    return n;
}

// The boundary after the character at `pos`; s.size() at the end.
inline std::size_t next(std::string_view s, std::size_t pos) {
    return pos >= s.size() ? s.size() : pos + characterAt(s, pos);
}

// The boundary before `pos`; 0 at the start.
inline std::size_t previous(std::string_view s, std::size_t pos) {
    if (pos == 0) return 0;
    pos = std::min(pos, s.size());
    for (std::size_t len = 2; len <= 4 && len <= pos; ++len) {
        const auto c = static_cast<unsigned char>(s[pos - len]);
        if (continuation(c)) continue;
        if (sequenceLength(c) == len && characterAt(s, pos - len) == len) return pos - len;
        break;
    }
    return pos - 1;
}

// `pos` moved back to the boundary at or before it. A byte that is no
// continuation byte always starts a character, so only the character that
// starts at the last such byte before `pos` (at most three back) can cover
// it: the answer is found from there, whatever the length of the text.
inline std::size_t boundaryAtOrBefore(std::string_view s, std::size_t pos) {
    pos = std::min(pos, s.size());
    for (std::size_t back = 0; back <= 3 && back <= pos; ++back) {
        const std::size_t q = pos - back;
        if (q == s.size() || continuation(static_cast<unsigned char>(s[q]))) continue;
        return q + characterAt(s, q) > pos ? q : pos;
    }
    return pos;
}

}  // namespace tabulon::utf8
