# What this build is: its name and version, taken from project() alone, the
# names derived from them, the maker's details, and whether it is a test
# build. Everything else takes these facts from here: CMake code from the
# variables, C, C++ and the resource compiler from build_info.h, scripts
# from BUILD/build-info.txt (cmake/Package.cmake).
#
# A build on the project's own Lua 5.0 stand-in is a test build: its Lua
# functions read a lua_State with the stand-in's layout, so the module cannot
# work in a host, whose states are the official release's. The default build
# (lua50/) always is one. A release folder (GLYPHTROVE_LUA_SOURCE_DIR) is taken
# for the official release only when its lua.h names "Lua 5.0.2" (checked by
# Lua50Release.cmake) and lacks the stand-in's mark, the definition
# LUA_STAND_IN: a release-shaped folder made from lua50/ carries that header
# and so still gives a test build.
#
# A checking build (GLYPHTROVE_CHECKING, cmake/Checking.cmake) is a test
# build on any Lua: its checks stop a host's process at a fault, and
# nothing of it is ever packaged.
#
# Sets, for the rest of the project:
#   GLYPHTROVE_MODULE_FILE          the module's file name, "Glyphtrove.lmd"
#   GLYPHTROVE_HELP_FILE            the help page's file name, beside the module
#   GLYPHTROVE_SCRIPT_TABLE         the global table scripts call the action through
#   GLYPHTROVE_PRODUCT, GLYPHTROVE_COMPANY, GLYPHTROVE_WEB, GLYPHTROVE_EMAIL,
#   GLYPHTROVE_COPYRIGHT            the maker's details, for the author text,
#                                   the version resource and the help page
#   GLYPHTROVE_TEST_BUILD           1 for a test build, 0 for a production build
#   GLYPHTROVE_TEST_BUILD_NOTE      what a test build's SpecialBuild entry says
#   GLYPHTROVE_CHECKING_BUILD       1 for a checking build, else 0
#   GLYPHTROVE_BUILD_KIND           the same as a word: test or production
#   GLYPHTROVE_VERSION_NUMBERS      the version as four numbers, "1,0,0,0"
# and the interface library glyphtrove_build_info, whose include folder holds
# build_info.h (cmake/build_info.h.in) with the same facts for C, C++ and
# the resource compiler.

set(GLYPHTROVE_MODULE_FILE ${PROJECT_NAME}.lmd)
set(GLYPHTROVE_HELP_FILE ${PROJECT_NAME}_Help.htm)
set(GLYPHTROVE_SCRIPT_TABLE ${PROJECT_NAME})

set(GLYPHTROVE_PRODUCT "${PROJECT_NAME} Action Plugin")
set(GLYPHTROVE_COMPANY "Glyphtrove Software")
set(GLYPHTROVE_WEB "https://www.glyphtrove.example/")
set(GLYPHTROVE_EMAIL "support@glyphtrove.example")
set(GLYPHTROVE_COPYRIGHT "Copyright (C) 2026 Glyphtrove Software. All rights reserved.")

# glyphtrove_lua_header_is_stand_in(HEADER OUT): OUT is TRUE when HEADER
# carries the stand-in's mark.
function(glyphtrove_lua_header_is_stand_in header out)
  file(STRINGS "${header}" mark REGEX "^[ \t]*#[ \t]*define[ \t]+LUA_STAND_IN([ \t]|$)")
  if(mark)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(GLYPHTROVE_TEST_BUILD_NOTE "Test build on the project's Lua 5.0 stand-in; not for a host")
if(NOT GLYPHTROVE_LUA_SOURCE_DIR)
  set(GLYPHTROVE_TEST_BUILD 1)
  message(STATUS "Build: test build on the project's Lua 5.0 stand-in (not for a host)")
else()
  glyphtrove_lua_header_is_stand_in("${GLYPHTROVE_LUA_SOURCE_DIR}/include/lua.h" _lua_is_stand_in)
  if(_lua_is_stand_in)
    set(GLYPHTROVE_TEST_BUILD 1)
    message(WARNING "GLYPHTROVE_LUA_SOURCE_DIR=${GLYPHTROVE_LUA_SOURCE_DIR} holds the project's "
                    "Lua 5.0 stand-in (its lua.h defines LUA_STAND_IN), not the official release: "
                    "this is a test build, and its module must not be installed into a host.")
    message(STATUS "Build: test build on the project's Lua 5.0 stand-in (not for a host)")
  else()
    set(GLYPHTROVE_TEST_BUILD 0)
    message(STATUS "Build: production build on the Lua 5.0.2 release")
  endif()
endif()
if(GLYPHTROVE_CHECKING)
  set(GLYPHTROVE_CHECKING_BUILD 1)
  if(GLYPHTROVE_TEST_BUILD)
    set(GLYPHTROVE_TEST_BUILD_NOTE "Checking build on the project's Lua 5.0 stand-in; not for a host")
  else()
    set(GLYPHTROVE_TEST_BUILD 1)
    set(GLYPHTROVE_TEST_BUILD_NOTE "Checking build with run-time checks; not for a host")
  endif()
  message(STATUS "Build: a checking build, a test build (not for a host)")
else()
  set(GLYPHTROVE_CHECKING_BUILD 0)
endif()

if(GLYPHTROVE_TEST_BUILD)
  set(GLYPHTROVE_BUILD_KIND test)
else()
  set(GLYPHTROVE_BUILD_KIND production)
endif()

# The fixed part of the version resource has four numbers; parts that
# project(VERSION) leaves out are 0.
set(_numbers)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _numbers 0)
  else()
    list(APPEND _numbers ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _numbers "," GLYPHTROVE_VERSION_NUMBERS)

# glyphtrove_configure_build_info(FOLDER): writes FOLDER/build_info.h for the
# current values of the variables above (tests write variants of their own).
function(glyphtrove_configure_build_info folder)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/build_info.h.in ${folder}/build_info.h @ONLY)
endfunction()

glyphtrove_configure_build_info(${PROJECT_BINARY_DIR}/build_info)
add_library(glyphtrove_build_info INTERFACE)
target_include_directories(glyphtrove_build_info INTERFACE ${PROJECT_BINARY_DIR}/build_info)
