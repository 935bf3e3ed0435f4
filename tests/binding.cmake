add_executable(binding_tests binding/PdllTest.cpp binding/FutronicInterTest.cpp)
target_link_libraries(binding_tests PRIVATE zocap_core zocap_test_support)
# A second scanner library for the reload test: one that lacks an entry point.
target_compile_definitions(binding_tests PRIVATE
  ZOCAP_TEST_LIBRARY_WITHOUT_GET_VERSION="${ZOCAP_EMULATOR_VARIANT_ROOT}/without-ftrScanGetVersion/ftrScanAPI.dll")
add_dependencies(binding_tests ftrScanAPI_without_ftrScanGetVersion)
set(variant_test "BindingTest.OnlyTheMissingEntryPointAnswersZeroAndItIsLookedUpOnce")
zocap_add_test(binding binding_tests ARGS --gtest_filter=-${variant_test} EACH_CONVENTION)

foreach(entry IN LISTS ZOCAP_EMULATOR_VARIANTS)
  zocap_add_test(binding_without_${entry} binding_tests
    EMULATOR_DIR ${ZOCAP_EMULATOR_VARIANT_ROOT}/without-${entry}
    ARGS --gtest_filter=${variant_test}
    ENVIRONMENT ZOCAP_MISSING_ENTRY=${entry})
endforeach()

add_executable(platform_tests binding/PlatformTest.cpp)
target_link_libraries(platform_tests PRIVATE zocap_test_support zocap_diagnostics)
target_compile_definitions(platform_tests PRIVATE
  ZOCAP_TEST_PLUGIN_LOAD_PATH="$<TARGET_FILE_DIR:ZoCaptureFutronic>/${ZOCAP_PLUGIN_LOAD_NAME}"
  ZOCAP_TEST_PLUGIN_VERSION="${plugin_declared_version}")
add_dependencies(platform_tests ZoCaptureFutronic)
zocap_add_test(platform platform_tests)
