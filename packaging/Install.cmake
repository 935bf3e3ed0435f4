# What `cmake --install` puts where. Components:
#   Plugin  the plug-in, the public header and the CMake package ZoCapture
#   Tool    zocap, its manual page and its bash completion
#   Docs    the documentation, the licence, the notices and the change log
# and, installed only when asked for by name (--component), each in a folder
# of its own: Emulator (a testing aid), Tracer (a support aid), Example.
include(CMakePackageConfigHelpers)


# Hosts load the plug-in at run time: no import library is installed.
install(TARGETS ZoCaptureFutronic
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Plugin
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Plugin
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ImportLibrary EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/include/ZoCapture.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Plugin)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZoCaptureConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/ZoCaptureConfig.cmake
  INSTALL_DESTINATION ${ZOCAP_PACKAGE_DIR}
  PATH_VARS ZOCAP_PLUGIN_INSTALL_PATH CMAKE_INSTALL_INCLUDEDIR)
# The plug-in's architecture must be the host's: the version file checks the
# pointer size.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/ZoCaptureConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/ZoCaptureConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/ZoCaptureConfigVersion.cmake
        DESTINATION ${ZOCAP_PACKAGE_DIR} COMPONENT Plugin)

if(TARGET zocap)
  install(TARGETS zocap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tool)
endif()
if(TARGET zocap_man_and_completion)
  install(FILES ${ZOCAP_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tool)
  install(FILES ${ZOCAP_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME zocap COMPONENT Tool)
endif()

# The documentation keeps the source tree's layout, so that the links between
# its files resolve where it is installed as they do in the sources; with it
# go the files those links point at.
function(zocap_install_docs folder)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder} COMPONENT Docs)
endfunction()
zocap_install_docs(. README.md LICENSE THIRD-PARTY-NOTICES.md CHANGELOG.md)
zocap_install_docs(docs INTEGRATION.md WINDOWS.md QUALITY.md RELEASE.md)
zocap_install_docs(docs/quality clean.png dryness.png wetness.png pressure.png offset.png area.png rotation.png
  blur.png noise.png)
zocap_install_docs(emulator SCENARIO.md EmulatorControl.h)
zocap_install_docs(emulator/scenarios demo.txt graded.txt)
zocap_install_docs(examples minimal_host.cpp)
zocap_install_docs(include ZoCapture.h)
zocap_install_docs(bench README.md)
zocap_install_docs(fuzz README.md)

# zocap_install_aid(target component folder note [files...]): a library that
# helps testing or support, in a folder of its own with a note saying what it
# is, so that it never lands next to a host by accident.
function(zocap_install_aid target component folder note)
  if(NOT TARGET ${target})
    return()
  endif()
  install(TARGETS ${target}
    RUNTIME DESTINATION ${folder} COMPONENT ${component} EXCLUDE_FROM_ALL
    LIBRARY DESTINATION ${folder} COMPONENT ${component} EXCLUDE_FROM_ALL
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ImportLibrary EXCLUDE_FROM_ALL)
  install(FILES ${note} DESTINATION ${folder} RENAME README.txt COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(ARGN)
    install(FILES ${ARGN} DESTINATION ${folder} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()

zocap_install_aid(ftrScanAPI Emulator emulator ${CMAKE_CURRENT_LIST_DIR}/emulator-README.txt
  ${PROJECT_SOURCE_DIR}/emulator/SCENARIO.md)
zocap_install_aid(ftrScanAPI_tracer Tracer tracer ${CMAKE_CURRENT_LIST_DIR}/tracer-README.txt)
zocap_install_aid(minimal_host Example examples ${CMAKE_CURRENT_LIST_DIR}/example-README.txt
  ${PROJECT_SOURCE_DIR}/examples/minimal_host.cpp)
