# The project's version and the commit it was built from, for --version and the server's
# first log line. The commit is read at every build (not only at configure time), and the
# header changes only when the commit does, so an unchanged tree rebuilds nothing. A source
# tree without git history says "unknown" unless HOX_COMMIT names the commit.
set(HOX_COMMIT "" CACHE STRING "Commit the sources come from, when they are not a git checkout")
set(_hox_version_dir ${CMAKE_BINARY_DIR}/include/version)
add_custom_target(hox_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DCOMMIT=${HOX_COMMIT} -DOUTPUT=${_hox_version_dir}/hox/Version.h
          -P ${PROJECT_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${_hox_version_dir}/hox/Version.h
  VERBATIM)
add_library(hox_version INTERFACE)
add_library(hox::hox_version ALIAS hox_version)
target_include_directories(hox_version INTERFACE ${_hox_version_dir})
add_dependencies(hox_version hox_version_header)
