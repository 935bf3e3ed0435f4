# zocap run end to end as separate programs: the test spawns the tool, reads
# what it printed and decodes the PNG files it wrote. Three runs, one per
# environment the emulator is found in.
if(NOT TARGET zocap)
  return()
endif()

add_executable(tool_test tool/ToolEndToEndTest.cpp tool/CommandLineTest.cpp tool/ImageEncoderTest.cpp tool/ToolRun.cpp tool/StbImage.cpp
  tool/ImageFileReaders.cpp tool/FormatsEndToEndTest.cpp imaging/TestImages.cpp
  ${PROJECT_SOURCE_DIR}/emulator/print/FingerprintFrame.cpp)
target_include_directories(tool_test PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(tool_test SYSTEM PRIVATE ${ZOCAP_STB_INCLUDE_DIR})
target_link_libraries(tool_test PRIVATE zocap_imaging GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(tool_test PRIVATE
  ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/tool-output"
  ZOCAP_TEST_VERSION="${PROJECT_VERSION}"
  ZOCAP_TEST_PLUGIN_VERSION="${plugin_declared_version}"
  ZOCAP_TEST_SCENARIO_FILE="${CMAKE_CURRENT_SOURCE_DIR}/tool/touches.scenario")
add_dependencies(tool_test zocap ZoCaptureFutronic)
if(TARGET ftrScanAPI)
  add_dependencies(tool_test ftrScanAPI)
endif()

# The encoders alone, read back by the test's own readers.
add_test(NAME tool.encoders COMMAND tool_test --gtest_filter=ImageEncoders.*)

# The emulator on the search path, playing a short scenario of our own.
zocap_add_test(tool.scenario tool_test ARGS --gtest_filter=ToolWithScenario.*
  ENVIRONMENT "ZOCAP_EMULATOR_SCENARIO=${CMAKE_CURRENT_SOURCE_DIR}/tool/touches.scenario")

# The emulator on the search path with no scenario: no scanner appears.
zocap_add_test(tool.no_scanner tool_test ARGS --gtest_filter=ToolWithoutScanner.*)

# A scenario with a typo: the tool must stop at once, not wait.
zocap_add_test(tool.bad_scenario tool_test ARGS --gtest_filter=ToolWithBadScenario.*
  ENVIRONMENT "ZOCAP_EMULATOR_SCENARIO=${CMAKE_CURRENT_SOURCE_DIR}/tool/typo.scenario")

# Each command's help and options, refused where a command does not take them.
add_test(NAME tool.command_line COMMAND tool_test --gtest_filter=ToolCommandLine.*)

# Files converted from one format to another: no plug-in, no scanner.
add_test(NAME tool.convert COMMAND tool_test --gtest_filter=ToolConvert.*)

# No scanner library to be found at all.
add_test(NAME tool.no_scanner_library COMMAND tool_test --gtest_filter=ToolWithoutScannerLibrary.*)

# The manual page and the bash completion the build made from the command table.
if(TARGET zocap_man_and_completion)
  add_test(NAME tool.man_and_completion COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tool/man-and-completion.sh
    $<TARGET_FILE:zocap> ${ZOCAP_MAN_PAGE} ${ZOCAP_BASH_COMPLETION})
endif()
