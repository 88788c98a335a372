# Small helpers that every folder uses to declare its targets.

set(HOX_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# hox_add_library(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [DEFINE EXPORT_MACRO_DEFINE])
# A shared library whose public headers sit in its own folder. DEFINE names the macro that
# switches the library's export header to "exporting" while the library itself is built.
function(hox_add_library name)
  cmake_parse_arguments(ARG "" "DEFINE" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  if(ARG_DEFINE)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINE})
  endif()
endfunction()

# hox_add_module(name SOURCES ... [DEPS ...]): a screen module, loaded at run time with dlopen.
function(hox_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  # Modules live beside each other in lib/modules so that the host finds them by screen code.
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/modules)
endfunction()

# hox_add_executable(name SOURCES ... [DEPS ...])
function(hox_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
endfunction()

# hox_add_test(name SOURCES ... [DEPS ...] [GUI]): a GoogleTest executable, each case a CTest
# test. GUI tests get a QApplication on the offscreen platform; others a QCoreApplication.
function(hox_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE hox_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE hox_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest Qt6::Test)
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  # Where the tree and the build lie, for tests that start the programs or read sources.
  target_compile_definitions(${name} PRIVATE HOX_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                             HOX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
