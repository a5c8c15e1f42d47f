#pragma once
// Screenshots of the form drawn offscreen: for --screenshot and the driver's
// screenshot line, with no display needed.

#include <string>

#include "engine/script/driver.h"

namespace tabulon::desktop {

// Creates the application on the offscreen platform unless one exists: the
// painter needs fonts and the platform's button style, not a display.
void ensureApplication();

// Writes the form at `zoomPercent` to a PNG; returns a one-line error, empty on success.
std::string saveScreenshot(const Form& form, const std::string& path, int zoomPercent);

ScreenshotFn screenshotAt(int zoomPercent);

}  // namespace tabulon::desktop
