# The quality figure against the emulator's prints of known condition.
add_executable(quality_tests quality/QualityFigureTest.cpp quality/QualityFieldsTest.cpp quality/PromptTest.cpp)
target_include_directories(quality_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/quality)
target_link_libraries(quality_tests PRIVATE zocap_imaging zocap_emulator_model GTest::gtest GTest::gtest_main)
target_compile_definitions(quality_tests PRIVATE ZOCAP_QUALITY_PICTURES="${PROJECT_SOURCE_DIR}/docs/quality"
  ZOCAP_GRADED_SCENARIO="${PROJECT_SOURCE_DIR}/emulator/scenarios/graded.txt")
add_test(NAME quality COMMAND quality_tests)

# Draws the pictures of docs/quality/ and the figures quality_tests expects.
add_executable(quality_gallery quality/PrintGallery.cpp)
target_include_directories(quality_gallery PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/quality)
target_link_libraries(quality_gallery PRIVATE zocap_imaging zocap_emulator_model)

# zocap end to end on graded, poor and fake touches.
if(NOT TARGET zocap)
  return()
endif()
set(quality_tool_definitions
  ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/quality-output"
  ZOCAP_GRADED_SCENARIO="${PROJECT_SOURCE_DIR}/emulator/scenarios/graded.txt"
  ZOCAP_POOR_TOUCH_SCENARIO="${CMAKE_CURRENT_SOURCE_DIR}/quality/poor-touch.scenario"
  ZOCAP_NO_SCANNER_SCENARIO="${CMAKE_CURRENT_SOURCE_DIR}/quality/no-scanner.scenario")
# The capture report's page on its own.
add_executable(report_tests quality/CaptureReportTest.cpp ${PROJECT_SOURCE_DIR}/tools/files/CaptureReport.cpp
  ${PROJECT_SOURCE_DIR}/tools/files/ImageFiles.cpp ${PROJECT_SOURCE_DIR}/tools/files/WholeFile.cpp
  ${PROJECT_SOURCE_DIR}/tools/files/LocalTime.cpp)
target_include_directories(report_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/quality ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(report_tests PRIVATE zocap_imaging zocap_emulator_model zocap_diagnostics GTest::gtest GTest::gtest_main)
target_compile_definitions(report_tests PRIVATE ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/report-output")
add_test(NAME quality.report COMMAND report_tests)

add_executable(quality_tool_test quality/CaptureQualityTest.cpp tool/ToolRun.cpp tool/StbImage.cpp)
target_include_directories(quality_tool_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/quality ${CMAKE_CURRENT_SOURCE_DIR}/tool ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(quality_tool_test SYSTEM PRIVATE ${ZOCAP_STB_INCLUDE_DIR})
target_link_libraries(quality_tool_test PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(quality_tool_test PRIVATE ${quality_tool_definitions})
add_dependencies(quality_tool_test zocap ZoCaptureFutronic ftrScanAPI)
add_test(NAME quality.capture COMMAND quality_tool_test)

# The report in a real browser: Chromium from Debian's packages, found on the
# PATH or named by ZOCAP_CHROMIUM (at configure time or when the test runs).
option(ZOCAP_BROWSER_TEST "Open the capture report in headless Chromium" ON)
if(ZOCAP_BROWSER_TEST AND NOT WIN32)
  find_program(ZOCAP_CHROMIUM NAMES chromium chromium-browser HINTS ENV ZOCAP_CHROMIUM)
  if(NOT ZOCAP_CHROMIUM)
    message(FATAL_ERROR "ZOCAP_BROWSER_TEST is ON but chromium was not found: install it (scripts/setup.sh does), "
                        "name it with -DZOCAP_CHROMIUM=PATH, or switch the test off with -DZOCAP_BROWSER_TEST=OFF")
  endif()
  add_executable(report_browser_test quality/ReportInBrowserTest.cpp tool/ToolRun.cpp tool/StbImage.cpp)
  target_include_directories(report_browser_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tool ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(report_browser_test SYSTEM PRIVATE ${ZOCAP_STB_INCLUDE_DIR})
  target_link_libraries(report_browser_test PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(report_browser_test PRIVATE ${quality_tool_definitions}
    ZOCAP_CHROMIUM="${ZOCAP_CHROMIUM}")
  add_dependencies(report_browser_test zocap ZoCaptureFutronic ftrScanAPI)
  add_test(NAME quality.report_in_browser COMMAND report_browser_test)
endif()
