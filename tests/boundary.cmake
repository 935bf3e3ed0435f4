add_executable(boundary_tests
  boundary/SensorTableTest.cpp
  boundary/CaptureObjectTest.cpp
  boundary/InterfaceTableTest.cpp
  boundary/PreconditionTest.cpp
)
target_link_libraries(boundary_tests PRIVATE zocap_test_support)
zocap_add_test(boundary boundary_tests EACH_CONVENTION)
