# The tracing scanner library: on its own in front of the emulator, and in
# front of the emulator under the plug-in's end-to-end tests, which must give
# the same results through it as without it.
if(NOT TARGET ftrScanAPI_tracer)
  return()
endif()

set(ZOCAP_TRACE_LOG_DIR ${CMAKE_CURRENT_BINARY_DIR}/trace-logs)
file(MAKE_DIRECTORY ${ZOCAP_TRACE_LOG_DIR})
set(emulator_library ${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll)
set(tracer_library ${ZOCAP_TRACER_DIR}/ftrScanAPI.dll)

# zocap_traced_test(name [ENVIRONMENT ...]): the test runs with the tracer in
# front of the emulator, logging to trace-logs/<name>.log, which is removed
# before the run.
function(zocap_traced_test name)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(log ${ZOCAP_TRACE_LOG_DIR}/${name}.log)
  add_test(NAME ${name}.clean COMMAND ${CMAKE_COMMAND} -E rm -f ${log})
  set_tests_properties(${name}.clean PROPERTIES FIXTURES_SETUP ${name}.log)
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${name}.log)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "ZOCAP_TRACE_LIBRARY=${emulator_library}" "ZOCAP_TRACE_LOG=${log}" ${ARG_ENVIRONMENT})
endfunction()

add_executable(tracer_test tracer/TracerTest.cpp tracer/TraceLineTest.cpp tracer/LogRotationTest.cpp)
target_link_libraries(tracer_test PRIVATE zocap_test_support zocap_trace_writer)
target_compile_definitions(tracer_test PRIVATE ZOCAP_TEST_TRACER="${tracer_library}")
add_dependencies(tracer_test ftrScanAPI_tracer ftrScanAPI)

add_test(NAME tracer.line COMMAND tracer_test --gtest_filter=TraceLine.*)
add_test(NAME tracer.log_cap_setting COMMAND tracer_test --gtest_filter=LogRotation.*)
add_test(NAME tracer.forwarding COMMAND tracer_test --gtest_filter=TracerInFrontOfEmulator.*)
zocap_traced_test(tracer.forwarding)
# A log in a folder that does not exist: every write fails, nothing else changes.
add_test(NAME tracer.unwritable_log COMMAND tracer_test --gtest_filter=TracerInFrontOfEmulator.Caller*:TracerInFrontOfEmulator.Asks*)
set_tests_properties(tracer.unwritable_log PROPERTIES ENVIRONMENT
  "ZOCAP_TRACE_LIBRARY=${emulator_library};ZOCAP_TRACE_LOG=${ZOCAP_TRACE_LOG_DIR}/missing-folder/trace.log")
# The genuine library found beside the tracer, no variable set.
add_test(NAME tracer.beside COMMAND tracer_test --gtest_filter=TracerInFrontOfEmulator.*)
set_tests_properties(tracer.beside PROPERTIES ENVIRONMENT
  "ZOCAP_TEST_TRACER=${ZOCAP_TRACER_BESIDE_DIR}/ftrScanAPI.dll;ZOCAP_TEST_EMULATOR=${ZOCAP_TRACER_BESIDE_DIR}/genuine/ftrScanAPI.dll;ZOCAP_TRACE_LOG=${ZOCAP_TRACE_LOG_DIR}/tracer.beside.log")
add_test(NAME tracer.beside.clean COMMAND ${CMAKE_COMMAND} -E rm -f ${ZOCAP_TRACE_LOG_DIR}/tracer.beside.log)
set_tests_properties(tracer.beside.clean PROPERTIES FIXTURES_SETUP tracer.beside.log)
set_tests_properties(tracer.beside PROPERTIES FIXTURES_REQUIRED tracer.beside.log)
add_dependencies(tracer_test tracer_beside_layout)
add_test(NAME tracer.no_genuine COMMAND tracer_test --gtest_filter=TracerTest.*)
zocap_traced_test(tracer.no_genuine ENVIRONMENT
  "ZOCAP_TRACE_LIBRARY=${ZOCAP_TRACE_LOG_DIR}/absent/ftrScanAPI.dll" "ZOCAP_TRACER_EXPECTED_PROBLEM=cannot load")
add_test(NAME tracer.in_front_of_itself COMMAND tracer_test --gtest_filter=TracerTest.*)
zocap_traced_test(tracer.in_front_of_itself ENVIRONMENT
  "ZOCAP_TRACE_LIBRARY=${tracer_library}" "ZOCAP_TRACER_EXPECTED_PROBLEM=is the tracer itself")

# The engine's end-to-end suites again, the tracer on the search path in
# front of the emulator.
foreach(suite engine|engine_test engine_defaults|engine_defaults_test engine_parameters|engine_parameters_test
        engine_loop_state|loop_state_tests)
  string(REPLACE "|" ";" suite "${suite}")
  list(GET suite 0 name)
  list(GET suite 1 target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "the end-to-end suite ${name} (${target}) is gone: update tests/tracer.cmake")
  endif()
  zocap_add_test(${name}.traced ${target} EMULATOR_DIR ${ZOCAP_TRACER_DIR})
  set_tests_properties(${name}.traced PROPERTIES TIMEOUT 600)
  zocap_traced_test(${name}.traced)
  add_dependencies(${target} ftrScanAPI_tracer)
endforeach()

# On x86 the tracer calls the genuine library the way the plug-in does:
# again in front of the emulator built in each other calling convention.
foreach(convention IN LISTS ZOCAP_EMULATOR_CONVENTIONS)
  set(genuine ${ZOCAP_EMULATOR_CONVENTION_ROOT}/${convention}/ftrScanAPI.dll)
  add_test(NAME tracer.forwarding.${convention} COMMAND tracer_test --gtest_filter=TracerInFrontOfEmulator.*)
  zocap_traced_test(tracer.forwarding.${convention} ENVIRONMENT "ZOCAP_TRACE_LIBRARY=${genuine}")
  zocap_add_test(engine.traced.${convention} engine_test EMULATOR_DIR ${ZOCAP_TRACER_DIR})
  set_tests_properties(engine.traced.${convention} PROPERTIES TIMEOUT 600)
  zocap_traced_test(engine.traced.${convention} ENVIRONMENT "ZOCAP_TRACE_LIBRARY=${genuine}")
endforeach()

# One session of the plug-in without and then with the tracer: the same
# callbacks, images and scanner calls, and a log line for each call.
add_executable(tracer_equivalence_test tracer/EquivalenceTest.cpp)
target_link_libraries(tracer_equivalence_test PRIVATE zocap_engine_fixture zocap_diagnostics)
add_dependencies(tracer_equivalence_test ftrScanAPI_tracer ftrScanAPI)
set(transcripts ${ZOCAP_TRACE_LOG_DIR})
zocap_add_test(tracer.equivalence.direct tracer_equivalence_test
  ENVIRONMENT "ZOCAP_TRANSCRIPT=${transcripts}/direct.transcript")
set_tests_properties(tracer.equivalence.direct PROPERTIES FIXTURES_SETUP tracer.direct_transcript)
zocap_add_test(tracer.equivalence.traced tracer_equivalence_test EMULATOR_DIR ${ZOCAP_TRACER_DIR}
  ENVIRONMENT "ZOCAP_TRANSCRIPT=${transcripts}/traced.transcript"
              "ZOCAP_DIRECT_TRANSCRIPT=${transcripts}/direct.transcript")
set_tests_properties(tracer.equivalence.traced PROPERTIES FIXTURES_REQUIRED tracer.direct_transcript)
zocap_traced_test(tracer.equivalence.traced)

# The tracer unloaded and loaded again, and its log past the size cap.
add_executable(tracer_lifetime_test tracer/TracerLifetimeTest.cpp)
target_link_libraries(tracer_lifetime_test PRIVATE zocap_test_support)
target_compile_definitions(tracer_lifetime_test PRIVATE ZOCAP_TEST_TRACER="${tracer_library}")
add_dependencies(tracer_lifetime_test ftrScanAPI_tracer ftrScanAPI)
add_test(NAME tracer.unload COMMAND tracer_lifetime_test --gtest_filter=*Unloading*)
zocap_traced_test(tracer.unload)
add_test(NAME tracer.log_cap COMMAND tracer_lifetime_test --gtest_filter=*LogPastItsCap*)
zocap_traced_test(tracer.log_cap ENVIRONMENT "ZOCAP_TRACE_MAX_MB=1")
add_test(NAME tracer.log_cap.clean_older COMMAND ${CMAKE_COMMAND} -E rm -f ${ZOCAP_TRACE_LOG_DIR}/tracer.log_cap.log.1)
set_tests_properties(tracer.log_cap.clean_older PROPERTIES FIXTURES_SETUP tracer.log_cap.log)
