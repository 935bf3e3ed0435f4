# zocap run end to end as separate programs: the test spawns the tool, reads
# what it printed and decodes the PNG files it wrote. Three runs, one per
# environment the emulator is found in.
if(NOT TARGET zocap)
  return()
endif()

add_executable(tool_test tool/ToolEndToEndTest.cpp tool/CommandLineTest.cpp tool/JsonLinesTest.cpp
  ${PROJECT_SOURCE_DIR}/tools/cli/JsonLines.cpp tool/ImageEncoderTest.cpp tool/ToolRun.cpp tool/StbImage.cpp
  tool/ImageFileReaders.cpp tool/FormatsEndToEndTest.cpp tool/SynthCommandTest.cpp imaging/TestImages.cpp
  ${PROJECT_SOURCE_DIR}/emulator/print/FingerprintFrame.cpp)
target_include_directories(tool_test PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(tool_test SYSTEM PRIVATE ${ZOCAP_STB_INCLUDE_DIR})
target_link_libraries(tool_test PRIVATE zocap_imaging GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(tool_test PRIVATE
  ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/tool-output"
  ZOCAP_TEST_VERSION="${PROJECT_VERSION}"
  ZOCAP_TEST_PLUGIN_VERSION="${plugin_declared_version}"
  ZOCAP_TEST_SCENARIO_FILE="${CMAKE_CURRENT_SOURCE_DIR}/tool/touches.scenario"
  ZOCAP_TEST_VARIANT_WITHOUT_FRAME="${ZOCAP_EMULATOR_VARIANT_ROOT}/without-ftrScanGetFrame/ftrScanAPI.dll")
add_dependencies(tool_test zocap ZoCaptureFutronic)
if(TARGET ftrScanAPI_without_ftrScanGetFrame)
  add_dependencies(tool_test ftrScanAPI_without_ftrScanGetFrame)
endif()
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

# The JSON Lines writer on its own.
add_test(NAME tool.json_writer COMMAND tool_test --gtest_filter=ToolJsonLines.*)

# Each command's help and options, refused where a command does not take them.
add_test(NAME tool.command_line COMMAND tool_test --gtest_filter=ToolCommandLine.*)

# Files converted from one format to another: no plug-in, no scanner.
add_test(NAME tool.convert COMMAND tool_test --gtest_filter=ToolConvert.*)

# A test set of synthetic prints: no plug-in, no scanner.
add_test(NAME tool.synth COMMAND tool_test --gtest_filter=ToolSynth.*)

# No scanner library to be found at all.
add_test(NAME tool.no_scanner_library COMMAND tool_test --gtest_filter=ToolWithoutScannerLibrary.*)

# Full disks, unwritable folders, a closed terminal or output pipe, and
# inputs that are no regular files: bash scripts in a namespace of their own.
if(NOT WIN32)
  add_executable(tool_safety_test tool/SafeFilesTest.cpp imaging/TestImages.cpp
    ${PROJECT_SOURCE_DIR}/emulator/print/FingerprintFrame.cpp)
  target_include_directories(tool_safety_test PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tool_safety_test PRIVATE zocap_imaging GTest::gtest GTest::gtest_main)
  target_compile_definitions(tool_safety_test PRIVATE
    ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
    ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
    ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
    ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/tool-output"
    ZOCAP_TEST_SCENARIO_FILE="${CMAKE_CURRENT_SOURCE_DIR}/tool/touches.scenario"
    ZOCAP_TEST_MANY_TOUCHES_SCENARIO="${CMAKE_CURRENT_SOURCE_DIR}/tool/many-touches.scenario")
  add_dependencies(tool_safety_test zocap ZoCaptureFutronic ftrScanAPI)
  add_test(NAME tool.safety COMMAND tool_safety_test)
endif()

# --json read as a script reads it: every line parsed, every field checked.
if(NOT WIN32)
  add_test(NAME tool.json_lines COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tool/json-lines.py
    $<TARGET_FILE:zocap> $<TARGET_FILE:ZoCaptureFutronic> ${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll
    ${CMAKE_CURRENT_SOURCE_DIR}/tool/touches.scenario ${CMAKE_CURRENT_BINARY_DIR}/tool-output/json-lines)
endif()

# The manual page and the bash completion the build made from the command table.
if(TARGET zocap_man_and_completion)
  add_test(NAME tool.man_and_completion COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tool/man-and-completion.sh
    $<TARGET_FILE:zocap> ${ZOCAP_MAN_PAGE} ${ZOCAP_BASH_COMPLETION})
endif()
