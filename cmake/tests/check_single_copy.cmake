# Fails when one of LIBRARIES defines a symbol of platform_core itself: the
# layer's process-wide state (current prompt, installation root) must exist
# once, in libplatform_core.so, not once per library that uses it.
# -DNM=... -DCORE=<libplatform_core.so> -DLIBRARIES=<a;b;...>
function(core_definitions file out)
  execute_process(COMMAND ${NM} -D -C --defined-only ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}")
  endif()
  # Strong definitions (code, data) in namespace platform but not platform::ui.
  string(REGEX MATCHALL "[0-9a-f]+ [TDB] platform::[^\n]*" found "${text}")
  list(FILTER found EXCLUDE REGEX " platform::ui::")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

core_definitions(${CORE} core)
list(FILTER core INCLUDE REGEX "installation_root")
if(NOT core)
  message(FATAL_ERROR "${CORE} does not define platform::installation_root()")
endif()
foreach(library ${LIBRARIES})
  core_definitions(${library} copies)
  if(copies)
    list(GET copies 0 first)
    message(FATAL_ERROR "${library} holds its own copy of platform_core: ${first}")
  endif()
endforeach()
