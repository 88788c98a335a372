# Writes OUTPUT, the version header, from VERSION and the commit of SOURCE_DIR (or COMMIT).
if(NOT COMMIT)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty
                            --abbrev=12 --exclude=*
                    OUTPUT_VARIABLE COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(COMMIT "")
    endif()
  endif()
endif()
if(NOT COMMIT)
  set(COMMIT unknown)
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT [=[#pragma once
// Written by the build: the project's version and the commit it was built from.
#define HOX_VERSION "@VERSION@"
#define HOX_COMMIT "@COMMIT@"
#define HOX_VERSION_TEXT "@VERSION@ (commit @COMMIT@)"
]=] @ONLY)
