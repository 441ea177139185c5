# Installation and the distributed zip.
#
#   cmake --install BUILD --prefix DIR
#       DIR/Glyphtrove/Glyphtrove.lmd, DIR/Glyphtrove/Glyphtrove_Help.htm and
#       DIR/Glyphtrove/Lua-COPYRIGHT.txt, the licence notice of the Lua library
#       in the module (cmake/LuaNotice.cmake), nothing else: the folder a
#       host's plug-in directory takes. A test build warns that its module
#       must not go into a host.
#   cmake --build BUILD --target zip
#       BUILD/Glyphtrove-<version>-win32.zip, holding that same folder; a test
#       build's zip is Glyphtrove-<version>-win32-TEST-BUILD.zip, a build on
#       another C run-time than msvcrt names it after win32 (-win32-msvcr71).
#       The same commit gives the same bytes (cmake/package_zip.sh).
#   cmake --install BUILD --prefix DIR --component tools
#       DIR/tools/glyphhost.exe, the host stand-in; never part of the above.
#
# A checking build (GLYPHTROVE_CHECKING) is never packaged: it has no zip
# target, and cmake --install refuses it.
#
# BUILD/build-info.txt tells scripts what the build makes, one NAME=VALUE a
# line (scripts/lib/build_info.sh reads it): NAME, VERSION, KIND (test or
# production), CHECKING (1 for a checking build, else 0), CRT
# (GLYPHTROVE_CRT), MODULE_FILE, HELP_FILE and SCRIPT_TABLE (the module's and
# the help page's file names and the script table's name,
# cmake/BuildInfo.cmake), ZIP (the zip's file name, empty for a checking
# build), MODULE (the module's path), HELP_PAGE (the help page's path),
# NOTICE (the path of the Lua licence notice that goes with them) and
# GLYPHHOST (glyphhost's path).

# glyphtrove_write_build_info(ZIP): BUILD/build-info.txt.
function(glyphtrove_write_build_info zip)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/build-info.txt CONTENT
"NAME=${PROJECT_NAME}
VERSION=${PROJECT_VERSION}
KIND=${GLYPHTROVE_BUILD_KIND}
CHECKING=${GLYPHTROVE_CHECKING_BUILD}
CRT=${GLYPHTROVE_CRT}
MODULE_FILE=${GLYPHTROVE_MODULE_FILE}
HELP_FILE=${GLYPHTROVE_HELP_FILE}
SCRIPT_TABLE=${GLYPHTROVE_SCRIPT_TABLE}
ZIP=${zip}
MODULE=$<TARGET_FILE:Glyphtrove>
HELP_PAGE=${GLYPHTROVE_HELP_PAGE}
NOTICE=${GLYPHTROVE_LUA_NOTICE}
GLYPHHOST=$<TARGET_FILE:glyphhost>
")
endfunction()

if(GLYPHTROVE_CHECKING_BUILD)
  foreach(component plugin tools)
    install(CODE "message(FATAL_ERROR \"This is a CHECKING BUILD: its programs stop at faults that the \"
                  \"checks compiled into them find, and nothing of it is ever installed or packaged. \"
                  \"For a host, build with scripts/release and the official Lua 5.0.2 release.\")"
      COMPONENT ${component})
  endforeach()
  set(GLYPHTROVE_ZIP_NAME "")
  glyphtrove_write_build_info("")
  return()
endif()

set(GLYPHTROVE_PLUGIN_FOLDER ${PROJECT_NAME})

# MinGW writes an import library beside the module. Nothing links against it
# (the host loads the module by path), so it goes into a component of its own
# that no install or package takes.
install(TARGETS Glyphtrove
  RUNTIME DESTINATION ${GLYPHTROVE_PLUGIN_FOLDER} COMPONENT plugin
  ARCHIVE DESTINATION lib COMPONENT import_library EXCLUDE_FROM_ALL)
install(FILES ${GLYPHTROVE_HELP_PAGE} ${GLYPHTROVE_LUA_NOTICE}
  DESTINATION ${GLYPHTROVE_PLUGIN_FOLDER} COMPONENT plugin)
if(GLYPHTROVE_TEST_BUILD)
  install(CODE "message(WARNING \"This is a TEST BUILD on the project's Lua 5.0 stand-in: its module \"
                \"must not be installed into a host. For a host, build with scripts/release and \"
                \"the official Lua 5.0.2 release.\")"
    COMPONENT plugin)
endif()

install(TARGETS glyphhost RUNTIME DESTINATION tools COMPONENT tools EXCLUDE_FROM_ALL)

# A module for a host on another C run-time than msvcrt.dll names it in the
# zip's name: Glyphtrove-<version>-win32-msvcr71.zip.
set(_zip_stem ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
if(NOT GLYPHTROVE_CRT_DEFAULT)
  string(APPEND _zip_stem -${GLYPHTROVE_CRT})
endif()
if(GLYPHTROVE_TEST_BUILD)
  set(GLYPHTROVE_ZIP_NAME ${_zip_stem}-TEST-BUILD.zip)
else()
  set(GLYPHTROVE_ZIP_NAME ${_zip_stem}.zip)
endif()

# The zip is made on request, every time: its entries' times come from the
# commit, which can change without any file of the build changing.
add_custom_target(zip
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/package_zip.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
          ${PROJECT_BINARY_DIR}/${GLYPHTROVE_ZIP_NAME} ${PROJECT_SOURCE_DIR}
  COMMENT "Packing ${GLYPHTROVE_ZIP_NAME}"
  VERBATIM)
add_dependencies(zip Glyphtrove)

glyphtrove_write_build_info(${GLYPHTROVE_ZIP_NAME})
