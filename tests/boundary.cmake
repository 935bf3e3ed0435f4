add_executable(boundary_tests
  boundary/SensorTableTest.cpp
  boundary/CaptureObjectTest.cpp
  boundary/InterfaceTableTest.cpp
  boundary/PreconditionTest.cpp
)
target_link_libraries(boundary_tests PRIVATE zocap_test_support)
zocap_add_test(boundary boundary_tests)

# One process per test: one unloads the plug-in.
add_executable(boundary_host_contract_tests boundary/HostContractTest.cpp)
target_link_libraries(boundary_host_contract_tests PRIVATE zocap_test_support)
foreach(name IN ITEMS InitializeWithoutAStatusCallbackRunsAndCaptures LibraryMayBeUnloadedAfterFinalizeAndLoadedAgain)
  zocap_add_test(boundary.host_contract.${name} boundary_host_contract_tests ARGS --gtest_filter=HostContract.${name})
endforeach()
