# Synthetic fingers through a real matcher: Debian's libfprint.
if(CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBFPRINT REQUIRED IMPORTED_TARGET libfprint-2)
add_executable(matcher_libfprint_test matcher/LibfprintMatchTest.cpp)
target_link_libraries(matcher_libfprint_test PRIVATE zocap_emulator_model PkgConfig::LIBFPRINT GTest::gtest
                      GTest::gtest_main)
target_include_directories(matcher_libfprint_test PRIVATE ${PROJECT_SOURCE_DIR})
add_test(NAME matcher.libfprint COMMAND matcher_libfprint_test)
set_tests_properties(matcher.libfprint PROPERTIES ENVIRONMENT "G_MESSAGES_DEBUG=all" TIMEOUT 600)
