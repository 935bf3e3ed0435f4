# The live page's feed and server, and zocap live and enroll end to end.
if(NOT TARGET zocap_live)
  return()
endif()
add_executable(live_tests live/LiveFeedTest.cpp live/LiveServerTest.cpp live/EnrolmentTest.cpp
  ${PROJECT_SOURCE_DIR}/tools/capture/Enrolment.cpp ${PROJECT_SOURCE_DIR}/tools/capture/FingerNames.cpp)
target_link_libraries(live_tests PRIVATE zocap_live zocap_boost_headers GTest::gtest GTest::gtest_main)
add_test(NAME live COMMAND live_tests)

