# cmake -DDEF=NAME.def -DOUT=FILE -P def_names.cmake
# Writes to FILE the plain names (without their @N) that NAME.def exports,
# one C string literal and a comma a line, so that the module's check of a
# DLL's functions reads the one list its import library is made from. A line
# under EXPORTS that is no plain export stops the build rather than leaving
# a name unchecked.
file(READ "${DEF}" text)
# A .def comment runs from ';' to the line end; ';' is also CMake's list
# separator, so it is made into a mark of its own first.
string(REPLACE ";" "#" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(in_exports FALSE)
set(body "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(line STREQUAL "EXPORTS")
    set(in_exports TRUE)
  elseif(in_exports)
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)?$")
      message(FATAL_ERROR "${DEF}: not a plain export: '${line}'")
    endif()
    string(APPEND body "\"${CMAKE_MATCH_1}\",\n")
  endif()
endforeach()
if(body STREQUAL "")
  message(FATAL_ERROR "${DEF} exports nothing")
endif()
file(WRITE "${OUT}" "// Made from ${DEF} by def_names.cmake.\n${body}")
