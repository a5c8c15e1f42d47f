#pragma once

#include <memory>

#include "engine/form.h"

namespace tabulon {

// The "Object Control Samples" form, built from the form file the program
// carries (form/files/samples.tform) and not yet opened.
std::unique_ptr<Form> buildSamplesForm(Host& host);

}  // namespace tabulon
