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
