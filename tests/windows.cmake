# Windows only: the shipped DLL as a host sees it, slot 0 from the MinGW side,
# and a host built for the MSVC C++ ABI driving the DLL under wine64.
if(NOT WIN32)
  return()
endif()

if(CMAKE_OBJDUMP)
  add_test(NAME windows_plugin_dll
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:ZoCaptureFutronic> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/CheckDll.cmake)
endif()

if(MINGW)
  add_executable(windows_slot_zero_tests windows/SlotZeroTest.cpp)
  target_link_libraries(windows_slot_zero_tests PRIVATE zocap_core zocap_test_support)
  zocap_add_test(windows_slot_zero windows_slot_zero_tests)
endif()

if(NOT (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64"))
  return()
endif()

# The host is built outside the MinGW toolchain: clang for the MSVC ABI, no
# C or C++ library, linked by lld-link against MinGW's kernel32 import library.
find_program(ZOCAP_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(ZOCAP_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_library(ZOCAP_MINGW_KERNEL32 NAMES kernel32 REQUIRED)

set(host_source ${CMAKE_CURRENT_SOURCE_DIR}/windows/MsvcAbiHost.cpp)
set(host_object ${CMAKE_CURRENT_BINARY_DIR}/MsvcAbiHost.obj)
set(host_program ${CMAKE_CURRENT_BINARY_DIR}/msvc_abi_host.exe)
add_custom_command(OUTPUT ${host_program}
  COMMAND ${ZOCAP_CLANGXX} --target=x86_64-pc-windows-msvc -std=c++17 -ffreestanding -fno-exceptions
          -fno-rtti -O1 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
          -I${CMAKE_CURRENT_SOURCE_DIR}/windows/freestanding -c ${host_source} -o ${host_object}
  COMMAND ${ZOCAP_LLD_LINK} /nologo /entry:hostMain /subsystem:console /nodefaultlib
          /out:${host_program} ${host_object} ${ZOCAP_MINGW_KERNEL32}
  DEPENDS ${host_source} ${CMAKE_CURRENT_SOURCE_DIR}/windows/freestanding/cstdint
          ${PROJECT_SOURCE_DIR}/emulator/EmulatorControl.h ${PROJECT_SOURCE_DIR}/scanner/ScanApi.h
  COMMENT "Building the MSVC-ABI host"
  VERBATIM)
add_custom_target(msvc_abi_host ALL DEPENDS ${host_program})

add_executable(msvc_abi_host_program IMPORTED)
set_target_properties(msvc_abi_host_program PROPERTIES
  IMPORTED_LOCATION ${host_program} CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
zocap_add_test(windows_msvc_abi_host msvc_abi_host_program)
