# The plug-in, its scanner library, the tracer and the tool used from a
# folder whose name the ANSI code page cannot spell, or whose path is longer
# than 260 characters, under wine with a UTF-8 locale.
#   FOLDER    the folder the libraries are put in (a Unix path)
#   PROGRAMS  the folder the programs are put in: FOLDER, or, where wine
#             cannot start a program so deep, a short one beside it
#   WINE      the command that runs a Windows program, its items joined by |
#   HOST TOOL PLUGIN SCANNER_LIBRARY TRACER SCENARIO  the files under test
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" wine "${WINE}")

file(REMOVE_RECURSE "${FOLDER}" "${PROGRAMS}")
file(MAKE_DIRECTORY "${FOLDER}/tracer/genuine" "${PROGRAMS}")
file(COPY "${PLUGIN}" "${SCANNER_LIBRARY}" DESTINATION "${FOLDER}")
file(COPY "${TRACER}" DESTINATION "${FOLDER}/tracer")
file(COPY "${SCANNER_LIBRARY}" DESTINATION "${FOLDER}/tracer/genuine")
file(COPY "${HOST}" "${TOOL}" DESTINATION "${PROGRAMS}")
get_filename_component(plugin_name "${PLUGIN}" NAME)
get_filename_component(host_name "${HOST}" NAME)
get_filename_component(tool_name "${TOOL}" NAME)
get_filename_component(folder_name "${FOLDER}" NAME)
# Drive Z: is wine's /.
set(folder "Z:${FOLDER}")
set(plugin "${folder}/${plugin_name}")
string(LENGTH "${folder}" folder_length)
message(STATUS "libraries in ${folder} (${folder_length} characters), programs in Z:${PROGRAMS}")

set(failures 0)
function(fail what output)
  message(SEND_ERROR "${what}\n${output}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

# run(<result prefix> <environment...> -- <program> <arguments...>)
function(run prefix)
  set(environment "")
  set(command "")
  set(in_command FALSE)
  foreach(item IN LISTS ARGN)
    if(item STREQUAL "--")
      set(in_command TRUE)
    elseif(in_command)
      list(APPEND command "${item}")
    else()
      list(APPEND environment "${item}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${wine} ${command}
    WORKING_DIRECTORY "${PROGRAMS}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
    TIMEOUT 300)
  set(${prefix}_result "${result}" PARENT_SCOPE)
  set(${prefix}_output "${output}${errors}" PARENT_SCOPE)
endfunction()

# Where the programs are elsewhere, the scanner library is found on PATH.
if(PROGRAMS STREQUAL FOLDER)
  set(search_path "WINEPATH=")
else()
  set(search_path "WINEPATH=${folder}")
endif()

# An independent host: the plug-in by its full path (in the form without a
# length limit when it is long), the scanner library by name.
if(folder_length LESS 240)
  set(host_plugin "${plugin}")
else()
  string(REPLACE "/" "\\" host_plugin "\\\\?\\${plugin}")
endif()
run(host "ZOCAP_PLUGIN=${host_plugin}" "${search_path}" -- "${PROGRAMS}/${host_name}")
if(NOT host_result EQUAL 0 OR NOT host_output MATCHES "all checks passed")
  fail("the host did not initialize and capture (exit ${host_result})" "${host_output}")
endif()

# The tool: the plug-in's own search finds the scanner library, and the
# images go into the folder.
run(capture "ZOCAP_EMULATOR_SCENARIO=${SCENARIO}" "${search_path}" --
    "${PROGRAMS}/${tool_name}" capture --plugin "${plugin}" --touches 1 --timeout 60 --out "${folder}/captures")
file(GLOB images "${FOLDER}/captures/*.png")
if(NOT capture_result EQUAL 0 OR NOT images)
  fail("zocap capture saved no image into ${folder}/captures (exit ${capture_result})" "${capture_output}")
endif()
if(NOT EXISTS "${FOLDER}/captures/index.html" OR capture_output MATCHES "cannot write")
  fail("zocap capture wrote no report into ${folder}/captures" "${capture_output}")
endif()

# The tracer in the folder forwards to the genuine library below it and
# logs into the folder.
run(traced "ZOCAP_EMULATOR_SCENARIO=${SCENARIO}" "ZOCAP_TRACE_LOG=${folder}/trace.log" "WINEPATH=" --
    "${PROGRAMS}/${tool_name}" capture --plugin "${plugin}" --scanner-lib "${folder}/tracer/ftrScanAPI.dll"
    --touches 1 --timeout 60 --out "${folder}/traced")
set(log "")
if(EXISTS "${FOLDER}/trace.log")
  file(READ "${FOLDER}/trace.log" log)
endif()
if(NOT traced_result EQUAL 0 OR NOT log MATCHES "genuine library [^\n]*${folder_name}[^\n]*genuine[^\n]* loaded"
   OR NOT log MATCHES "ftrScanGetFrame")
  fail("the tracer did not forward and log into ${folder}/trace.log (exit ${traced_result})"
       "${traced_output}\nlog:\n${log}")
endif()

# The doctor finds and checks the same files.
run(doctor "${search_path}" -- "${PROGRAMS}/${tool_name}" doctor --plugin "${plugin}")
if(NOT doctor_result EQUAL 0 OR NOT doctor_output MATCHES "would load: +[^\n]*${folder_name}"
   OR NOT doctor_output MATCHES "verdict: ready")
  fail("the doctor did not find the plug-in and its scanner library in ${folder} (exit ${doctor_result})"
       "${doctor_output}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the runs from ${folder} failed")
endif()
