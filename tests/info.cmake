# The pure rules of info/, with values in and out.
add_executable(info_rules_tests info/InfoRulesTest.cpp)
target_link_libraries(info_rules_tests PRIVATE zocap_core GTest::gtest GTest::gtest_main)
zocap_add_test(info_rules info_rules_tests)
