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

# The units are written here, not by CMake: CMake's unity sources include
# each member by its absolute path, so a second clone of the same commit
# compiled units whose text differed from the first clone's in every
# #include, and ccache (which keys an entry on the source's bytes) missed
# all of them. Here a unit names its members relative to the source folder,
# which every target has on its include path; a member the tests' include
# folder would shadow (tests/<same path>) keeps its absolute path. __FILE__
# is the same as before: the include folder given to the compiler joined
# with the member's path. Called once every target is defined; a target
# keeps CMake's own unity build when it is not in GROUP mode.
function(deeps_relocatable_unity target)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(mode ${target} UNITY_BUILD_MODE)
  if(NOT unity OR NOT mode STREQUAL "GROUP")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(kept)
  set(groups)
  foreach(source ${sources})
    if(IS_ABSOLUTE "${source}")
      set(path ${source})
    else()
      set(path ${source_dir}/${source})
    endif()
    get_source_file_property(group ${path} TARGET_DIRECTORY ${target} UNITY_GROUP)
    # As CMake's unity build: a source with options of its own, or one
    # asked to stay out, is compiled by itself.
    set(alone FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
        INCLUDE_DIRECTORIES HEADER_FILE_ONLY)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(NOT group OR alone OR NOT path MATCHES "\\.cpp$")
      list(APPEND kept ${source})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${group}" group)
    if(NOT DEFINED members_${group})
      list(APPEND groups ${group})
    endif()
    list(APPEND members_${group} ${path})
  endforeach()
  foreach(group ${groups})
    list(LENGTH members_${group} count)
    if(count LESS 2)
      list(APPEND kept ${members_${group}})
      continue()
    endif()
    set(text "/* Made by cmake/UnityBuild.cmake */\n")
    foreach(path ${members_${group}})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      if(relative MATCHES "^\\.\\./" OR EXISTS ${PROJECT_SOURCE_DIR}/tests/${relative})
        set(relative ${path})
      endif()
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(unit ${binary_dir}/DeepsUnity/${target}_${group}.cxx)
    # Written only when its text changed, so that configuring again
    # rebuilds nothing.
    set(written "")
    if(EXISTS ${unit})
      file(READ ${unit} written)
    endif()
    if(NOT written STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    list(APPEND kept ${unit})
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
endfunction()

function(deeps_relocatable_unity_all dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    deeps_relocatable_unity(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    deeps_relocatable_unity_all(${subdir})
  endforeach()
endfunction()
