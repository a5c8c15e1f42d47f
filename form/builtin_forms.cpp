/*
 * Looks up carried forms by exact name and parses the text into a FormDoc.
 */
#include "form/builtin_forms.h"

#include <cassert>
#include <string>

namespace tabulon {

std::optional<std::string_view> builtinFormText(std::string_view name) {
    for (std::size_t i = 0; i < kBuiltinFormCount; ++i)
        if (kBuiltinForms[i].name == name) return kBuiltinForms[i].text;
    return std::nullopt;
}

FormDoc builtinForm(std::string_view name) {
    const std::optional<std::string_view> text = builtinFormText(name);
    // An unknown name is the caller's error here; builtinFormText answers it with nullopt.
    assert(text && "no such carried form");
    return parseFormFile(*text, ":/forms/" + std::string(name) + ".tform");
}

}  // namespace tabulon
