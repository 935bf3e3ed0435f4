# End-to-end tests of the capture engine: a host that drives the emulated
# scanner and meets the monitor loop pass by pass (an object built from the
# plug-in's code) or, for a few, in real time (the plug-in loaded by path).
add_library(zocap_engine_fixture STATIC engine/Timeline.cpp engine/EngineFixture.cpp)
target_include_directories(zocap_engine_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/engine)
target_link_libraries(zocap_engine_fixture PUBLIC zocap_core zocap_test_support)

function(zocap_add_engine_test name)
  add_executable(${name}_test ${ARGN})
  target_link_libraries(${name}_test PRIVATE zocap_engine_fixture)
  zocap_add_test(${name} ${name}_test EACH_CONVENTION)
  set_tests_properties(${ZOCAP_ADDED_TESTS} PROPERTIES TIMEOUT 600)
  set(ZOCAP_ADDED_TESTS ${ZOCAP_ADDED_TESTS} PARENT_SCOPE)
endfunction()

zocap_add_engine_test(engine
  engine/IdentificationTest.cpp
  engine/CaptureTest.cpp
  engine/DeviceLossTest.cpp
  engine/LifecycleTest.cpp
  engine/ImageSizeTest.cpp
  engine/StopCaptureTest.cpp
  engine/ScannerAccessTest.cpp)

# The settings that setParameters raises outlive finalize: these scenarios
# keep programs of their own.
zocap_add_engine_test(engine_defaults engine/DefaultSettingsTest.cpp)
zocap_add_engine_test(engine_parameters engine/ParameterStringTest.cpp engine/OverrideLedTest.cpp)

# The loop's named state, read from an object built from the plug-in's code.
add_executable(loop_state_tests engine/LoopStateTest.cpp)
target_link_libraries(loop_state_tests PRIVATE zocap_engine_fixture)
zocap_add_test(engine_loop_state loop_state_tests)

# The plug-in's host edge of the trace log, in a folder named in another
# language, with no tracing library installed; and with the variable unset,
# a temporary folder of its own that must stay empty.
zocap_add_engine_test(engine_host_edge engine/HostEdgeTest.cpp ${PROJECT_SOURCE_DIR}/tools/trace/TraceLogReader.cpp)
target_link_libraries(engine_host_edge_test PRIVATE zocap_diagnostics)
target_include_directories(engine_host_edge_test PRIVATE ${PROJECT_SOURCE_DIR})
set(host_edge_dir "${CMAKE_CURRENT_BINARY_DIR}/host-edge/журнал")
set(host_edge_tmp "${CMAKE_CURRENT_BINARY_DIR}/host-edge/tmp")
foreach(test IN LISTS ZOCAP_ADDED_TESTS)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ZOCAP_TRACE_LOG=${host_edge_dir}/${test}.log")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=HostEdge.Every*")
  add_test(NAME ${test}.clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${host_edge_dir}/${test}.log)
  add_test(NAME ${test}.mkdir COMMAND ${CMAKE_COMMAND} -E make_directory ${host_edge_dir})
  set_tests_properties(${test}.clean ${test}.mkdir PROPERTIES FIXTURES_SETUP ${test}.log)
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${test}.log)
endforeach()
zocap_add_test(engine_host_edge_off engine_host_edge_test ENVIRONMENT
  "GTEST_FILTER=HostEdge.Writes*;TMPDIR=${host_edge_tmp};TMP=${host_edge_tmp};TEMP=${host_edge_tmp}")
add_test(NAME engine_host_edge_off.clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${host_edge_tmp})
add_test(NAME engine_host_edge_off.mkdir COMMAND ${CMAKE_COMMAND} -E make_directory ${host_edge_tmp})
set_tests_properties(engine_host_edge_off.clean PROPERTIES FIXTURES_SETUP engine_host_edge_off.tmp)
set_tests_properties(engine_host_edge_off.mkdir PROPERTIES FIXTURES_SETUP engine_host_edge_off.tmp DEPENDS engine_host_edge_off.clean)
set_property(TEST engine_host_edge_off APPEND PROPERTY FIXTURES_REQUIRED engine_host_edge_off.tmp)
