# Installs a build tree into an empty prefix, checks what landed there, and
# builds and runs a consumer project against it:
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_SOURCE=... -DGENERATOR=...
#         -DCXX=... -DVERSION=x.y.z -DPLUGIN_PATH=<relative to the prefix>
#         -DEXPECTED=<files relative to the prefix, ;-separated> [-DSANITIZE=<sanitizers>]
#         -P InstallAndConsume.cmake
# A sanitized plug-in takes its runtime from the host, so the consumer of a
# sanitized build is built with the same sanitizers.
foreach(input BUILD_DIR WORK_DIR CONSUMER_SOURCE GENERATOR CXX VERSION PLUGIN_PATH EXPECTED)
  if(NOT ${input})
    message(FATAL_ERROR "InstallAndConsume.cmake needs -D${input}=...")
  endif()
endforeach()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run_step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Everything an integrator needs, and no testing or support aid.
foreach(expected ${PLUGIN_PATH} ${EXPECTED})
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "cmake --install did not install ${expected}")
  endif()
endforeach()
foreach(unexpected emulator tracer)
  if(EXISTS ${prefix}/${unexpected})
    message(FATAL_ERROR "cmake --install installed ${unexpected}/, which only a release asks for")
  endif()
endforeach()

# The tool finds the plug-in in the installed tree's library folder.
run_step("the installed zocap --version" ${prefix}/bin/zocap --version)
if(NOT step_output MATCHES "^zocap ${VERSION}\nplug-in ${VERSION}: ([^\n]+)\n$")
  message(FATAL_ERROR "the installed zocap --version printed:\n${step_output}")
endif()
file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
file(REAL_PATH "${prefix}/${PLUGIN_PATH}" installed)
if(NOT loaded STREQUAL installed)
  message(FATAL_ERROR "the installed zocap loaded ${loaded}, not the installed plug-in ${installed}")
endif()

set(sanitizer_flags "")
if(SANITIZE)
  set(sanitizer_flags -DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE} -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()
run_step("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/consumer -G ${GENERATOR}
         -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
         ${sanitizer_flags})
run_step("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run_step("running the consumer" ${WORK_DIR}/consumer/consumer_host)
if(NOT step_output MATCHES "^[1-9][0-9]* sensors, capture object handed out\n$")
  message(FATAL_ERROR "the consumer printed:\n${step_output}")
endif()
message(STATUS "installed into ${prefix}; the consumer said: ${step_output}")
