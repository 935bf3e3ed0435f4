# The image formats on their own: codecs, containers and their readers.
add_executable(imaging_test imaging/TestImages.cpp imaging/WsqTransformTest.cpp imaging/WsqEntropyTest.cpp
  imaging/WsqCodecTest.cpp imaging/WsqStreamTest.cpp imaging/AnsiNistTest.cpp imaging/RoundTripTest.cpp
  imaging/PngDecoderTest.cpp
  ${PROJECT_SOURCE_DIR}/emulator/print/FingerprintFrame.cpp)
target_include_directories(imaging_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(imaging_test PRIVATE zocap_imaging GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME imaging COMMAND imaging_test)
