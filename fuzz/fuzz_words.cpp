// Writes the fuzzer's dictionary: the words of the script language and of
// form files (the file named first), the names of the keys and the events
// from their tables, then each sample's kind and catalogue name from the
// table of samples, so that a new key, event or sample is fuzzed by name
// with no list to keep in step by hand.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "engine/event.h"
#include "form/sample_table.h"

namespace {

// One dictionary entry: the word in double quotes, with quotes, backslashes
// and bytes outside printable ASCII written as \xNN.
void entry(std::string_view word) {
    std::cout << '"';
    for (unsigned char c : word) {
        if (c == '"' || c == '\\' || c < 0x20 || c > 0x7e) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            std::cout << hex;
        } else {
            std::cout << c;
        }
    }
    std::cout << "\"\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_words WORDS.dict > ALL.dict\n";
        return 2;
    }
    std::ifstream words(argv[1]);
    if (!words) {
        std::cerr << "fuzz_words: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::cout << words.rdbuf();
    std::cout << "# The keys and the events, from their tables.\n";
    for (const tabulon::Key k : tabulon::allKeys()) entry(tabulon::keyName(k));
    for (const tabulon::Event e : tabulon::allEvents()) entry(tabulon::eventName(e));
    std::cout << "# The samples, from the table of samples.\n";
    for (const tabulon::Sample& s : tabulon::samples()) {
        entry(s.kind);
        entry(s.entry.name);
    }
    return 0;
}
