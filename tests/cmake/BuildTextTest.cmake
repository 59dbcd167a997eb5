# The saved games' build text (cmake/BuildText.cmake) from each of its
# sources: SOURCE_DATE_EPOCH first, then the last commit's time, and in a
# tree without git the top-level CMakeLists.txt's time; each written as
# __DATE__ and __TIME__ are ("Mmm dd yyyy" then "hh:mm:ss", UTC, the day
# padded with a space). Run with cmake -DBUILD_TEXT_MODULE=<path> -DWORK=<folder> -P.
include(${BUILD_TEXT_MODULE})
# The work folder may lie inside this source's own repository: git looks
# no further up than it.
set(ENV{GIT_CEILING_DIRECTORIES} "${WORK}")

function(expect_text case wanted)
  file(READ "${WORK}/out/BuildText.h" header)
  string(FIND "${header}" "#define DEEPS_BUILD_TEXT \"${wanted}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${case}: wanted \"${wanted}\", got:\n${header}")
  endif()
endfunction()

# A tree without git: the CMakeLists.txt's time (5 March 2025, 07:08:09 UTC).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src")
file(WRITE "${WORK}/src/CMakeLists.txt" "")
execute_process(COMMAND touch -d "2025-03-05 07:08:09 UTC" "${WORK}/src/CMakeLists.txt" RESULT_VARIABLE touched)
if(NOT touched EQUAL 0)
  message(FATAL_ERROR "touch failed")
endif()
set(CMAKE_SOURCE_DIR "${WORK}/src")
unset(ENV{SOURCE_DATE_EPOCH})
deeps_build_text("${WORK}/out")
expect_text("no git" "Mar  5 202507:08:09")

# SOURCE_DATE_EPOCH wins (14 November 2023, 22:13:20 UTC).
set(ENV{SOURCE_DATE_EPOCH} 1700000000)
deeps_build_text("${WORK}/out")
expect_text("SOURCE_DATE_EPOCH" "Nov 14 202322:13:20")
unset(ENV{SOURCE_DATE_EPOCH})

# A repository: its last commit's committer time (1 January 2024, 00:00:05 UTC).
find_program(GIT git)
if(GIT)
  set(env ${CMAKE_COMMAND} -E env GIT_COMMITTER_DATE=2024-01-01T00:00:05Z GIT_AUTHOR_DATE=2024-01-01T00:00:05Z
    GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1)
  execute_process(COMMAND ${GIT} init -q WORKING_DIRECTORY "${WORK}/src" RESULT_VARIABLE a)
  execute_process(COMMAND ${GIT} add CMakeLists.txt WORKING_DIRECTORY "${WORK}/src" RESULT_VARIABLE b)
  execute_process(COMMAND ${env} ${GIT} -c user.name=t -c user.email=t@t commit -q -m t
    WORKING_DIRECTORY "${WORK}/src" RESULT_VARIABLE c)
  if(NOT a EQUAL 0 OR NOT b EQUAL 0 OR NOT c EQUAL 0)
    message(FATAL_ERROR "the test repository could not be made")
  endif()
  deeps_build_text("${WORK}/out")
  expect_text("git" "Jan  1 202400:00:05")
endif()
file(REMOVE_RECURSE "${WORK}")
