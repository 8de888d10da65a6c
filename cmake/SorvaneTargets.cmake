# Helpers shared by every folder: warnings, tests, staging.
include(GNUInstallDirs)
find_package(GTest REQUIRED)
include(GoogleTest)

set(SORVANE_WARNINGS -Wall -Wextra)

# sorvane_warnings(target): our own code compiles with warnings on.
function(sorvane_warnings target)
  target_compile_options(${target} PRIVATE ${SORVANE_WARNINGS})
endfunction()

# sorvane_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable per library or subsystem; its cases are registered
# with CTest individually.  Executables go to the build tree's tests/ folder,
# never into the staged bin/.  With BUILD_TESTING off a test executable is
# still defined (folders may add to it) but left out of the default build
# and not registered with CTest.
function(sorvane_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT BUILD_TESTING)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  sorvane_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_definitions(${T_NAME} PRIVATE
    SORVANE_STAGE_DIR="${SORVANE_STAGE_DIR}"
    SORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(NOT BUILD_TESTING)
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    # ctest runs the tests side by side: the BLAS's own threads would only
    # busy-wait against each other.  The engine's k-point loops run on two
    # threads, so that every engine test goes through them without taking
    # the machine.
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${SORVANE_BLAS_THREADS_ENV}"
      ENVIRONMENT_MODIFICATION "OMP_NUM_THREADS=set:2"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
endfunction()

# SORVANE_GL_TEST_PRELOAD: put before an OpenGL test program that runs under
# a virtual display.  Under AddressSanitizer it keeps Mesa's software driver
# (swrast_dri.so, what the virtual display gives) loaded to the end of the
# process: the driver is unloaded when the display closes, and the blocks
# it still held would then be reported as leaks from a module without a
# name.  With the module in place its state is reachable from it, and what
# it drops itself is named after it and suppressed by that module only
# (scripts/sanitizer-leaks.supp).  Empty in other builds.
set(SORVANE_GL_TEST_PRELOAD "")
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  find_file(SORVANE_SWRAST_DRIVER swrast_dri.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(SORVANE_SWRAST_DRIVER)
    set(_preload "${SORVANE_SWRAST_DRIVER}")
    # g++ links the sanitizer's runtime as a shared library, which must come
    # first among the preloaded ones.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                      OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(_preload "${_asan} ${_preload}")
    endif()
    set(SORVANE_GL_TEST_PRELOAD env "LD_PRELOAD=${_preload}")
  endif()
endif()
