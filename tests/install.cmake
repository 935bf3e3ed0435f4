# cmake --install into an empty prefix, and a host project built against the
# installed package. Native builds only: the consumer is configured with the
# compiler of this build.
if(CMAKE_CROSSCOMPILING OR WIN32 OR NOT TARGET zocap)
  return()
endif()

add_test(NAME install_and_consume
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-and-consume
    -DCONSUMER_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}/install/consumer
    -DGENERATOR=${CMAKE_GENERATOR}
    -DCXX=${CMAKE_CXX_COMPILER}
    -DVERSION=${PROJECT_VERSION}
    -DSANITIZE=${ZOCAP_SANITIZE}
    -DPLUGIN_PATH=${ZOCAP_PLUGIN_INSTALL_PATH}
    "-DEXPECTED=include/ZoCapture.h;${CMAKE_INSTALL_BINDIR}/zocap;${ZOCAP_PACKAGE_DIR}/ZoCaptureConfig.cmake;${ZOCAP_PACKAGE_DIR}/ZoCaptureConfigVersion.cmake;${CMAKE_INSTALL_DOCDIR}/LICENSE;${CMAKE_INSTALL_DOCDIR}/THIRD-PARTY-NOTICES.md;${CMAKE_INSTALL_DOCDIR}/CHANGELOG.md;${CMAKE_INSTALL_DOCDIR}/docs/INTEGRATION.md;${CMAKE_INSTALL_MANDIR}/man1/zocap.1;${CMAKE_INSTALL_DATADIR}/bash-completion/completions/zocap"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/InstallAndConsume.cmake)
