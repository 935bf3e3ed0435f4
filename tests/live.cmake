# The live page's feed and server, and zocap live and enroll end to end.
if(NOT TARGET zocap_live)
  return()
endif()
add_executable(live_tests live/LiveFeedTest.cpp live/LiveServerTest.cpp live/EnrolmentTest.cpp
  ${PROJECT_SOURCE_DIR}/tools/capture/Enrolment.cpp ${PROJECT_SOURCE_DIR}/tools/capture/FingerNames.cpp)
target_link_libraries(live_tests PRIVATE zocap_live zocap_boost_headers GTest::gtest GTest::gtest_main)
add_test(NAME live COMMAND live_tests)

if(NOT TARGET zocap)
  return()
endif()
# zocap enroll in the terminal, on the emulator's enrolment scenario.
add_executable(live_tool_test live/EnrolToolTest.cpp tool/ToolRun.cpp)
target_include_directories(live_tool_test PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tool ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(live_tool_test PRIVATE zocap_imaging GTest::gtest GTest::gtest_main)
target_compile_definitions(live_tool_test PRIVATE
  ZOCAP_TEST_TOOL="$<TARGET_FILE:zocap>"
  ZOCAP_TEST_PLUGIN="$<TARGET_FILE:ZoCaptureFutronic>"
  ZOCAP_TEST_SCANNER_LIBRARY="${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll"
  ZOCAP_TEST_OUTPUT_ROOT="${CMAKE_CURRENT_BINARY_DIR}/live-output")
add_dependencies(live_tool_test zocap ZoCaptureFutronic ftrScanAPI)
zocap_add_test(live.enroll live_tool_test
  ENVIRONMENT "ZOCAP_EMULATOR_SCENARIO=${CMAKE_CURRENT_SOURCE_DIR}/live/enrol.scenario")

# The page in a real browser: Debian's Chromium, driven through the DevTools
# protocol by a client from npm (tests/live/browser, installed from its lock
# file by scripts/setup.sh test), against zocap live on the emulator.
option(ZOCAP_LIVE_BROWSER_TEST "Drive zocap live's page in headless Chromium" ON)
if(ZOCAP_LIVE_BROWSER_TEST AND NOT WIN32)
  find_program(ZOCAP_NODE NAMES node nodejs)
  find_program(ZOCAP_CHROMIUM NAMES chromium chromium-browser HINTS ENV ZOCAP_CHROMIUM)
  set(live_browser_client ${CMAKE_CURRENT_SOURCE_DIR}/live/browser/node_modules/chrome-remote-interface)
  if(NOT ZOCAP_NODE OR NOT ZOCAP_CHROMIUM OR NOT EXISTS ${live_browser_client})
    message(FATAL_ERROR "ZOCAP_LIVE_BROWSER_TEST is ON but Node.js, Chromium or the DevTools client in "
                        "tests/live/browser/node_modules is missing: run scripts/setup.sh test, or switch the "
                        "test off with -DZOCAP_LIVE_BROWSER_TEST=OFF")
  endif()
  add_test(NAME live.page_in_browser
           COMMAND ${ZOCAP_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/live/browser/live-page-test.js $<TARGET_FILE:zocap>
                   $<TARGET_FILE:ZoCaptureFutronic> ${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll ${ZOCAP_CHROMIUM}
                   ${CMAKE_CURRENT_SOURCE_DIR}/live ${CMAKE_CURRENT_BINARY_DIR}/live-browser)
endif()

# zocap live under wine, its page fetched from Linux.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME live.page_from_linux
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/live/page-from-linux.sh ${CMAKE_CURRENT_BINARY_DIR}/live-from-linux
                   ${CMAKE_CURRENT_SOURCE_DIR}/live/live.scenario $<TARGET_FILE:zocap> $<TARGET_FILE:ZoCaptureFutronic>
                   ${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll -- ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
