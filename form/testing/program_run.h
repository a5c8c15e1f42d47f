#pragma once
// The whole program run as a user runs it, headless, with its files in a
// temporary directory: its exit status and what it wrote. For tests.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "form/testing/catalogue_fixture.h"

namespace tabulon::testing {

// The whole file, byte for byte; "" when there is none.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef TABULON_PROGRAM

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The program with `args` in `dir` (paths in them may be relative to it),
// running the script if there is one; `prefix` goes before the command (an
// environment, another folder, a namespace of its own that runs "$@").
inline ProgramRun runProgram(const TempDir& dir, const std::string& args, const std::string& script = "",
                             const std::string& prefix = "") {
    if (!script.empty()) std::ofstream(dir.file("script"), std::ios::binary) << script;
    const std::string cmd = "cd " + dir.path.string() + " && " + prefix + std::string(TABULON_PROGRAM) + " " + args +
                            (script.empty() ? "" : " --script " + dir.file("script")) + " > " + dir.file("out") +
                            " 2> " + dir.file("err");
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir.file("out"));
    r.err = slurp(dir.file("err"));
    return r;
}

#endif

}  // namespace tabulon::testing
