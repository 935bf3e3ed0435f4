# Trace logs read, converted to scenarios and replayed: the reader on
# damaged logs, the converter on small logs, and the round trip from a
# traced session to its replay, traced again.
if(NOT TARGET zocap OR NOT TARGET ftrScanAPI_tracer)
  return()
endif()

add_executable(trace_reading_test trace/TraceReadingTest.cpp trace/ScenarioGrammarTest.cpp)
target_link_libraries(trace_reading_test PRIVATE zocap_trace_reading zocap_emulator_model GTest::gtest GTest::gtest_main)
add_test(NAME trace.reading COMMAND trace_reading_test)

add_executable(trace_round_trip_test trace/RoundTripTest.cpp trace/TraceComparison.cpp tool/ToolRun.cpp)
target_include_directories(trace_round_trip_test PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tool)
target_link_libraries(trace_round_trip_test PRIVATE zocap_trace_reading zocap_imaging zocap_diagnostics
  GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(trace_round_trip_test PRIVATE
  ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_TRACER="${ZOCAP_TRACER_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_EMULATOR="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/round-trip"
  ZOCAP_TEST_SCENARIO_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
add_dependencies(trace_round_trip_test zocap ZoCaptureFutronic ftrScanAPI ftrScanAPI_tracer)
add_test(NAME trace.summary COMMAND trace_round_trip_test --gtest_filter=TraceSummary.*)
add_test(NAME trace.commands COMMAND trace_round_trip_test --gtest_filter=TraceCommands.*)
foreach(case demo touches touches_with_frames example_two_touches release_two_touches field_answers)
  add_test(NAME trace.round_trip.${case} COMMAND trace_round_trip_test --gtest_filter=*/RoundTrip.*/${case})
  set_tests_properties(trace.round_trip.${case} PROPERTIES TIMEOUT 300)
endforeach()
