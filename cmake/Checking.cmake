# The checking build (GLYPHTROVE_CHECKING, scripts/test --checking): every
# target compiled with run-time checks that stop the program at a fault the
# ordinary build lets pass quietly:
#   - GCC's undefined-behaviour checks (signed overflow, shifts, an index
#     past a fixed array, strictly for trailing arrays too, null references,
#     ...), in trap mode: no run-time library, a fault is an illegal
#     instruction (exception 0xC000001D), which ends the program;
#   - the stack protector on every function with an array or an address
#     taken of a local, and the fortified C library calls (_FORTIFY_SOURCE),
#     which check copies into buffers of known size;
#   - the C++ library's assertions (_GLIBCXX_ASSERTIONS: an index past a
#     vector or a string, front() of an empty one), for the tests and tools;
#     the module's own code uses no C++ library;
#   - Lua's own checks, api_check and lua_assert, defined by
#     checking/lua_checks.h for the Lua library alone (glyphtrove_lua_checks);
#   - Wine's heap checking for every Windows program it runs: scripts/wine-run
#     reads CHECKING=1 from BUILD/build-info.txt.
# checking/check_reports.c says which check failed before the program aborts.
#
# A checking build is a test build whatever Lua it takes (its module is
# marked so, cmake/BuildInfo.cmake), and it is never packaged: it has no zip
# target, and cmake --install refuses it (cmake/Package.cmake).

option(GLYPHTROVE_CHECKING
  "Compile every target with run-time checks and run its Windows programs with Wine's heap checking (a test build, never packaged)"
  OFF)

if(GLYPHTROVE_CHECKING)
  # Made before glyphtrove_build_options takes the options below, so that the
  # reports are not checked themselves.
  add_library(glyphtrove_check_reports STATIC ${CMAKE_CURRENT_LIST_DIR}/checking/check_reports.c)
  target_compile_options(glyphtrove_check_reports PRIVATE ${GLYPHTROVE_WARNINGS})

  # bounds-strict for every target but one whose GLYPHTROVE_OPEN_TRAILING_ARRAYS
  # is set (glyphtrove_lua_checks below). It is left out here rather than
  # taken back by a -fno-sanitize of the target's own: a target's own
  # options come first on the command line and these after them, so the
  # later flag would win.
  target_compile_options(glyphtrove_build_options INTERFACE
    "$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=undefined;-fsanitize-undefined-trap-on-error;-fstack-protector-strong>"
    "$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<BOOL:$<TARGET_PROPERTY:GLYPHTROVE_OPEN_TRAILING_ARRAYS>>>>:-fsanitize=bounds-strict>")
  target_compile_definitions(glyphtrove_build_options INTERFACE
    "$<$<COMPILE_LANGUAGE:C,CXX>:_FORTIFY_SOURCE=2>"
    "$<$<COMPILE_LANGUAGE:CXX>:_GLIBCXX_ASSERTIONS>")
  # The reports first; libssp's fortified functions statically after them
  # (GCC's own link line names its DLL's import library, libssp-0.dll being
  # no Windows system DLL).
  target_link_libraries(glyphtrove_build_options INTERFACE glyphtrove_check_reports -l:libssp.a)
  message(STATUS "Checks: a checking build (undefined behaviour, stack, fortified calls, C++ and Lua assertions, Wine's heap)")
endif()

# glyphtrove_lua_checks(TARGET): in a checking build, TARGET (the Lua
# library) takes Lua's api_check and lua_assert from checking/lua_checks.h,
# forced in from the command line ahead of the library's own headers.
#
# The release's files are checked without bounds-strict: their closures end
# in an array declared with one element that holds all their upvalues (the
# C89 form of what C99 calls a flexible array member, and correct where the
# release was written), and the strict check would stop at the second
# upvalue. The ordinary bounds check of -fsanitize=undefined takes such a
# trailing array as open and still checks every other index.
function(glyphtrove_lua_checks target)
  if(GLYPHTROVE_CHECKING)
    target_compile_options(${target} PRIVATE
      "SHELL:-include \"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/checking/lua_checks.h\"")
    if(GLYPHTROVE_LUA_SOURCE_DIR)
      set_target_properties(${target} PROPERTIES GLYPHTROVE_OPEN_TRAILING_ARRAYS ON)
    endif()
  endif()
endfunction()
