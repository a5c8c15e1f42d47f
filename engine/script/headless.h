#pragma once
// The program without a window: open the form on a recording host, run the
// script, print the transcript.

#include <fstream>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/script/cli.h"
#include "engine/script/driver.h"

namespace tabulon {

using FormFactory = std::function<std::unique_ptr<Form>(Host& host)>;

// Opens a script file to read; false with a one-line message (no program
// name) when it cannot, a directory included.
bool openScript(const std::string& path, std::ifstream& file, std::string& error);

// Lines a layer above the engine adds to the driver's (design mode's), made
// for the driver once the form is open.
using CommandsFactory = std::function<std::unique_ptr<ScriptCommands>(Driver& driver)>;

// Returns the exit status. `screenshot` may be empty where no painter exists;
// so may `commands`, where the driver has only its own lines.
int runHeadless(const Options& options, const FormFactory& makeForm, const ScreenshotFn& screenshot,
                std::istream& in, std::ostream& out, std::ostream& err, const CommandsFactory& commands = {});

}  // namespace tabulon
