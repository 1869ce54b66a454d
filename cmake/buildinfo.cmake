# The build's identity, taken when the build is configured: the source
# revision (git describe, "unknown" outside a git checkout) and the date
# (UTC; SOURCE_DATE_EPOCH, when set, fixes it for reproducible builds).
# Every commit or checkout changes git's HEAD reflog, which makes CMake
# configure again, so the revision follows the sources. The generated header
# is rewritten only when its content changes.
#   zarn_buildinfo(OUT_DIR) writes OUT_DIR/buildinfo_gen.h

function(zarn_buildinfo out_dir)
  set(ZARN_REVISION "unknown")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND rev)
      # A tag name may hold characters a C string literal would not take.
      string(REGEX REPLACE "[^A-Za-z0-9._+-]" "_" ZARN_REVISION "${rev}")
      foreach(f HEAD logs/HEAD)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${f}
                        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE rc ERROR_QUIET)
        if(rc EQUAL 0 AND EXISTS "${path}")
          set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
      endforeach()
    endif()
  endif()
  string(TIMESTAMP ZARN_BUILD_DATE "%Y-%m-%d" UTC)
  set(ZARN_VERSION "${PROJECT_VERSION}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/buildinfo_gen.h.in ${out_dir}/buildinfo_gen.h @ONLY)
endfunction()
