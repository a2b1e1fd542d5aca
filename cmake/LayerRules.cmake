# The dependency direction is one way: app -> views, app and cli -> operations -> engine, and
# all of them -> the shared helpers (engine/base), which depend on nothing of the project.
# These checks read every source of a layer when CMake configures, and every source is a
# configure dependency, so an edit that breaks a rule fails the next build.

# torva_forbid_includes(DIR REGEX WHY): no file of DIR (recursively) has an #include line
# matching REGEX.
function(torva_forbid_includes dir regex why)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  foreach(source IN LISTS sources)
    file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${regex})")
    if(hits)
      list(GET hits 0 hit)
      message(FATAL_ERROR "${source}: ${why}: ${hit}")
    endif()
  endforeach()
endfunction()

# torva_forbid_links(TARGET REGEX WHY): TARGET links no library matching REGEX.
function(torva_forbid_links target regex why)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(library MATCHES "${regex}")
      message(FATAL_ERROR "${target} links ${library}: ${why}")
    endif()
  endforeach()
endfunction()

set(TORVA_ENGINE_HEADERS "Torva\\.h|TorvaClasses\\.h|TorvaZlib\\.h|internal/|[^\"]*engine/")
set(TORVA_QT_HEADERS "Q[A-Za-z]+|Qt[A-Za-z]+/|ui_")
# The shared helpers below the engine include only standard and POSIX headers and each other.
function(torva_allow_only_includes dir regex why)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(${regex})")
        message(FATAL_ERROR "${source}: ${why}: ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()
torva_allow_only_includes(${PROJECT_SOURCE_DIR}/engine/base "<[a-z0-9_/.]+>|\"base_[a-z_]+\\.h\""
                          "the shared helpers include only standard and POSIX headers and each other")
torva_forbid_links(torva_base "^(torva_|Qt|ZLIB)" "the shared helpers link nothing of the project, Qt or the codecs")
torva_forbid_includes(${PROJECT_SOURCE_DIR}/engine "${TORVA_QT_HEADERS}" "the engine never includes Qt")
torva_forbid_includes(${PROJECT_SOURCE_DIR}/operations "${TORVA_QT_HEADERS}" "the shared layer never includes Qt")
torva_forbid_includes(${PROJECT_SOURCE_DIR}/cli "${TORVA_QT_HEADERS}" "torva-cli never includes Qt")
torva_forbid_includes(${PROJECT_SOURCE_DIR}/views "${TORVA_ENGINE_HEADERS}" "the views never include the engine")
torva_forbid_links(torva_operations "Qt" "the shared layer links the engine and no Qt")
torva_forbid_links(torva_engine "Qt|torva_operations" "the engine links no Qt and no layer above it")
if(TARGET torva_views)
  torva_forbid_links(torva_views "torva_engine|torva_operations" "the views never use the engine")
endif()
