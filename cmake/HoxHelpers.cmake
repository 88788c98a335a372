# Small helpers that every folder uses to declare its targets. Each one refuses arguments it
# does not know, names its target also as hox::<name> (link by that name, so that a misspelt
# dependency fails at configure time instead of becoming a linker flag) and builds with the
# project's warnings.

include(GenerateExportHeader)

set(HOX_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# Where the screen modules live, relative to the folder above bin/: the same in the build tree
# and in an installed prefix, so that the host finds them from where it runs.
set(HOX_MODULES_SUBDIR lib/${PROJECT_NAME}/modules)

# Fails the configure step when a helper was given an argument it does not take.
macro(_hox_check_arguments helper)
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${helper}: no value given for: ${ARG_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "${helper}: SOURCES is required")
  endif()
endmacro()

# The folder that a library's includes are written from: the source root for the libraries
# of the top folders ("vcl/Forms.h", "appserver/net/RpcServer.h"), modules/ for the screen
# modules ("hox00400/client/screen/Cli_Hox00400.h"), tests/ and bench/ for their support code
# ("support/LineClient.h").
function(_hox_include_root out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX MATCH "^(modules|tests|bench)(/|$)" top "${rel}")
  if(top)
    string(REGEX REPLACE "/$" "" top "${top}")
    set(${out} ${PROJECT_SOURCE_DIR}/${top} PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_SOURCE_DIR} PARENT_SCOPE)
  endif()
endfunction()

# Puts the include root of the current folder on the target's include path (PUBLIC for
# libraries, PRIVATE for programs).
function(_hox_include_path target scope)
  _hox_include_root(root)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Writes the export header of a shared library or module into its build folder, under the
# same relative path as the library's own headers ("vcl/VclExport.h"): the macro
# <BASE>_EXPORT marks what the library offers, everything else stays hidden.
function(_hox_export_header target base header)
  _hox_include_root(root)
  file(RELATIVE_PATH rel ${root} ${CMAKE_CURRENT_SOURCE_DIR})
  generate_export_header(${target} BASE_NAME ${base}
                         EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${rel}/${header})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/include)
endfunction()

# hox_add_library(name SOURCES ... EXPORT_HEADER FileName.h EXPORT_BASE BASE
#                 [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [COMPONENT component])
# A shared library whose headers its users include by their path from the include root; its
# export header is generated as FileName.h beside them, with the macro BASE_EXPORT. It is
# installed with COMPONENT (default libs, the package that server and desk share).
function(hox_add_library name)
  cmake_parse_arguments(ARG "" "EXPORT_HEADER;EXPORT_BASE;COMPONENT"
                        "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT libs)
  endif()
  _hox_check_arguments(hox_add_library)
  if(NOT ARG_EXPORT_HEADER OR NOT ARG_EXPORT_BASE)
    message(FATAL_ERROR "hox_add_library(${name}): EXPORT_HEADER and EXPORT_BASE are required")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(hox::${name} ALIAS ${name})
  _hox_include_path(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  _hox_export_header(${name} ${ARG_EXPORT_BASE} ${ARG_EXPORT_HEADER})
  # libhox<name>.so.<major> in the private library folder: a name no other package uses, and
  # a SONAME that changes when the libraries stop fitting the programs built on them.
  set_target_properties(${name} PROPERTIES OUTPUT_NAME hox${name} VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "${HOX_RPATH_LIBRARY}")
  install(TARGETS ${name} LIBRARY DESTINATION ${HOX_PRIVATE_LIBDIR} COMPONENT ${ARG_COMPONENT}
          NAMELINK_SKIP)
endfunction()

# hox_add_static_library(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library linked into programs and tests; it exports nothing. Its include root is on
# its users' include path.
function(hox_add_static_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  _hox_check_arguments(hox_add_static_library)
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(hox::${name} ALIAS ${name})
  _hox_include_path(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
endfunction()

# Carries a module's catalog (hal/ModuleCatalog.h), the JSON file `catalog`, as the plugin
# metadata of the module's file. moc runs here as an ordinary build step of its own, so that a
# new module or a changed catalog is always built again.
function(_hox_module_catalog target catalog)
  get_filename_component(json ${catalog} ABSOLUTE)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${target}_catalog/HoxModuleCatalog.h)
  file(CONFIGURE OUTPUT ${header} CONTENT [[
#pragma once
// Generated: the catalog of the module @target@ as the plugin metadata of its file.
#include <QObject>
#include "hal/ModuleCatalog.h"
class THoxModuleCatalog : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID HOX_MODULE_CATALOG_IID FILE "@json@")
};
]] @ONLY)
  qt6_wrap_cpp(catalog_moc ${header} TARGET ${target} DEPENDS ${json})
  set_source_files_properties(${catalog_moc} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  target_sources(${target} PRIVATE ${catalog_moc})
endfunction()

# hox_add_server_part(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [TEST_ONLY])
# A module's server part: a static library (<name>_objects) that registers its server objects
# and schema steps with the server at static initialisation. Linking hox::<name> links that
# library whole, so that its registration is kept although nothing calls into it; link it only
# that way. Unless TEST_ONLY, the part is listed in the global property HOX_SERVER_PARTS, which
# the root links into the server program.
function(hox_add_server_part name)
  cmake_parse_arguments(ARG "TEST_ONLY" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  _hox_check_arguments(hox_add_server_part)
  set(private)
  if(ARG_PRIVATE_DEPS)
    set(private PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  endif()
  hox_add_static_library(${name}_objects SOURCES ${ARG_SOURCES}
    PUBLIC_DEPS hox::hox_server_parts ${ARG_PUBLIC_DEPS} ${private})
  add_library(${name} INTERFACE)
  add_library(hox::${name} ALIAS ${name})
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_objects>")
  if(NOT ARG_TEST_ONLY)
    set_property(GLOBAL APPEND PROPERTY HOX_SERVER_PARTS hox::${name})
  endif()
endfunction()

# hox_add_module(name SOURCES ... EXPORT_HEADER FileName.h EXPORT_BASE BASE [DEPS ...]
#                [CATALOG file.json] [OUTPUT_DIR dir]): a screen module, loaded at run time
# with dlopen, that says what it offers in its catalog. Modules
# live beside each other in HOX_MODULES_SUBDIR (or OUTPUT_DIR, for modules that only tests
# load), where the host finds them.
function(hox_add_module name)
  cmake_parse_arguments(ARG "" "EXPORT_HEADER;EXPORT_BASE;OUTPUT_DIR;CATALOG" "SOURCES;DEPS"
                        ${ARGN})
  _hox_check_arguments(hox_add_module)
  add_library(${name} MODULE ${ARG_SOURCES})
  add_library(hox::${name} ALIAS ${name})
  _hox_include_path(${name} PUBLIC)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  if(ARG_EXPORT_HEADER OR ARG_EXPORT_BASE)
    if(NOT ARG_EXPORT_HEADER OR NOT ARG_EXPORT_BASE)
      message(FATAL_ERROR "hox_add_module(${name}): give both EXPORT_HEADER and EXPORT_BASE")
    endif()
    _hox_export_header(${name} ${ARG_EXPORT_BASE} ${ARG_EXPORT_HEADER})
  endif()
  if(ARG_CATALOG)
    _hox_module_catalog(${name} ${ARG_CATALOG})
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/${HOX_MODULES_SUBDIR})
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
                                           INSTALL_RPATH "${HOX_RPATH_MODULE}")
endfunction()

# hox_add_executable(name SOURCES ... [DEPS ...])
function(hox_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  _hox_check_arguments(hox_add_executable)
  add_executable(${name} ${ARG_SOURCES})
  add_executable(hox::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${HOX_RPATH_PROGRAM}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  _hox_include_path(${name} PRIVATE)
endfunction()

# hox_add_test(name SOURCES ... [DEPS ...] [GUI]): a GoogleTest executable, each case a CTest
# test. GUI tests get a QApplication on the offscreen platform; others a QCoreApplication.
function(hox_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
  _hox_check_arguments(hox_add_test)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${HOX_RPATH_PROGRAM}")
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE hox::hox_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE hox::hox_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest Qt6::Test)
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  _hox_include_path(${name} PRIVATE)
  # Where the tree and the build lie, for tests that start the programs or read sources.
  target_compile_definitions(${name} PRIVATE HOX_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                             HOX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# hox_add_fuzzer(name SOURCES ... [DEPS ...] CORPUS folder): a fuzz target (it defines
# LLVMFuzzerTestOneInput). In the fuzz build (HOX_FUZZ, clang) it is a libFuzzer program;
# elsewhere it replays its seed corpus, as a test of the suite.
function(hox_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  _hox_check_arguments(hox_add_fuzzer)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "${HOX_RPATH_PROGRAM}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${HOX_WARNINGS})
  _hox_include_path(${name} PRIVATE)
  if(HOX_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    add_test(NAME ${name}.seeds COMMAND ${name} ${ARG_CORPUS})
  endif()
  set_property(GLOBAL APPEND PROPERTY HOX_FUZZERS ${name})
endfunction()
