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
# A release folder's files are compiled without the few checks that its own
# code trips on purpose or harmlessly, each taken back for the files that
# trip it alone, so that every other file of the release, lua50/, the
# module and the tests keep them all (tests/production/check_checking_flags.py
# checks the command lines against the same list).

# The release's src/FILE of TARGET compiled without the CHECKS
# (-fno-sanitize=CHECKS). A file's own options come after the target's and
# the build's on the command line, so these take the checks back.
function(_glyphtrove_release_file_without target file checks)
  get_target_property(sources ${target} SOURCES)
  string(REPLACE "." "\\." pattern "/src/${file}")
  list(FILTER sources INCLUDE REGEX "${pattern}$")
  if(NOT sources)
    message(FATAL_ERROR "no src/${file} among the sources of ${target}")
  endif()
  set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_OPTIONS -fno-sanitize=${checks})
endfunction()

function(glyphtrove_lua_checks target)
  if(GLYPHTROVE_CHECKING)
    target_compile_options(${target} PRIVATE
      "SHELL:-include \"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/checking/lua_checks.h\"")
    if(GLYPHTROVE_LUA_SOURCE_DIR)
      # Every file without bounds-strict: the release's closures end in an
      # array declared with one element that holds all their upvalues (the
      # C89 form of what C99 calls a flexible array member, and correct
      # where the release was written), and the strict check would stop at
      # the second upvalue. The ordinary bounds check of
      # -fsanitize=undefined takes such a trailing array as open and still
      # checks every other index.
      set_target_properties(${target} PROPERTIES GLYPHTROVE_OPEN_TRAILING_ARRAYS ON)
      # ltable.c without the null and alignment checks: luaH_new sets a new
      # table's metatable to the default one (t->metatable =
      # hvalue(defaultmeta(L))), and the first table lua_open makes is that
      # default one itself: the pointer read there is whatever the newly
      # allocated global state held (f_luaopen in lstate.c sets only the
      # value's type). The address taken from it is never followed, and the
      # very next statement of f_luaopen puts the table in its own
      # metatable's place. Each check stops every lua_open on that
      # expression: the null check where the heap gave zeroed memory, the
      # alignment check (a GCObject is aligned to 8) under Wine's heap
      # checking, which fills new blocks with 0x55. Without them, a null
      # pointer followed in that file still faults (page zero is not
      # mapped), and x86 reads unaligned data whole.
      _glyphtrove_release_file_without(${target} ltable.c null,alignment)
      # lfunc.c without the null check: its open-upvalue lists are walked
      # with ngcotouv (lstate.h), which takes &o->uv of a GCObject pointer
      # that is NULL at a list's end, by design, and then tests the result
      # for NULL (uv is at offset 0).
      _glyphtrove_release_file_without(${target} lfunc.c null)
      # lstring.c without the nonnull-attribute check: lua_concat of no
      # values makes the empty string as luaS_newlstr(L, NULL, 0), which
      # compares and copies zero bytes from that NULL with memcmp and
      # memcpy; with a length of zero neither reads it.
      _glyphtrove_release_file_without(${target} lstring.c nonnull-attribute)
    endif()
  endif()
endfunction()
