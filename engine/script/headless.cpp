/*
 * Runs a form without a window: it picks the script's source, builds and opens the form on a
 * recording host, feeds the script to a driver and returns the exit status. Bad options, an
 * unreadable script or an unwritable tones file end the run with status 2 before the form is
 * built. Messages go to the error stream, while the host is given the output stream. The closing
 * screenshot and the end of the tones file come after the last script line.
 */
#include "engine/script/headless.h"

#include "engine/located_error.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/tones.h"
#include "engine/value.h"

namespace tabulon {

namespace {

// A time on the clock as hours, minutes and seconds: 13:31:35.
std::string clockTime(std::int64_t ms) {
    // Fractions of a second are dropped and hours do not wrap at 24: 48695999 ms gives 48695 s,
    // shown as 13:31:35, and 90000000 ms gives 25:00:00.
    const std::int64_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

}  // namespace

bool openScript(const std::string& path, std::ifstream& file, std::string& error) {
    // A directory opens as a file on Linux and then reads as empty: a script that did nothing.
    std::error_code ec;
    // With an error code this check does not throw; a path that cannot be examined counts as no
    // directory and is left to the open below to report.
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read the script " + path + ": it is a directory";
        return false;
    }
    file.open(path);
    if (!file) {
        error = "cannot read the script " + path;
        return false;
    }
    return true;
}

int runHeadless(const Options& options, const FormFactory& makeForm, const ScreenshotFn& screenshot,
                std::istream& in, std::ostream& out, std::ostream& err, const CommandsFactory& commands) {
    std::ifstream file;
    std::istream* script = nullptr;
    if (options.script) {
        if (*options.script == "-") {
            script = &in;
        } else {
            if (std::string e; !openScript(*options.script, file, e)) {
                err << "tabulon-samples: " << e << "\n";
                return 2;
            }
            script = &file;
        }
    }

    // Headless, no other form is opened from this one, so a database it does not use is a mistake.
    if (options.database && options.form == "samples" && !options.formFile && !options.table) {
        err << "tabulon-samples: --database works with --form catalogue: the samples form binds no table\n";
        return 2;
    }

    RecordingHost host(out);
    // The tones go to their file as they are played; a file that cannot be
    // written is known before anything runs.
    std::unique_ptr<WavStream> wav;
    if (options.tones) {
        wav = std::make_unique<WavStream>(*options.tones);
        if (!wav->open()) {
            err << "tabulon-samples: cannot write the tones to " << *options.tones << "\n";
            return 2;
        }
        // The flag lives in the closure, hence mutable, so passing the limit is reported once
        // however many tones follow.
        host.setToneSink([&wav, &err, warned = false](std::int64_t at, int hz, int ms) mutable {
            wav->add(at, hz, ms);
            if (!wav->limitReached() || warned) return;
            warned = true;
            err << "tabulon-samples: the tones go on past the 4 GiB a WAV file holds; " << wav->path() << " ends at "
                << clockTime(wav->limitTime()) << " on the clock\n";
        });
    }
    std::unique_ptr<Form> form;
    try {
        form = makeForm(host);
    } catch (const LocatedError& e) {
        err << escapeControls(e.what()) << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "tabulon-samples: " << escapeControls(e.what()) << "\n";
        return 2;
    }
    // Seeding comes before opening, so anything that opening runs already has the seed.
    if (options.seed) form->seed(*options.seed);
    form->open();

    Driver driver(*form, host, err);
    if (screenshot) driver.setScreenshot(screenshot);
    // The driver keeps only a raw pointer to these commands, so they must stay owned here until
    // the script has run.
    const std::unique_ptr<ScriptCommands> extra = commands ? commands(driver) : nullptr;
    driver.setCommands(extra.get());
    int status = script ? driver.run(*script) : 0;
    out.flush();

    if (status == 0 && options.screenshot) {
        if (!screenshot) {
            err << "tabulon-samples: --screenshot is not available yet\n";
            return 2;
        }
        // The driver is asked for its form because setForm may have replaced the one built above.
        if (std::string e = screenshot(driver.form(), *options.screenshot); !e.empty()) {
            err << "tabulon-samples: " << e << "\n";
            return 2;
        }
    }
    // This is reached after a stopped script too, so the tones played up to the bad line are still
    // finished into the file.
    if (wav && !wav->finish()) {
        err << "tabulon-samples: cannot write the tones to " << *options.tones << "\n";
        return 2;
    }
    return status;
}

}  // namespace tabulon
