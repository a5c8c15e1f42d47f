#pragma once
// The program without a window: open the form on a recording host, run the
// script, print the transcript.

#include <functional>
#include <iosfwd>
#include <memory>

#include "engine/script/cli.h"
#include "engine/script/driver.h"

namespace tabulon {

using FormFactory = std::function<std::unique_ptr<Form>(Host& host)>;

// Returns the exit status. `screenshot` may be empty where no painter exists.
int runHeadless(const Options& options, const FormFactory& makeForm, const ScreenshotFn& screenshot,
                std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tabulon
