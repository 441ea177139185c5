# GLYPHTROVE_COVERAGE: the code of the rooms cmake/rooms.txt marks coverage
# (plugin/, script/, chooser/ and lua50/) compiled for GCC's line and branch
# counts (scripts/coverage), at -O0, since
# inlining at -O2 and above puts counts on the wrong lines. Only these
# targets are instrumented; the programs that link them take the counting
# library with them (-fprofile-arcs at the link). Each program writes its
# counts next to the objects when it ends.
option(GLYPHTROVE_COVERAGE "Instrument the module's code and lua50/ for scripts/coverage" OFF)

function(glyphtrove_coverage)
  if(NOT GLYPHTROVE_COVERAGE)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -O0 -fprofile-arcs -ftest-coverage)
    target_link_options(${target} INTERFACE -fprofile-arcs)
  endforeach()
endfunction()
