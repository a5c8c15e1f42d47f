#pragma once
// Writing a form back over the file it was read from, keeping what the user
// wrote: comments, blank lines, indentation, line ends, and the spelling and
// order of keys of every object that did not change, byte for byte.
//
//   item in the document                  | written as
//   --------------------------------------+----------------------------------
//   read from the file, unchanged         | its text as the file has it
//   read from the file, changed since     | its own text with only the changed
//                                         | keys' values replaced, added or
//                                         | taken out; its comments stay
//   new (inserted, pasted)                | one line in the file's style
//                                         | (indentation, line ends, inline
//                                         | or [[objects]] tables), after the
//                                         | siblings before it
//   in the file, gone from the document   | taken out with the comment lines
//                                         | right above it; the blank lines
//                                         | and comments further up stay
//
// What it writes always reads back as the document: where the text kept
// would not (it is checked), the writer's one layout is written instead.

#include <string>

#include "form/form_file.h"

namespace tabulon {

// The document as form file text, kept as written where the document came
// from a file's text (`doc.source`); otherwise writeFormFile's layout.
std::string rewriteFormFile(const FormDoc& doc);

}  // namespace tabulon
