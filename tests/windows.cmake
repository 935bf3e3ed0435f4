# Windows only: the shipped DLL as a host sees it, slot 0 from the MinGW side,
# and, under wine, where the scanner library is found and a host built for
# the MSVC C++ ABI driving the DLL.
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

if(MINGW)
  # Libraries that only start and join one thread, or use the C++ runtime,
  # linked as the plug-in is: what each load and unload leaves with the
  # system's threads, the POSIX threads runtime and the C++ runtime.
  foreach(control PosixThread NativeThread CxxRuntime)
    add_library(zocap_control_${control} SHARED windows/controls/${control}Control.cpp)
    set_target_properties(zocap_control_${control} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET default)
  endforeach()
  target_link_libraries(zocap_control_PosixThread PRIVATE Threads::Threads)
  add_executable(windows_unload_control_tests windows/UnloadControlTest.cpp)
  target_link_libraries(windows_unload_control_tests PRIVATE zocap_platform zocap_process_memory GTest::gtest
                        GTest::gtest_main)
  target_compile_definitions(windows_unload_control_tests PRIVATE
    ZOCAP_POSIX_THREAD_CONTROL="$<TARGET_FILE:zocap_control_PosixThread>"
    ZOCAP_NATIVE_THREAD_CONTROL="$<TARGET_FILE:zocap_control_NativeThread>"
    ZOCAP_CXX_RUNTIME_CONTROL="$<TARGET_FILE:zocap_control_CxxRuntime>")
  add_dependencies(windows_unload_control_tests zocap_control_PosixThread zocap_control_NativeThread
                   zocap_control_CxxRuntime)
  add_test(NAME windows_unload_controls COMMAND windows_unload_control_tests)
endif()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# Under wine, a copy of the scanner library planted in the current folder:
# each case is a process of its own, started in that folder. The copy of the
# program in host/ has the genuine library beside it.
set(search_root ${CMAKE_CURRENT_BINARY_DIR}/library-search)
set(planted_library ${ZOCAP_EMULATOR_VARIANT_ROOT}/without-ftrScanGetLastError/ftrScanAPI.dll)
set(decoy_folder ${ZOCAP_EMULATOR_VARIANT_ROOT}/without-ftrScanGetSerialNumber)
set(genuine_library ${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll)
add_executable(windows_library_search_tests windows/LibrarySearchTest.cpp)
target_link_libraries(windows_library_search_tests PRIVATE zocap_core GTest::gtest GTest::gtest_main)
add_dependencies(windows_library_search_tests ftrScanAPI ftrScanAPI_without_ftrScanGetLastError
                 ftrScanAPI_without_ftrScanGetSerialNumber)
add_custom_command(TARGET windows_library_search_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${search_root}/current ${search_root}/host
  COMMAND ${CMAKE_COMMAND} -E copy ${planted_library} ${search_root}/current/ftrScanAPI.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${genuine_library} ${search_root}/host/ftrScanAPI.dll
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:windows_library_search_tests> ${search_root}/host/
  VERBATIM)
# Not a library at all, first on PATH in one case: passed over.
file(WRITE ${search_root}/unloadable/ftrScanAPI.dll "not a library\n")
set(search_program windows_library_search_tests)
set(host_copy ${search_root}/host/$<TARGET_FILE_NAME:windows_library_search_tests>)
set(loads_genuine --gtest_filter=LibrarySearch.TheGenuineLibraryIsLoadedNotThePlantedCopy)
add_test(NAME windows_library_search.path COMMAND ${search_program} ${loads_genuine})
set_tests_properties(windows_library_search.path PROPERTIES ENVIRONMENT "WINEPATH=Z:${ZOCAP_EMULATOR_DIR}")
add_test(NAME windows_library_search.path_after_unloadable COMMAND ${search_program} ${loads_genuine})
set_tests_properties(windows_library_search.path_after_unloadable PROPERTIES ENVIRONMENT
  "WINEPATH=Z:${search_root}/unloadable\\;Z:${ZOCAP_EMULATOR_DIR}")
add_test(NAME windows_library_search.program_folder COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${host_copy}
         ${loads_genuine})
set_tests_properties(windows_library_search.program_folder PROPERTIES ENVIRONMENT "WINEPATH=Z:${decoy_folder}")
add_test(NAME windows_library_search.preloaded COMMAND ${search_program}
         --gtest_filter=LibrarySearch.ALibraryAlreadyLoadedByFullPathIsUsedAsItIs)
set_tests_properties(windows_library_search.preloaded PROPERTIES ENVIRONMENT
  "WINEPATH=;ZOCAP_GENUINE_LIBRARY=Z:${genuine_library}")
add_test(NAME windows_library_search.current_folder_only COMMAND ${search_program}
         --gtest_filter=LibrarySearch.ACopyOnlyInTheCurrentFolderIsNeverLoaded)
set_tests_properties(windows_library_search.current_folder_only PROPERTIES ENVIRONMENT "WINEPATH=")
# One at a time: they share the program and the current folder, and wine
# once failed to start the program while another copy was starting
# ("ShellExecuteEx failed: Internal error", the test never ran).
set_tests_properties(windows_library_search.path windows_library_search.path_after_unloadable
  windows_library_search.program_folder
  windows_library_search.preloaded windows_library_search.current_folder_only
  PROPERTIES WORKING_DIRECTORY ${search_root}/current RESOURCE_LOCK windows_library_search_program)

# A scanner library whose own dependency is planted in the current folder:
# the dependency is looked for beside the library and in the system folders
# only. Beside it, the same library loads, so the refusal is the search's.
add_library(zocap_library_dependency SHARED windows/LibraryDependency.cpp)
set_target_properties(zocap_library_dependency PROPERTIES PREFIX "" OUTPUT_NAME zocapDependency
  RUNTIME_OUTPUT_DIRECTORY ${search_root}/dependency-build)
add_library(zocap_dependent_library SHARED windows/DependentLibrary.cpp)
target_link_libraries(zocap_dependent_library PRIVATE zocap_library_dependency)
set_target_properties(zocap_dependent_library PROPERTIES PREFIX "" OUTPUT_NAME ftrScanAPI
  RUNTIME_OUTPUT_DIRECTORY ${search_root}/dependency-alone)
add_custom_command(TARGET zocap_dependent_library POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${search_root}/dependency-current ${search_root}/dependency-beside
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zocap_library_dependency> ${search_root}/dependency-current/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zocap_library_dependency> ${search_root}/dependency-beside/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zocap_dependent_library> ${search_root}/dependency-beside/
  VERBATIM)
add_dependencies(windows_library_search_tests zocap_dependent_library)
set(loads_dependent --gtest_filter=LibrarySearch.TheDependentLibraryLoadsWithItsDependencyBesideIt)
add_test(NAME windows_library_search.dependency_beside COMMAND ${search_program} ${loads_dependent})
set_tests_properties(windows_library_search.dependency_beside PROPERTIES ENVIRONMENT
  "WINEPATH=Z:${search_root}/dependency-beside")
add_test(NAME windows_library_search.dependency_in_current_folder COMMAND ${search_program}
         --gtest_filter=LibrarySearch.ADependencyOnlyInTheCurrentFolderIsNeverLoaded)
set_tests_properties(windows_library_search.dependency_in_current_folder PROPERTIES ENVIRONMENT
  "WINEPATH=Z:${search_root}/dependency-alone")
set_tests_properties(windows_library_search.dependency_beside windows_library_search.dependency_in_current_folder
  PROPERTIES WORKING_DIRECTORY ${search_root}/dependency-current)

# The host is built outside the MinGW toolchain: clang for the MSVC ABI, no
# C or C++ library, linked by lld-link against MinGW's kernel32 import library
# (whose x86 objects carry no SafeSEH table).
find_program(ZOCAP_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(ZOCAP_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_library(ZOCAP_MINGW_KERNEL32 NAMES kernel32 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(host_target i686-pc-windows-msvc)
  set(host_link_options /machine:x86 /safeseh:no)
else()
  set(host_target x86_64-pc-windows-msvc)
  set(host_link_options /machine:x64)
endif()

# On x86 the host also links the plug-in's call helper in its MSVC form.
set(host_compile ${ZOCAP_CLANGXX} --target=${host_target} -std=c++17 -ffreestanding -fno-exceptions
    -fno-rtti -fms-extensions -fasm-blocks -O1 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
    -I${CMAKE_CURRENT_SOURCE_DIR}/windows/freestanding)
set(host_source ${CMAKE_CURRENT_SOURCE_DIR}/windows/MsvcAbiHost.cpp)
set(helper_source ${PROJECT_SOURCE_DIR}/platform/entry_call_x86.cpp)
set(host_object ${CMAKE_CURRENT_BINARY_DIR}/MsvcAbiHost.obj)
set(helper_object ${CMAKE_CURRENT_BINARY_DIR}/MsvcEntryCall.obj)
set(host_program ${CMAKE_CURRENT_BINARY_DIR}/msvc_abi_host.exe)
add_custom_command(OUTPUT ${host_program}
  COMMAND ${host_compile} -c ${host_source} -o ${host_object}
  COMMAND ${host_compile} -c ${helper_source} -o ${helper_object}
  COMMAND ${ZOCAP_LLD_LINK} /nologo /entry:hostMain /subsystem:console /nodefaultlib ${host_link_options}
          /out:${host_program} ${host_object} ${helper_object} ${ZOCAP_MINGW_KERNEL32}
  DEPENDS ${host_source} ${helper_source} ${CMAKE_CURRENT_SOURCE_DIR}/windows/freestanding/cstdint
          ${PROJECT_SOURCE_DIR}/platform/entry_call.h
          ${PROJECT_SOURCE_DIR}/emulator/EmulatorControl.h ${PROJECT_SOURCE_DIR}/scanner/ScanApi.h
  COMMENT "Building the MSVC-ABI host (${host_target})"
  VERBATIM)
add_custom_target(msvc_abi_host ALL DEPENDS ${host_program})

add_executable(msvc_abi_host_program IMPORTED)
set_target_properties(msvc_abi_host_program PROPERTIES
  IMPORTED_LOCATION ${host_program} CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
zocap_add_test(windows_msvc_abi_host msvc_abi_host_program EACH_CONVENTION)

# The host, the tool, the tracer and the doctor with the libraries in a folder
# whose name the ANSI code page cannot spell, and in one deeper than 260
# characters (wine starts no program that deep, so there the programs sit in
# a short folder and find the scanner library on PATH). Wine reads such names
# under a UTF-8 locale.
if(TARGET zocap AND TARGET ftrScanAPI_tracer)
  set(names_root ${CMAKE_CURRENT_BINARY_DIR}/folder-names)
  set(deep_folder ${names_root}/deep)
  foreach(level RANGE 1 4)
    string(REPEAT "${level}" 59 segment)
    set(deep_folder "${deep_folder}/folder-${segment}")
  endforeach()
  string(REPLACE ";" "|" wine_command "${CMAKE_CROSSCOMPILING_EMULATOR}")
  foreach(kind non_ansi deep)
    if(kind STREQUAL non_ansi)
      set(folder "${names_root}/张伟")
      set(programs "${folder}")
    else()
      set(folder "${deep_folder}/张伟")
      set(programs "${names_root}/deep-programs")
    endif()
    add_test(NAME windows_folder_names.${kind}
      COMMAND ${CMAKE_COMMAND} "-DFOLDER=${folder}" "-DPROGRAMS=${programs}" "-DWINE=${wine_command}"
              -DHOST=${host_program} -DTOOL=$<TARGET_FILE:zocap> -DPLUGIN=$<TARGET_FILE:ZoCaptureFutronic>
              -DSCANNER_LIBRARY=${ZOCAP_EMULATOR_DIR}/ftrScanAPI.dll -DTRACER=$<TARGET_FILE:ftrScanAPI_tracer>
              -DSCENARIO=Z:${PROJECT_SOURCE_DIR}/tests/tool/touches.scenario
              -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/FolderNames.cmake)
    set_tests_properties(windows_folder_names.${kind} PROPERTIES ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8"
                         TIMEOUT 900)
  endforeach()
endif()
