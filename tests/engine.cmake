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
