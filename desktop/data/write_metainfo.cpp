// Writes the AppStream metainfo from its template: the line `@SAMPLES@`
// becomes one list item a sample, by the name the catalogue gives it, so the
// description lists what the table of samples holds and nothing else.

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "form/sample_table.h"

namespace {

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: write_metainfo TEMPLATE.xml.in OUT.xml\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "write_metainfo: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::string text;
    bool listed = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("@SAMPLES@") == std::string::npos) {
            text += line + "\n";
            continue;
        }
        const std::string indent = line.substr(0, line.find('@'));
        for (const tabulon::Sample& s : tabulon::samples()) {
            if (!s.entry.name || !*s.entry.name) {
                std::cerr << "write_metainfo: the sample " << s.kind << " has no name in the catalogue\n";
                return 2;
            }
            text += indent + "<li>" + xmlEscaped(s.entry.name) + "</li>\n";
        }
        listed = true;
    }
    if (!listed) {
        std::cerr << "write_metainfo: " << argv[1] << " has no @SAMPLES@ line\n";
        return 2;
    }
    std::ofstream out(argv[2]);
    out << text;
    if (!out.flush()) {
        std::cerr << "write_metainfo: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
