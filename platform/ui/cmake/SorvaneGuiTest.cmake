# sorvane_add_gui_test(NAME name SOURCES ... LIBS ...)
# A GoogleTest executable for widgets.  It gets a main of its own that
# creates the QApplication, selects the offscreen platform when no other is
# set, and points XDG_CONFIG_HOME at a fresh folder for the run (settings
# never touch the user's own).  Its cases carry the label "gui".  Otherwise
# as sorvane_add_test, BUILD_TESTING off included.  Available to every
# folder added after platform/ui.
include_guard(GLOBAL)
set(SORVANE_GUI_TEST_MAIN "${CMAKE_CURRENT_LIST_DIR}/../testing/gui_test_main.cpp" CACHE INTERNAL
    "main() of the widget tests")

function(sorvane_add_gui_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${SORVANE_GUI_TEST_MAIN})
  if(NOT BUILD_TESTING)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set_target_properties(${T_NAME} PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  sorvane_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} platform_ui Qt6::Widgets GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    SORVANE_STAGE_DIR="${SORVANE_STAGE_DIR}"
    SORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(NOT BUILD_TESTING)
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
endfunction()
