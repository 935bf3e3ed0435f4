# The example host captures its two images from the emulator, found on the
# library search path as a scanner library would be; its exit status tells
# whether both came and finalize succeeded.
if(NOT TARGET minimal_host)
  return()
endif()
add_dependencies(minimal_host ZoCaptureFutronic ftrScanAPI)
zocap_add_test(example.minimal_host minimal_host ARGS $<TARGET_FILE:ZoCaptureFutronic> 60
  ENVIRONMENT "ZOCAP_EMULATOR_SCENARIO=${CMAKE_CURRENT_SOURCE_DIR}/example/two-touches.scenario")
