# Sources are collected by folder so that a new file joins its target without
# touching the build files; CONFIGURE_DEPENDS re-runs the glob on each build.
function(tovalin_collect_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A folder without sources yet still gives a target that others can link.
macro(tovalin_add_library name sources)
  if("${sources}" STREQUAL "")
    add_library(${name} INTERFACE)
    set(TOVALIN_LIBRARY_SCOPE INTERFACE)
  else()
    add_library(${name} STATIC ${sources})
    set(TOVALIN_LIBRARY_SCOPE PUBLIC)
  endif()
endmacro()

# Batches a target's sources when unity builds are on (see TOVALIN_UNITY_BUILD),
# TOVALIN_UNITY_BATCH_SIZE at a time unless a size is given.
function(tovalin_use_unity_build target)
  set(batch_size ${TOVALIN_UNITY_BATCH_SIZE})
  if(ARGC GREATER 1)
    set(batch_size ${ARGV1})
  endif()
  if(TOVALIN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
endfunction()
