#pragma once

#include "engine/object.h"

namespace tabulon {

// Adds the detector with its frame's top-left corner at `at` in `into`: the
// ACME box with the intensity meter and its label, and the start button.
// Other code drives the meter through intensityMeter.setIntensity.
Object& addDetector(Object& into, Point at);

}  // namespace tabulon
