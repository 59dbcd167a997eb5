# Unity build of the libraries (DEEPS_LIBRARY_UNITY_BUILD): the sources that
# cmake/UnityGroups.cmake puts into one unit are compiled as one translation
# unit, so the headers they share are parsed (or the precompiled header
# loaded), and the inline code they share compiled, once per unit instead of
# once per source. A unit holds sources of one folder that define no
# file-scope name twice; scripts/unity_groups.py makes the list, and a source
# it does not name (a file added since) is compiled by itself.
#
# When a unity build stops compiling with a redefinition or an ambiguity
# (two sources of one unit now define the same file-scope name), run
#   python3 scripts/unity_groups.py
# and commit cmake/UnityGroups.cmake; -DDEEPS_LIBRARY_UNITY_BUILD=OFF compiles
# every source by itself.
function(deeps_unity_group target unit)
  if(NOT DEEPS_LIBRARY_UNITY_BUILD OR NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(members)
  foreach(source ${ARGN})
    set(path ${PROJECT_SOURCE_DIR}/${source})
    # The target's own list names its sources by the path it was given.
    if(path IN_LIST sources OR source IN_LIST sources)
      list(APPEND members ${path})
    else()
      file(RELATIVE_PATH relative ${source_dir} ${path})
      if(relative IN_LIST sources)
        list(APPEND members ${path})
      endif()
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${unit})
  # A source is now an included file, and g++ warns of every class in it that
  # holds a type of an anonymous namespace, a hazard only in a header shared
  # by several units.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)
