# The C run-time DLL that everything in the build links against.
#
# The module's Lua library works on the host's Lua state: it allocates blocks
# that the host's Lua frees and the other way round, and raises errors with a
# long jump into the host's protected call. Each Microsoft C run-time DLL
# keeps a heap of its own, so the module must import the very run-time that
# the host's executable imports. GLYPHTROVE_CRT names it:
#
#   msvcrt     msvcrt.dll, MinGW-w64's own default (Visual C++ 6 hosts)
#   msvcr71    msvcr71.dll (Visual C++ .NET 2003)
#   msvcr80    msvcr80.dll (Visual C++ 2005)
#   msvcr90    msvcr90.dll (Visual C++ 2008)
#   msvcr100   msvcr100.dll (Visual C++ 2010)
#
# The names are listed once, in cmake/c_runtimes.txt, which scripts/release
# and the tests read too (through scripts/lib/c_runtimes.sh). The setting
# applies to every target of the build, the module, its Lua library and its
# static libraries, the host stand-in and the tests, so that a test host and
# its module share a run-time as a real host and the module must.
#
# For a run-time other than msvcrt, the compiler driver is given a specs file
# that names the run-time's import library where GCC's own specs name
# -lmsvcrt, so that libstdc++, libmingw32, libgcc and libmingwex, which come
# before it on every link line, resolve against it too; __MSVCRT_VERSION__
# tells the MinGW-w64 headers which run-time they declare. Where MinGW-w64's
# import library for a run-time lacks what the build needs, cmake/crt/CRT/
# holds it (see glyphtrove_crt_extras below). The default build is left
# exactly as MinGW builds it.
#
# Sets, for the rest of the project:
#   GLYPHTROVE_CRT_DLL       the run-time's file name, "msvcr71.dll"
#   GLYPHTROVE_CRT_DEFAULT   1 for msvcrt, MinGW's own, else 0
#   GLYPHTROVE_CRT_NAMES     every run-time the build can target, as a list

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/c_runtimes.txt _crt_lines REGEX "^[a-z0-9]+ 0x[0-9A-F]+$")
set(_crt_names)
foreach(line IN LISTS _crt_lines)
  string(REPLACE " " ";" line "${line}")
  list(GET line 0 name)
  list(GET line 1 version)
  list(APPEND _crt_names ${name})
  set(_crt_version_${name} ${version})
endforeach()

set(GLYPHTROVE_CRT msvcrt CACHE STRING
    "The C run-time DLL the host application imports, which the module must share: one of ${_crt_names}")
set_property(CACHE GLYPHTROVE_CRT PROPERTY STRINGS ${_crt_names})
if(NOT GLYPHTROVE_CRT IN_LIST _crt_names)
  list(JOIN _crt_names ", " _crt_list)
  message(FATAL_ERROR "GLYPHTROVE_CRT=${GLYPHTROVE_CRT} is not a C run-time this build can target; "
                      "choose one of ${_crt_list} (the name of the run-time DLL the host's "
                      "executable imports, without .dll)")
endif()
set(GLYPHTROVE_CRT_DLL ${GLYPHTROVE_CRT}.dll)
set(GLYPHTROVE_CRT_NAMES ${_crt_names})
if(GLYPHTROVE_CRT STREQUAL "msvcrt")
  set(GLYPHTROVE_CRT_DEFAULT 1)
else()
  set(GLYPHTROVE_CRT_DEFAULT 0)
endif()

# glyphtrove_crt_extras(CRT OUT): builds what MinGW-w64's import library for
# CRT lacks, from the C files of cmake/crt/CRT/ (when that folder exists),
# into the archive OUT: functions under the names that the build's code and
# libraries call, and functions the run-time does not have. It is made when
# the build is configured, so that it is there for the first link of any
# target, and made again when its sources change (which configures again;
# targets linked before are relinked by a clean build).
function(glyphtrove_crt_extras crt out)
  set(sources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/crt/${crt})
  file(GLOB c_files ${sources}/*.c)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${c_files})
  set(stale FALSE)
  foreach(source IN LISTS c_files ITEMS ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    if(${source} IS_NEWER_THAN ${out})
      set(stale TRUE)
    endif()
  endforeach()
  if(NOT stale)
    return()
  endif()
  get_filename_component(folder ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(REMOVE ${out})
  foreach(c_file IN LISTS c_files)
    get_filename_component(name ${c_file} NAME_WE)
    set(object ${folder}/${crt}-${name}.o)
    execute_process(
      COMMAND ${CMAKE_C_COMPILER} -O2 ${GLYPHTROVE_WARNINGS} -D__MSVCRT_VERSION__=${_crt_version_${crt}}
              -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -c ${c_file} -o ${object}
      RESULT_VARIABLE failed ERROR_VARIABLE errors)
    if(NOT failed)
      execute_process(COMMAND ${CMAKE_AR} rs ${out} ${object} RESULT_VARIABLE failed ERROR_VARIABLE errors)
    endif()
    if(failed)
      message(FATAL_ERROR "GLYPHTROVE_CRT=${crt}: cannot build ${c_file}:\n${errors}")
    endif()
  endforeach()
endfunction()

if(NOT GLYPHTROVE_CRT_DEFAULT)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
    OUTPUT_VARIABLE _specs RESULT_VARIABLE _specs_result)
  # The libgcc entry is the line after "*libgcc:"; it must name msvcrt once.
  string(REGEX MATCH "\n\\*libgcc:\n([^\n]*)" _libgcc "${_specs}")
  set(_libgcc "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "-lmsvcrt( |$)" _msvcrt_named "${_libgcc}")
  list(LENGTH _msvcrt_named _msvcrt_count)
  if(NOT _specs_result EQUAL 0 OR NOT _msvcrt_count EQUAL 1)
    message(FATAL_ERROR "GLYPHTROVE_CRT=${GLYPHTROVE_CRT}: ${CMAKE_C_COMPILER} -dumpspecs has no "
                        "libgcc entry that names -lmsvcrt once, so its run-time cannot be replaced")
  endif()
  set(_crt_libraries -l${GLYPHTROVE_CRT})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/crt/${GLYPHTROVE_CRT})
    # Found by -L, so that the build folder's path, which may hold spaces,
    # stays out of the specs file.
    glyphtrove_crt_extras(${GLYPHTROVE_CRT} ${PROJECT_BINARY_DIR}/crt/libglyphtrove_${GLYPHTROVE_CRT}_extras.a)
    add_link_options(-L${PROJECT_BINARY_DIR}/crt)
    set(_crt_libraries "-lglyphtrove_${GLYPHTROVE_CRT}_extras ${_crt_libraries}")
  endif()
  string(REGEX REPLACE "-lmsvcrt( |$)" "${_crt_libraries}\\1" _libgcc "${_libgcc}")
  set(_specs_file ${PROJECT_BINARY_DIR}/crt/${GLYPHTROVE_CRT}.specs)
  file(CONFIGURE OUTPUT ${_specs_file} CONTENT "*libgcc:\n${_libgcc}\n\n" @ONLY)
  add_compile_definitions($<$<COMPILE_LANGUAGE:C,CXX>:__MSVCRT_VERSION__=${_crt_version_${GLYPHTROVE_CRT}}>)
  add_link_options(-specs=${_specs_file})
  message(STATUS "C run-time: ${GLYPHTROVE_CRT_DLL} (specs ${_specs_file})")
else()
  message(STATUS "C run-time: msvcrt.dll")
endif()
