# Writes OUT, a C++ source that carries every form file (*.tform) of DIR as a
# string, so that the program needs no file of its own at run time.
# Run as: cmake -DDIR=... -DOUT=... -P embed_forms.cmake
file(GLOB files ${DIR}/*.tform)
list(SORT files)
set(body "")
foreach(f IN LISTS files)
  file(READ ${f} text)
  string(FIND "${text}" ")tform\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${f} holds )tform\" and cannot be carried as a raw string")
  endif()
  get_filename_component(name ${f} NAME_WE)
  string(APPEND body "    {\"${name}\", R\"tform(${text})tform\"},\n")
endforeach()
file(WRITE ${OUT}.new
"// Written by form/embed_forms.cmake from form/files/*.tform: edit those files, not this one.
#include \"form/builtin_forms.h\"

namespace tabulon {

const BuiltinFormText kBuiltinForms[] = {
${body}};
const std::size_t kBuiltinFormCount = sizeof kBuiltinForms / sizeof kBuiltinForms[0];

}  // namespace tabulon
")
# Only a changed text rebuilds what depends on it.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
