#pragma once

#include <memory>

#include "engine/form.h"

namespace tabulon {

inline constexpr int kSamplesPageWidth = 9600;
inline constexpr int kSamplesPageHeight = 5925;

// The "Object Control Samples" form, built and not yet opened.
std::unique_ptr<Form> buildSamplesForm(Host& host);

}  // namespace tabulon
