# Checks that each layer includes only the headers of what it builds on:
#   cmake -DROOT=<source dir> -P scripts/check_layers.cmake
# Fails with one line for each include that reaches past its layer.
#
#   layer   | may include of the project's own headers
#   --------+------------------------------------------
#   engine/ | engine/ (the engine declares what it calls of the data layer)
#   data/   | data/, engine/
#
# Its tests are the layer's too: the engine's tests build without a database,
# the data layer's without a form.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "check_layers.cmake needs -DROOT=<source dir>")
endif()

# Every folder of the project's own that a quoted include may name.
set(project_folders bench data desktop engine examples form fuzz methods samples)

set(layers engine data)
set(allowed_engine engine)
set(allowed_data data engine)

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT}
       ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "check_layers.cmake: no sources under ${ROOT}/${layer}")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" folder "${header}")
      if(header MATCHES "/" AND folder IN_LIST project_folders AND NOT folder IN_LIST allowed_${layer})
        list(JOIN allowed_${layer} "/, " allowed)
        string(APPEND faults "${source}: includes ${header}, but ${layer}/ builds on ${allowed}/ only\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
