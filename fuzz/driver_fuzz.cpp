// Any bytes as a script on a fresh samples form, and again on a fresh
// catalogue form over a new database file, so that the record services run
// too (the program opens only real files, never a database in memory); then
// the same bytes as a form file. The driver must run it to its end, or stop at one line with
// `script:LINE: message` and exit status 2.
// Anything else is a finding: a crash, an exception that escapes the driver,
// a sanitizer report, or an input that takes longer than the -timeout.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/script/driver.h"
#include "form/catalogue_form.h"
#include "form/form_build.h"
#include "form/samples_form.h"
#include "methods/lua_methods.h"

namespace {

using namespace tabulon;

[[noreturn]] void finding(const char* what, const std::string& err) {
    std::fprintf(stderr, "driver_fuzz: %s\n--- standard error ---\n%s--- end ---\n", what, err.c_str());
    std::abort();
}

// `script:LINE: message` on one line, LINE within the script.
bool isScriptError(const std::string& err, std::size_t lines) {
    constexpr std::string_view prefix = "script:";
    if (!err.starts_with(prefix) || err.back() != '\n' || err.find('\n') != err.size() - 1) return false;
    std::size_t i = prefix.size(), line = 0;
    while (i < err.size() && err[i] >= '0' && err[i] <= '9' && line <= lines) line = line * 10 + (err[i++] - '0');
    return i > prefix.size() && line >= 1 && line <= lines && err.compare(i, 2, ": ") == 0 && err.size() > i + 3;
}

void runOn(std::unique_ptr<Form> (*build)(Host&), const std::string& text) {
    std::ostream transcript(nullptr);  // discards everything
    std::ostringstream err;
    RecordingHost host(transcript);
    auto form = build(host);
    form->seed(1);
    form->open();
    Driver driver(*form, host, err);
    // A lower tick limit keeps each input quick; the limit's path is the same.
    driver.setTickLimit(20'000);

    std::istringstream script(text);
    const int status = driver.run(script);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (status == 0 && !err.str().empty()) finding("a clean run wrote to standard error", err.str());
    if (status == 2 && !isScriptError(err.str(), lines)) finding("exit 2 without one script:LINE: error", err.str());
    if (status != 0 && status != 2) finding("an exit status other than 0 or 2", err.str());
}

void removeDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// One scratch folder for the run, in memory where the system offers it, with
// a database made afresh for each input, so that no input sees another's
// edits. It goes when the run ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp")) + "/driver_fuzz.XXXXXX";
        if (!::mkdtemp(path.data())) finding("cannot make a scratch folder", path + "\n");
    }
    ~ScratchFolder() {
        removeDatabase(path + "/ctllist.db");
        ::rmdir(path.c_str());
    }
};

std::unique_ptr<Form> freshCatalogue(Host& host) {
    static const ScratchFolder scratch;
    const std::string path = scratch.path + "/ctllist.db";
    removeDatabase(path);
    return buildCatalogueForm(host, path);
}

}  // namespace

// The same bytes as a form file: reading and building either makes a form,
// which then opens and runs its methods' open, timers for a while and each
// custom method, or stops with one FormFileError. A table it binds is
// refused as a database without it would refuse it.
void runAsFormFile(const std::string& text) {
    std::ostream transcript(nullptr);
    RecordingHost host(transcript);
    const TableOpener noTables = [](const std::string& table) -> std::unique_ptr<TableBackend> {
        throw DataError("fuzz.db has no table " + table);
    };
    try {
        const FormDoc doc = parseFormFile(text, "fuzz.tform");
        auto form = buildForm(doc, host, bindsTables(doc) ? noTables : TableOpener());
        form->open();
        std::vector<std::pair<Object*, std::string>> custom;
        std::function<void(Object&)> walk = [&](Object& o) {
            for (const auto& [id, m] : o.methods())
                if (m.language == "Lua" && !eventNamed(m.name)) custom.emplace_back(&o, m.name);
            for (const auto& c : o.children()) walk(*c);
        };
        walk(*form);
        for (const auto& [o, name] : custom) form->guarded([&, o = o, name = name] { form->invoke(*o, name, {}); });
        for (int tick = 1; tick <= 5 && form->nextTimerDue() >= 0; ++tick) {
            host.setNow(form->nextTimerDue());
            form->runDueTimers();
        }
        writeFormFile(doc);
    } catch (const NoAnswer&) {
        // A method asked a question nobody is there to answer: the run ends, as the driver ends a script there.
    } catch (const FormFileError& e) {
        const std::string line = e.what();
        if (!line.starts_with("fuzz.tform:") || line.find('\n') != std::string::npos)
            finding("a form file error that is not one FILE:LINE:COL: line", line + "\n");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A form file's method that runs away is stopped sooner, to keep each input quick; the path is the same.
    static const bool quickStops = [] {
        LuaMethods::Limits limits;
        limits.instructions = 1'000'000;
        limits.memory = 16u << 20;
        LuaMethods::setDefaultLimits(limits);
        return true;
    }();
    (void)quickStops;
    const std::string text(reinterpret_cast<const char*>(data), size);
    runOn(buildSamplesForm, text);
    runOn(freshCatalogue, text);
    runAsFormFile(text);
    return 0;
}
