# cmake -DTOOL=zocap -DARGUMENT=--man -DOUTPUT=zocap.1 -P WriteToolOutput.cmake:
# what the tool prints for ARGUMENT, as the file OUTPUT.
execute_process(COMMAND ${TOOL} ${ARGUMENT} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${TOOL} ${ARGUMENT} failed: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
