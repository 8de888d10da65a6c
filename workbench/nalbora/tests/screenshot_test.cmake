# Runs a workbench's picture program under a virtual display in a fresh
# working folder and checks what it reports (EXPECTED, by default the band
# workbench's lines) and the picture it saved.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config" "${WORK}/data")
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
file(REMOVE "${OUTPUT}")
set(ENV{XDG_CONFIG_HOME} "${WORK}/config")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
unset(ENV{QT_QPA_PLATFORM})
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${PROGRAM} ${OUTPUT} ${EXAMPLES}
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 110)
message(STATUS "stdout:\n${out}")
message(STATUS "stderr:\n${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the picture program ended with ${result}")
endif()
if(NOT DEFINED EXPECTED)
  set(EXPECTED "mounted: Nalbora.dll" "window: Bands 01" "converged: yes" "log ends:  " "saved: yes")
endif()
foreach(expected IN LISTS EXPECTED)
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the output lacks ${expected}")
  endif()
endforeach()
file(SIZE "${OUTPUT}" size)
if(size LESS 1000)
  message(FATAL_ERROR "the picture ${OUTPUT} is only ${size} bytes")
endif()
message(STATUS "saved ${OUTPUT} (${size} bytes)")
