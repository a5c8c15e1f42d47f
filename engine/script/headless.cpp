#include "engine/script/headless.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace tabulon {

bool openScript(const std::string& path, std::ifstream& file, std::string& error) {
    // A directory opens as a file on Linux and then reads as empty: a script that did nothing.
    std::error_code ec;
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
                std::istream& in, std::ostream& out, std::ostream& err) {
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
    if (options.database && options.form == "samples") {
        err << "tabulon-samples: --database works with --form catalogue: the samples form binds no table\n";
        return 2;
    }

    RecordingHost host(out);
    host.keepTones(options.tones.has_value());
    std::unique_ptr<Form> form;
    try {
        form = makeForm(host);
    } catch (const std::exception& e) {
        err << "tabulon-samples: " << e.what() << "\n";
        return 2;
    }
    if (options.seed) form->seed(*options.seed);
    form->open();

    Driver driver(*form, host, err);
    if (screenshot) driver.setScreenshot(screenshot);
    int status = script ? driver.run(*script) : 0;
    out.flush();

    if (status == 0 && options.screenshot) {
        if (!screenshot) {
            err << "tabulon-samples: --screenshot is not available yet\n";
            return 2;
        }
        if (std::string e = screenshot(*form, *options.screenshot); !e.empty()) {
            err << "tabulon-samples: " << e << "\n";
            return 2;
        }
    }
    if (options.tones && !writeWav(*options.tones, render(host.tones()))) {
        err << "tabulon-samples: cannot write the tones to " << *options.tones << "\n";
        return 2;
    }
    return status;
}

}  // namespace tabulon
