# The quality figure against the emulator's prints of known condition.
add_executable(quality_tests quality/QualityFigureTest.cpp)
target_include_directories(quality_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/quality)
target_link_libraries(quality_tests PRIVATE zocap_imaging zocap_emulator_model GTest::gtest GTest::gtest_main)
target_compile_definitions(quality_tests PRIVATE ZOCAP_QUALITY_PICTURES="${PROJECT_SOURCE_DIR}/docs/quality")
add_test(NAME quality COMMAND quality_tests)

# Draws the pictures of docs/quality/ and the figures quality_tests expects.
add_executable(quality_gallery quality/PrintGallery.cpp)
target_include_directories(quality_gallery PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/quality)
target_link_libraries(quality_gallery PRIVATE zocap_imaging zocap_emulator_model)
