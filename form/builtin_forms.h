#pragma once
// The form files the program carries (form/files/*.tform, built into the
// program): the samples page and the catalogue.

#include <cstddef>
#include <optional>
#include <string_view>

#include "form/form_file.h"

namespace tabulon {

struct BuiltinFormText {
    std::string_view name;  // "samples"
    std::string_view text;  // the form file, as it is in form/files
};
extern const BuiltinFormText kBuiltinForms[];
extern const std::size_t kBuiltinFormCount;

// The carried form file of that name, or nullopt.
std::optional<std::string_view> builtinFormText(std::string_view name);
// It read as a document; messages name it ":/forms/NAME.tform".
FormDoc builtinForm(std::string_view name);

}  // namespace tabulon
