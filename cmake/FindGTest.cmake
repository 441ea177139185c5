# find_package(GTest): GoogleTest for the build's own target, compiled from
# its sources with the build's compiler, as GoogleTest itself recommends.
#
# A GoogleTest built for Linux is of no use to a 32-bit Windows build: the
# distribution's CMake package (libgtest-dev) imports Linux archives, and the
# toolchain's find root (cmake/i686-w64-mingw32.cmake) keeps find_package
# from picking it up. Its sources are what serves, and they are found rather
# than named:
#
#   GTest_SOURCE_DIR   the folder of a GoogleTest source tree (its top-level
#                      CMakeLists.txt and googletest/src/gtest-all.cc); found
#                      in the places distributions unpack it (Debian's
#                      googletest package: /usr/src/googletest) unless set
#                      on the command line
#
# Provides GTest::gtest and GTest::gtest_main (aliases of the targets gtest
# and gtest_main), built only when a test program needs them; sets
# GTest_FOUND and GTest_VERSION. GoogleMock and GoogleTest's install rules
# are left out, and so are pthreads: MinGW's win32 thread model has none.

find_path(GTest_SOURCE_DIR
  NAMES googletest/src/gtest-all.cc
  PATHS /usr/src/googletest /usr/local/src/googletest /usr/src/gtest
  DOC "Folder of the GoogleTest sources that the tests are built with"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# A folder named by hand is taken only when it holds the sources.
set(GTest_VERSION "")
set(GTest_ALL_SOURCE "")
if(EXISTS "${GTest_SOURCE_DIR}/CMakeLists.txt" AND EXISTS "${GTest_SOURCE_DIR}/googletest/src/gtest-all.cc")
  set(GTest_ALL_SOURCE "${GTest_SOURCE_DIR}/googletest/src/gtest-all.cc")
  file(STRINGS "${GTest_SOURCE_DIR}/CMakeLists.txt" _gtest_version_line
       REGEX "set\\(GOOGLETEST_VERSION [0-9.]+\\)")
  string(REGEX MATCH "[0-9][0-9.]*" GTest_VERSION "${_gtest_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest
  REQUIRED_VARS GTest_SOURCE_DIR GTest_ALL_SOURCE
  VERSION_VAR GTest_VERSION
  REASON_FAILURE_MESSAGE "no GoogleTest sources in '${GTest_SOURCE_DIR}': install them (scripts/setup does) or name their folder with -DGTest_SOURCE_DIR=DIR")

if(GTest_FOUND AND NOT TARGET GTest::gtest)
  # GoogleTest's own switches as plain variables, in a scope of their own,
  # which its option() calls take (policy CMP0077) instead of cache entries.
  block(SCOPE_FOR VARIABLES)
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    set(gtest_disable_pthreads ON)
    add_subdirectory(${GTest_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endblock()
endif()
