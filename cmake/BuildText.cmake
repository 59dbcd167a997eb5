# The saved games' build text: a saved game is read back only by a build
# of the same source, and "the same source" is told by a time, written as
# the compiler's __DATE__ and __TIME__ are ("Mmm dd yyyy" then "hh:mm:ss",
# UTC), so that the field and its format stay as they were. The time is,
# in this order:
#   1. SOURCE_DATE_EPOCH from the environment at configure time (seconds
#      since 1970, as reproducible builds set it);
#   2. the committer time of the source tree's last commit (git);
#   3. without git or a repository (a source archive), the modification
#      time of this tree's top-level CMakeLists.txt: an archive made by
#      git archive stamps every file with its commit's time.
# It is fixed when the build folder is configured and written to a header
# of the build folder (generated/BuildText.h, DEEPS_BUILD_TEXT), which
# only the saved games' source reads: g++ and clang builds of one source,
# and a rebuild, read each other's saves. A new commit configures the
# build folder again (the repository's HEAD log is a configure input).
function(deeps_build_text out_dir)
  set(epoch "")
  set(origin "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(origin "SOURCE_DATE_EPOCH")
  endif()
  find_program(DEEPS_GIT_PROGRAM git)
  if(DEEPS_GIT_PROGRAM)
    execute_process(COMMAND ${DEEPS_GIT_PROGRAM} rev-parse --git-path logs/HEAD
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE head_log RESULT_VARIABLE status
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND head_log)
      if(NOT IS_ABSOLUTE "${head_log}")
        set(head_log "${CMAKE_SOURCE_DIR}/${head_log}")
      endif()
      if(EXISTS "${head_log}" AND NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
      endif()
    endif()
    if(epoch STREQUAL "")
      execute_process(COMMAND ${DEEPS_GIT_PROGRAM} log -1 --format=%ct
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit_time RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(epoch "${commit_time}")
        set(origin "the last commit")
      endif()
    endif()
  endif()
  if(epoch STREQUAL "")
    file(TIMESTAMP "${CMAKE_SOURCE_DIR}/CMakeLists.txt" epoch "%s" UTC)
    set(origin "the time of CMakeLists.txt (no git repository)")
  endif()
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set, which is
  # how a given time is formatted here.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(had_saved FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(had_saved TRUE)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP month "%m" UTC)
  string(TIMESTAMP day "%d" UTC)
  string(TIMESTAMP rest "%Y%H:%M:%S" UTC)
  if(had_saved)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  # The month's name in English whatever the locale, and the day padded
  # with a space, as __DATE__ writes them.
  set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR index "${month} - 1")
  list(GET names ${index} name)
  string(REGEX REPLACE "^0" " " day "${day}")
  set(DEEPS_BUILD_TEXT "${name} ${day} ${rest}")
  message(STATUS "Saved games' build text: \"${DEEPS_BUILD_TEXT}\" (from ${origin})")
  file(CONFIGURE OUTPUT "${out_dir}/BuildText.h" CONTENT
    "#pragma once\n// Made by cmake/BuildText.cmake when the build folder was configured.\n#define DEEPS_BUILD_TEXT \"${DEEPS_BUILD_TEXT}\"\n")
endfunction()
