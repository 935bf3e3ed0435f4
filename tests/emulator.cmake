# The scanner emulator: device model, scenarios, selection by environment, and
# the build variants that each lack one entry point.
add_executable(emulator_tests emulator/DeviceModelTest.cpp emulator/ScenarioTest.cpp emulator/AnswerStepsTest.cpp
               emulator/TouchScenarioTest.cpp)
target_link_libraries(emulator_tests PRIVATE zocap_test_support zocap_imaging)
target_compile_definitions(emulator_tests PRIVATE
  ZOCAP_DEMO_SCENARIO_FILE="${PROJECT_SOURCE_DIR}/emulator/scenarios/demo.txt")
add_dependencies(emulator_tests ftrScanAPI)
zocap_add_test(emulator emulator_tests)

add_executable(emulator_environment_test emulator/EnvironmentScenarioTest.cpp)
target_link_libraries(emulator_environment_test PRIVATE zocap_test_support)
add_dependencies(emulator_environment_test ftrScanAPI)
foreach(selection IN ITEMS none demo file)
  set(value "")
  if(selection STREQUAL "demo")
    set(value demo)
  elseif(selection STREQUAL "file")
    set(value ${PROJECT_SOURCE_DIR}/emulator/scenarios/demo.txt)
  endif()
  zocap_add_test(emulator.environment.${selection} emulator_environment_test)
  set_property(TEST emulator.environment.${selection} APPEND PROPERTY ENVIRONMENT ZOCAP_EMULATOR_SCENARIO=${value})
endforeach()

add_executable(emulator_variant_test emulator/VariantTest.cpp)
target_link_libraries(emulator_variant_test PRIVATE zocap_test_support)
foreach(name IN LISTS ZOCAP_EMULATOR_VARIANTS)
  add_dependencies(emulator_variant_test ftrScanAPI_without_${name})
  zocap_add_test(emulator.without-${name} emulator_variant_test
    EMULATOR_DIR ${ZOCAP_EMULATOR_VARIANT_ROOT}/without-${name})
  set_property(TEST emulator.without-${name} APPEND PROPERTY ENVIRONMENT ZOCAP_MISSING_ENTRY_POINT=${name})
endforeach()

# Synthetic fingers and their impressions, drawn in this process.
add_executable(emulator_print_tests emulator/SyntheticFingerTest.cpp)
target_link_libraries(emulator_print_tests PRIVATE zocap_emulator_model zocap_imaging GTest::gtest GTest::gtest_main)
add_test(NAME emulator.synthetic_prints COMMAND emulator_print_tests)
