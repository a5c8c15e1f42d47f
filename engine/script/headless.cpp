#include "engine/script/headless.h"

#include <fstream>
#include <iostream>

namespace tabulon {

int runHeadless(const Options& options, const FormFactory& makeForm, const ScreenshotFn& screenshot,
                std::istream& in, std::ostream& out, std::ostream& err) {
    std::ifstream file;
    std::istream* script = nullptr;
    if (options.script) {
        if (*options.script == "-") {
            script = &in;
        } else {
            file.open(*options.script);
            if (!file) {
                err << "tabulon-samples: cannot read the script " << *options.script << "\n";
                return 2;
            }
            script = &file;
        }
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
