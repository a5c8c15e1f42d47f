#pragma once
// Writing a form file where the user asked: File > Save Form As and
// --write-form. A form file is written whole or not at all, only over a
// regular file the user may write, keeping that file's permissions, and with
// a database path that leads to the same database from the folder it is
// written to.

#include <string>

#include "form/form_file.h"

namespace tabulon {

// The document as it is to be written at `target`: a database path that was
// relative to the form's own folder is made relative to the target's, so
// that it still names the same file; an absolute one stays as it is.
FormDoc relocatedForm(const FormDoc& doc, const std::string& target);

// Writes the document at `target` (relocated as above). Refuses, writing
// nothing, a target that is not a regular file (a folder, a device, a named
// pipe) or one the user may not write; throws std::runtime_error with one
// line. A target that is a symbolic link gets the file it points at
// replaced, the link kept.
void saveFormFile(const FormDoc& doc, const std::string& target);

}  // namespace tabulon
