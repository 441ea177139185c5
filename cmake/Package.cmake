# Installation and the distributed zip.
#
#   cmake --install BUILD --prefix DIR
#       DIR/Glyphtrove/Glyphtrove.lmd and DIR/Glyphtrove/Glyphtrove_Help.htm,
#       nothing else: the folder a host's plug-in directory takes.
#   cmake --build BUILD --target package
#       Glyphtrove-<version>-win32.zip in BUILD, holding that same folder.
#   cmake --install BUILD --prefix DIR --component tools
#       DIR/tools/glyphhost.exe, the host stand-in; never part of the above.

set(GLYPHTROVE_PLUGIN_FOLDER ${PROJECT_NAME})

# MinGW writes an import library beside the module. Nothing links against it
# (the host loads the module by path), so it goes into a component of its own
# that no install or package takes.
install(TARGETS Glyphtrove
  RUNTIME DESTINATION ${GLYPHTROVE_PLUGIN_FOLDER} COMPONENT plugin
  ARCHIVE DESTINATION lib COMPONENT import_library EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/plugin/Glyphtrove_Help.htm
  DESTINATION ${GLYPHTROVE_PLUGIN_FOLDER} COMPONENT plugin)

if(TARGET glyphhost)
  install(TARGETS glyphhost RUNTIME DESTINATION tools COMPONENT tools EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
# The zip's top level is the plug-in folder itself, not a folder named after the zip.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Only the plug-in component goes into the zip, whatever else gets install rules.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};plugin;/")
include(CPack)
