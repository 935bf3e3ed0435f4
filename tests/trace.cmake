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
target_include_directories(trace_round_trip_test PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tool ${CMAKE_CURRENT_SOURCE_DIR})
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
# A host that is not zocap: threads, stops from a callback and another thread,
# parameters mid-session, a second initialize, destroy.
add_executable(trace_field_host trace/FieldHost.cpp support/PluginLibrary.cpp)
target_include_directories(trace_field_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(trace_field_host PRIVATE zocap_platform Threads::Threads)
add_dependencies(trace_round_trip_test trace_field_host ftrScanAPI_without_ftrScanGetVersion
                 ftrScanAPI_without_ftrScanSetDiodesStatus)
target_compile_definitions(trace_round_trip_test PRIVATE
  ZOCAP_TEST_FIELD_HOST="$<TARGET_FILE:trace_field_host>"
  ZOCAP_TEST_VARIANT_ROOT="${ZOCAP_EMULATOR_VARIANT_ROOT}")
set(other_hosts field_host field_host_without_version field_host_unplugging)
if(TARGET minimal_host)
  add_dependencies(trace_round_trip_test minimal_host)
  target_compile_definitions(trace_round_trip_test PRIVATE ZOCAP_TEST_EXAMPLE_HOST="$<TARGET_FILE:minimal_host>")
  list(APPEND other_hosts example_host example_host_without_leds)
endif()
add_test(NAME trace.summary COMMAND trace_round_trip_test --gtest_filter=TraceSummary.*)
add_test(NAME trace.commands COMMAND trace_round_trip_test --gtest_filter=TraceCommands.*)
foreach(case demo touches touches_with_frames example_two_touches release_two_touches field_answers scanner_edge_only)
  add_test(NAME trace.round_trip.${case} COMMAND trace_round_trip_test --gtest_filter=*/RoundTrip.*/${case})
  set_tests_properties(trace.round_trip.${case} PROPERTIES TIMEOUT 300)
endforeach()
foreach(case IN LISTS other_hosts)
  add_test(NAME trace.round_trip.${case} COMMAND trace_round_trip_test --gtest_filter=*/OtherHost.*/${case})
  set_tests_properties(trace.round_trip.${case} PROPERTIES TIMEOUT 300)
endforeach()
add_test(NAME trace.round_trip.edited_scenario COMMAND trace_round_trip_test --gtest_filter=EditedScenario.*)
set_tests_properties(trace.round_trip.edited_scenario PROPERTIES TIMEOUT 300)
