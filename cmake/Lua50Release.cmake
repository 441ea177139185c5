# Production build: the official Lua 5.0.2 release, compiled unchanged from the
# folder the user names, with its own headers. Only the core and the standard
# libraries are taken; the stand-alone interpreter and compiler are not.
# (Whether the folder is the official release or a copy of the project's
# stand-in, cmake/BuildInfo.cmake tells from its lua.h.)
set(_lua_dir "${GLYPHTROVE_LUA_SOURCE_DIR}")
if(NOT EXISTS "${_lua_dir}/include/lua.h" OR NOT EXISTS "${_lua_dir}/src/lapi.c")
  message(FATAL_ERROR "GLYPHTROVE_LUA_SOURCE_DIR=${_lua_dir} is not an unpacked "
                      "Lua 5.0.2 release (expected include/lua.h and src/lapi.c)")
endif()
file(STRINGS "${_lua_dir}/include/lua.h" _lua_version_line
     REGEX "#define[ \t]+LUA_VERSION[ \t]")
if(NOT _lua_version_line MATCHES "\"Lua 5\\.0\\.2\"")
  message(FATAL_ERROR "${_lua_dir} is not Lua 5.0.2: ${_lua_version_line}")
endif()
# Lua's licence, the MIT licence, asks for its notice in every copy: the
# release has it as COPYRIGHT at the top of its folder, and the module's
# folder carries it (cmake/LuaNotice.cmake).
if(NOT EXISTS "${_lua_dir}/COPYRIGHT" OR IS_DIRECTORY "${_lua_dir}/COPYRIGHT")
  message(FATAL_ERROR "${_lua_dir} has no COPYRIGHT file next to include/ and src/: it holds Lua's "
                      "licence notice, which the MIT licence requires to go with every copy of the "
                      "module. Unpack the whole release, COPYRIGHT included.")
endif()
set(GLYPHTROVE_LUA_NOTICE_SOURCE "${_lua_dir}/COPYRIGHT")

file(GLOB _lua_core_sources "${_lua_dir}/src/*.c")
file(GLOB _lua_lib_sources "${_lua_dir}/src/lib/*.c")
add_library(lua50 STATIC ${_lua_core_sources} ${_lua_lib_sources})
target_include_directories(lua50 PUBLIC "${_lua_dir}/include")
target_include_directories(lua50 PRIVATE "${_lua_dir}/src")
# Numbers are formatted by the C run-time's printf (GLYPHTROVE_CRT), as in the
# host's own build.
target_compile_definitions(lua50 PRIVATE __USE_MINGW_ANSI_STDIO=0)
# The release predates C99 and warns a lot; its files are not ours to change.
# Its folder's path stays out of what is compiled, like the project's own.
target_compile_options(lua50 PRIVATE -w "-ffile-prefix-map=${_lua_dir}/=")
message(STATUS "Lua: the release folder ${_lua_dir}")
