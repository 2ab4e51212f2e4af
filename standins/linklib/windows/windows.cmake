# The link library for 32-bit Windows, from the same codec and API sources
# over the Windows transport: ml32i3.dll exporting the MathLink calls
# __stdcall by plain name, the test kernel as MathKernel.exe, and a probe
# that drives the DLL as a host does.
set(QELMLINK_WIN_DIR ${CMAKE_CURRENT_BINARY_DIR})
set(QELMLINK_ML32I3_DEF ${PROJECT_SOURCE_DIR}/platform/imports/ml32i3.def)

add_library(qelmlink_ml32i3 SHARED ${QELMLINK_ML32I3_DEF})
target_link_libraries(qelmlink_ml32i3 PRIVATE qelmlink_api qelmlink_transport qelmlink_codec)
# The .def names carry their sizes, so a call missing here or declared with
# another size fails this link; the DLL exports them without the sizes.
target_link_options(qelmlink_ml32i3 PRIVATE -Wl,--kill-at -Wl,--no-undefined)
set_target_properties(qelmlink_ml32i3 PROPERTIES
  PREFIX "" OUTPUT_NAME ml32i3 RUNTIME_OUTPUT_DIRECTORY ${QELMLINK_WIN_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_executable(qelm_testkernel testkernel/testkernel.cpp)
target_link_libraries(qelm_testkernel PRIVATE qelmlink_static)
set_target_properties(qelm_testkernel PROPERTIES OUTPUT_NAME MathKernel RUNTIME_OUTPUT_DIRECTORY ${QELMLINK_WIN_DIR})

add_executable(qelmlink_probe windows/link_probe.cpp)
target_include_directories(qelmlink_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(qelmlink_probe PRIVATE qelm::ml32i3)
set_target_properties(qelmlink_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QELMLINK_WIN_DIR})
add_dependencies(qelmlink_probe qelmlink_ml32i3)

# Fails each platform call of a session in turn; it needs the library's test
# hooks, which the DLL does not export.
add_executable(qelmlink_faults windows/fault_loop.cpp)
target_link_libraries(qelmlink_faults PRIVATE qelmlink_static)
set_target_properties(qelmlink_faults PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QELMLINK_WIN_DIR})
