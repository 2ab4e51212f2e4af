# cmake -DNM=... -DLIB=archive -DDEF=in.def -DOUT=out.def -P defined_exports.cmake
# Writes the export list of ml32i3.dll: the lines of DEF whose name, with its
# argument size, the archive defines. A call declared in the .def that the
# library does not have yet is left out instead of failing the build; the
# module's own link and load still need every call it makes.
execute_process(COMMAND ${NM} -g --defined-only ${LIB}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
file(STRINGS ${DEF} lines)
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+(ML[A-Za-z0-9_]+@[0-9]+)")
    string(FIND "${symbols}" " T _${CMAKE_MATCH_1}\n" at)
    if(at EQUAL -1)
      continue()
    endif()
  endif()
  string(APPEND text "${line}\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
