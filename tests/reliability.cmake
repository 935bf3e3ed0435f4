# Reliability under load, faults and bad input: the stress test, the fault
# matrix, the soaks, and the fuzz targets' corpora replayed as ordinary tests.
# scripts/test-reliability.sh runs them in the sanitizer builds and sets how
# long the stress test and the soaks run (ZOCAP_STRESS_SECONDS,
# ZOCAP_SOAK_SECONDS or ZOCAP_SOAK_CYCLES); the defaults keep them short.
set(reliability_dir ${CMAKE_CURRENT_SOURCE_DIR}/reliability)

add_executable(reliability_stress_test reliability/StressTest.cpp)
target_include_directories(reliability_stress_test PRIVATE ${reliability_dir} ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(reliability_stress_test PRIVATE zocap_test_support)
zocap_add_test(reliability_stress reliability_stress_test)
set_tests_properties(reliability_stress PROPERTIES TIMEOUT 600)

add_library(zocap_soak_support STATIC reliability/SoakSupport.cpp)
target_include_directories(zocap_soak_support PUBLIC ${reliability_dir} ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(zocap_soak_support PUBLIC zocap_test_support zocap_process_memory)
foreach(soak Lifecycle Plug)
  string(TOLOWER ${soak} soak_name)
  add_executable(reliability_soak_${soak_name}_test reliability/Soak${soak}Test.cpp)
  target_link_libraries(reliability_soak_${soak_name}_test PRIVATE zocap_soak_support)
  zocap_add_test(reliability_soak_${soak_name} reliability_soak_${soak_name}_test)
  # A soak asked for 1,000 cycles or more runs for many minutes.
  set_tests_properties(reliability_soak_${soak_name} PROPERTIES TIMEOUT 7200)
endforeach()

# What sessions and load/unload cycles of the plug-in leave of the system.
add_executable(reliability_nothing_left_behind_test reliability/NothingLeftBehindTest.cpp)
target_link_libraries(reliability_nothing_left_behind_test PRIVATE zocap_soak_support zocap_diagnostics)
# On Windows the C++ runtime's own share is measured on a library that holds
# nothing else.
if(TARGET zocap_control_CxxRuntime)
  set(runtime_control ENVIRONMENT ZOCAP_RUNTIME_CONTROL=$<TARGET_FILE:zocap_control_CxxRuntime>)
  add_dependencies(reliability_nothing_left_behind_test zocap_control_CxxRuntime)
else()
  set(runtime_control "")
endif()
zocap_add_test(reliability_nothing_left_behind reliability_nothing_left_behind_test ${runtime_control})
set_tests_properties(reliability_nothing_left_behind PROPERTIES TIMEOUT 900)

# The fault matrix: one process for every entry point failing, and one per
# library variant that lacks an entry point. The entry points come from the
# one list in the scanner declarations.
if(TARGET zocap_engine_fixture)
  add_library(zocap_fault_matrix STATIC reliability/FaultMatrix.cpp)
  target_include_directories(zocap_fault_matrix PUBLIC ${reliability_dir})
  target_link_libraries(zocap_fault_matrix PUBLIC zocap_engine_fixture)
  add_executable(reliability_faults_failing_test reliability/FaultsFailingTest.cpp)
  target_link_libraries(reliability_faults_failing_test PRIVATE zocap_fault_matrix)
  zocap_add_test(reliability_faults_failing reliability_faults_failing_test)
  set_tests_properties(reliability_faults_failing PROPERTIES TIMEOUT 600)

  add_executable(reliability_faults_absent_test reliability/FaultsAbsentTest.cpp)
  target_link_libraries(reliability_faults_absent_test PRIVATE zocap_fault_matrix)
  foreach(entry IN LISTS ZOCAP_EMULATOR_VARIANTS)
    zocap_add_test(reliability_faults_absent_${entry} reliability_faults_absent_test
      EMULATOR_DIR ${ZOCAP_EMULATOR_VARIANT_ROOT}/without-${entry}
      ENVIRONMENT ZOCAP_ABSENT_ENTRY_POINT=${entry})
    set_tests_properties(reliability_faults_absent_${entry} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# The committed fuzz corpora, each input run once through its fuzz target
# without libFuzzer, in every build.
set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
# zocap_corpus_test(corpus source library...): reliability_corpus_<corpus>,
# the target's source run over fuzz/corpus/<corpus>.
function(zocap_corpus_test corpus source)
  add_executable(reliability_corpus_${corpus}_test ${fuzz_dir}/${source} ${fuzz_dir}/ReplayMain.cpp)
  target_link_libraries(reliability_corpus_${corpus}_test PRIVATE ${ARGN})
  zocap_add_test(reliability_corpus_${corpus} reliability_corpus_${corpus}_test ARGS ${fuzz_dir}/corpus/${corpus})
endfunction()

zocap_corpus_test(tokenize TokenizeFuzzer.cpp zocap_core)
target_include_directories(reliability_corpus_tokenize_test PRIVATE ${fuzz_dir})

add_executable(reliability_corpus_set_parameters_test ${fuzz_dir}/SetParametersFuzzer.cpp ${fuzz_dir}/ReplayMain.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/ScannerEmulator.cpp)
target_include_directories(reliability_corpus_set_parameters_test PRIVATE ${fuzz_dir}
                           ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(reliability_corpus_set_parameters_test PRIVATE zocap_core)
zocap_add_test(reliability_corpus_set_parameters reliability_corpus_set_parameters_test
  ARGS ${fuzz_dir}/corpus/set_parameters)

zocap_corpus_test(scenario ScenarioFuzzer.cpp zocap_emulator_model)
if(TARGET zocap_trace_reading)
  zocap_corpus_test(trace_converter TraceConverterFuzzer.cpp zocap_trace_reading zocap_emulator_model)
  zocap_corpus_test(host_steps HostStepsFuzzer.cpp zocap_trace_reading)
endif()

# The image decoders' corpora: seeds and named regression inputs.
zocap_corpus_test(wsq_decoder WsqDecoderFuzzer.cpp zocap_imaging)
zocap_corpus_test(an2k_reader AnsiNistReaderFuzzer.cpp zocap_imaging)
zocap_corpus_test(png_reader PngReaderFuzzer.cpp zocap_imaging)
zocap_corpus_test(iso_record IsoRecordFuzzer.cpp zocap_imaging)

# The device fuzzer's inputs against its own scanner library, found by name
# in a folder of its own.
set(fuzz_scanner_dir ${CMAKE_BINARY_DIR}/fuzz-scanner)
add_library(ftrScanAPI_fuzz_replay SHARED ${fuzz_dir}/device/ScannerLibrary.cpp)
target_include_directories(ftrScanAPI_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(ftrScanAPI_fuzz_replay PROPERTIES OUTPUT_NAME ftrScanAPI PREFIX "" SUFFIX ".dll"
  CXX_VISIBILITY_PRESET default
  LIBRARY_OUTPUT_DIRECTORY "$<1:${fuzz_scanner_dir}>" RUNTIME_OUTPUT_DIRECTORY "$<1:${fuzz_scanner_dir}>"
  ARCHIVE_OUTPUT_DIRECTORY "$<1:${CMAKE_CURRENT_BINARY_DIR}/import/ftrScanAPI_fuzz_replay>")
add_executable(reliability_corpus_device_test ${fuzz_dir}/DeviceFuzzer.cpp ${fuzz_dir}/device/ScannerModel.cpp
               ${fuzz_dir}/device/HostChecker.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/LockStep.cpp ${fuzz_dir}/ReplayMain.cpp)
target_include_directories(reliability_corpus_device_test PRIVATE ${fuzz_dir})
target_link_libraries(reliability_corpus_device_test PRIVATE zocap_core)
add_dependencies(reliability_corpus_device_test ftrScanAPI_fuzz_replay)
zocap_add_test(reliability_corpus_device reliability_corpus_device_test EMULATOR_DIR ${fuzz_scanner_dir}
  ARGS ${fuzz_dir}/corpus/device)

# What the ThreadSanitizer build needs: every test that runs the monitor
# thread beside host threads, the stop signal that ends its pauses from
# another thread, the plug-in and the emulated libraries.
add_custom_target(reliability_threaded)
foreach(target platform_tests boundary_tests host_threading_tests loop_state_tests engine_test engine_defaults_test engine_parameters_test reliability_stress_test
               reliability_soak_lifecycle_test reliability_soak_plug_test reliability_faults_failing_test
               reliability_faults_absent_test reliability_corpus_device_test ftrScanAPI_fuzz_replay ZoCaptureFutronic
               ftrScanAPI)
  if(TARGET ${target})
    add_dependencies(reliability_threaded ${target})
  endif()
endforeach()
foreach(entry IN LISTS ZOCAP_EMULATOR_VARIANTS)
  add_dependencies(reliability_threaded ftrScanAPI_without_${entry})
endforeach()
