# zocap doctor end to end: the emulator on the search path, each variant
# lacking one entry point, no scanner library, and files given outright.
if(NOT TARGET zocap)
  return()
endif()

add_executable(tool_doctor_test tool/DoctorTest.cpp tool/ToolRun.cpp)
target_link_libraries(tool_doctor_test PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(tool_doctor_test PRIVATE
  ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/tool-output")
add_dependencies(tool_doctor_test zocap ZoCaptureFutronic ftrScanAPI)
if(TARGET ftrScanAPI_renamed)
  add_dependencies(tool_doctor_test ftrScanAPI_renamed)
  target_compile_definitions(tool_doctor_test PRIVATE ZOCAP_TEST_RENAMED_SCANNER_LIBRARY="${ZOCAP_EMULATOR_RENAMED}"
    ZOCAP_TEST_SCENARIO_FILE="${CMAKE_CURRENT_SOURCE_DIR}/tool/touches.scenario")
endif()

zocap_add_test(tool.doctor.emulator tool_doctor_test ARGS --gtest_filter=DoctorWithEmulator.*:DoctorWithFiles.*)
foreach(name IN LISTS ZOCAP_EMULATOR_VARIANTS)
  add_dependencies(tool_doctor_test ftrScanAPI_without_${name})
  zocap_add_test(tool.doctor.without-${name} tool_doctor_test ARGS --gtest_filter=DoctorWithVariant.*
    EMULATOR_DIR ${ZOCAP_EMULATOR_VARIANT_ROOT}/without-${name} ENVIRONMENT ZOCAP_MISSING_ENTRY_POINT=${name})
endforeach()
add_test(NAME tool.doctor.no_scanner_library COMMAND tool_doctor_test --gtest_filter=DoctorWithoutScannerLibrary.*)
# A file of the scanner library's name that is no library, first on the path.
set(doctor_unloadable ${CMAKE_CURRENT_BINARY_DIR}/doctor-unloadable)
file(WRITE ${doctor_unloadable}/ftrScanAPI.dll "not a library\n")
add_test(NAME tool.doctor.unloadable_first COMMAND tool_doctor_test --gtest_filter=DoctorWithUnloadableFirstCopy.*)
if(WIN32)
  set(doctor_search_path "WINEPATH=Z:${doctor_unloadable}\\;Z:${ZOCAP_EMULATOR_DIR}")
else()
  set(doctor_search_path "LD_LIBRARY_PATH=${doctor_unloadable}:${ZOCAP_EMULATOR_DIR}")
endif()
set_tests_properties(tool.doctor.unloadable_first PROPERTIES ENVIRONMENT
  "ZOCAP_PLUGIN=$<TARGET_FILE:ZoCaptureFutronic>;${doctor_search_path}")

# The tracing library in front: the genuine library beside it, or one named
# by the variable, here the variant that lacks its frame entry point.
if(TARGET tracer_beside_layout)
  add_dependencies(tool_doctor_test tracer_beside_layout)
  target_compile_definitions(tool_doctor_test PRIVATE ZOCAP_TEST_TRACER="${ZOCAP_TRACER_BESIDE_DIR}/ftrScanAPI.dll")
  add_test(NAME tool.doctor.tracer_beside COMMAND tool_doctor_test --gtest_filter=DoctorWithTracer.*)
  add_test(NAME tool.doctor.tracer_variable COMMAND tool_doctor_test --gtest_filter=DoctorWithTracer.*)
  set_tests_properties(tool.doctor.tracer_variable PROPERTIES ENVIRONMENT
    "ZOCAP_TRACE_LIBRARY=${ZOCAP_EMULATOR_VARIANT_ROOT}/without-ftrScanGetFrame/ftrScanAPI.dll;ZOCAP_MISSING_ENTRY_POINT=ftrScanGetFrame")
endif()

# The header reader on its own: real images, and every damaged prefix of them.
add_executable(binary_image_test tool/BinaryImageTest.cpp ${PROJECT_SOURCE_DIR}/tools/doctor/BinaryImage.cpp)
target_include_directories(binary_image_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(binary_image_test PRIVATE zocap_diagnostics GTest::gtest GTest::gtest_main)
target_compile_definitions(binary_image_test PRIVATE
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll")
add_dependencies(binary_image_test ZoCaptureFutronic ftrScanAPI)
add_test(NAME tool.binary_image COMMAND binary_image_test)
