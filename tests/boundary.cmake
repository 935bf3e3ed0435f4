add_executable(boundary_tests
  boundary/SensorTableTest.cpp
  boundary/CaptureObjectTest.cpp
  boundary/InterfaceTableTest.cpp
  boundary/PreconditionTest.cpp
)
target_link_libraries(boundary_tests PRIVATE zocap_test_support)
zocap_add_test(boundary boundary_tests EACH_CONVENTION)

# The object's creation with allocation failures injected: links the plug-in's
# code directly, since it replaces the allocation functions.
add_executable(creation_failure_tests boundary/CreationFailureTest.cpp)
target_link_libraries(creation_failure_tests PRIVATE zocap_core zocap_test_support)
zocap_add_test(boundary_creation_failure creation_failure_tests)

# Lifecycle calls from several threads; in a process of its own, since it
# destroys the capture object.
add_executable(host_threading_tests boundary/HostThreadingTest.cpp)
target_link_libraries(host_threading_tests PRIVATE zocap_test_support)
zocap_add_test(boundary_host_threading host_threading_tests)

# One process per test: one unloads the plug-in.
add_executable(boundary_host_contract_tests boundary/HostContractTest.cpp)
target_link_libraries(boundary_host_contract_tests PRIVATE zocap_test_support)
foreach(name IN ITEMS InitializeWithoutAStatusCallbackRunsAndCaptures LibraryMayBeUnloadedAfterFinalizeAndLoadedAgain
                     LibraryMayBeUnloadedAsSoonAsACallbackHasDestroyedTheObject)
  zocap_add_test(boundary.host_contract.${name} boundary_host_contract_tests ARGS --gtest_filter=HostContract.${name})
endforeach()
