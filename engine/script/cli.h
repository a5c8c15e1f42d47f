#pragma once
// The program's command line, shared by the headless driver and the window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabulon {

struct Options {
    std::optional<std::string> script;      // --script FILE ("-" for standard input)
    std::string form = "samples";           // --form samples|catalogue
    std::optional<std::string> formFile;    // FILE.tform, the one argument that is no option
    std::optional<std::string> table;       // --table NAME: a data-entry form for that table
    std::optional<std::string> writeForm;   // --write-form FILE.tform
    std::optional<std::string> database;    // --database FILE
    std::optional<int> serverTimeout;       // --server-timeout SECONDS
    std::optional<std::uint64_t> seed;      // --seed N
    std::optional<std::string> tones;       // --tones FILE.wav
    std::optional<std::string> screenshot;  // --screenshot FILE.png
    std::optional<int> zoom;                // --zoom PERCENT
    bool window = false;                    // --window: run --script in the window
    bool help = false;
    bool version = false;
};

// Parses argv; on bad input returns nullopt and sets `error` to one line.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usageText();

}  // namespace tabulon
