# Compiled asset packages: a host tool packs a folder into C++ tables that
# register themselves at start-up.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

add_executable(tovalin_asset_packager "${PROJECT_SOURCE_DIR}/tools/AssetPackager.cpp")
target_link_libraries(tovalin_asset_packager PRIVATE OpenSSL::Crypto)

# Adds the package of every file below `folder` to `target`. Executables only:
# the registration is a static object that a static library would drop.
function(tovalin_add_asset_package target identifier folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  string(REPLACE "." "_" stem "${identifier}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.assets.cpp")
  add_custom_command(OUTPUT "${output}"
    COMMAND tovalin_asset_packager "${identifier}" "${folder}" "${output}"
    DEPENDS tovalin_asset_packager ${files}
    COMMENT "Packing asset package ${identifier}"
    VERBATIM)
  # Every package names its tables alike, so each stays a file of its own.
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE "${output}")
endfunction()
