// tabulon-samples: the Object Control Samples form, in a window or headless.

#include <iostream>

#include "engine/script/cli.h"
#include "engine/script/headless.h"
#include "form/forms.h"

#ifndef TABULON_VERSION
#define TABULON_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
    using namespace tabulon;
    std::string error;
    auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "tabulon-samples: " << error << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << usageText();
        return 0;
    }
    if (options->version) {
        std::cout << "tabulon-samples " << TABULON_VERSION << "\n";
        return 0;
    }
    if (options->screenshot && !options->script) {
        std::cerr << "tabulon-samples: --screenshot is not available yet\n";
        return 2;
    }
    if (!options->script) {
        std::cerr << "tabulon-samples: the window is not available yet; run a script with --script FILE\n";
        return 2;
    }
    const FormSource source{options->form, options->database};
    return runHeadless(
        *options, [&](Host& host) { return buildForm(source, host); }, {}, std::cin, std::cout, std::cerr);
}
