# The layer check. When the root folder is done, every target of the project's own folders goes
# into a graph file in the build folder; the test LayerCheck runs tools/layercheck on it, the
# sources and the order in docs/layers.md.
#
# The graph file, one line a target:  <target> <type> <folder> [<dependency>...]
# <folder> is the target's SOURCE_DIR relative to the project root ("." for the root itself);
# the dependencies are its direct link libraries that are targets of the project (imported and
# outside targets are left out). The checker's fixtures hold graph files written by hand in it.

set(TARNBY_LAYER_GRAPH ${PROJECT_BINARY_DIR}/layers.graph)

# The targets of `dir` and of every folder below it that lies inside the project.
function(_tarnby_layer_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${sub}" NORMALIZE inside)
    if(inside)
      _tarnby_layer_targets(${sub} below)
      list(APPEND found ${below})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The target a link item names, or "" for anything else (a path, a flag, a directory marker).
# A generator expression around the name ($<LINK_ONLY:x>, $<$<CONFIG:Debug>:x>) is taken off.
function(_tarnby_layer_link_target item out)
  while(item MATCHES "^\\$<(.*)>$")
    set(inner "${CMAKE_MATCH_1}")
    if(inner MATCHES "^[A-Za-z_]+:(.*)$" OR inner MATCHES "^\\$<[^>]*>:(.*)$")
      set(item "${CMAKE_MATCH_1}")
    else()
      break()
    endif()
  endwhile()
  set(${out} "" PARENT_SCOPE)
  if(NOT item MATCHES "^::@" AND TARGET "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    set(${out} ${item} PARENT_SCOPE)
  endif()
endfunction()

function(_tarnby_write_layer_graph)
  _tarnby_layer_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "# <target> <type> <folder> [<dependency>...], written by cmake/Layers.cmake\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    if(NOT links)
      set(links "")
    endif()
    set(deps "")
    foreach(item IN LISTS links)
      _tarnby_layer_link_target("${item}" dep)
      if(NOT dep STREQUAL "" AND dep IN_LIST targets AND NOT dep IN_LIST deps)
        list(APPEND deps ${dep})
      endif()
    endforeach()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    if(folder MATCHES "[ \t]")
      # The graph file splits on white space; such a folder would be misread.
      message(WARNING "layer check: the folder \"${folder}\" of ${target} holds white space; the target is left out of ${TARNBY_LAYER_GRAPH}")
      continue()
    endif()
    list(JOIN deps " " deps)
    string(STRIP "${target} ${type} ${folder} ${deps}" line)
    string(APPEND lines "${line}\n")
  endforeach()
  file(WRITE ${TARNBY_LAYER_GRAPH} "${lines}")

  if(TARNBY_TESTS AND TARGET layercheck)
    add_test(NAME LayerCheck
             COMMAND layercheck --root ${PROJECT_SOURCE_DIR} --graph ${TARNBY_LAYER_GRAPH}
                                --order ${PROJECT_SOURCE_DIR}/docs/layers.md)
  endif()
endfunction()

# Deferred to the end of the root folder, so that every add_subdirectory and link of the root
# is in, wherever this file is included.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tarnby_write_layer_graph)

