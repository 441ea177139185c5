# What every target of the build is compiled and linked with, in one place.
#
#   GLYPHTROVE_WARNINGS          the compiler's warnings: -Wall -Wextra
#   glyphtrove_build_options     an interface library that every target made
#                                after this file links (link_libraries): the
#                                warnings and the Windows headers' settings,
#                                and a checking build's checks
#                                (cmake/Checking.cmake)
#   glyphtrove_module_options    what the plug-in's own code adds to that:
#                                C-like C++ that needs nothing beyond msvcrt,
#                                for Windows XP and later
#
# Every program and module is linked with the GCC run-time statically, so
# that nothing but Windows system DLLs is needed at run time, and against the
# C run-time DLL the host imports (GLYPHTROVE_CRT, cmake/CRuntime.cmake).

set(GLYPHTROVE_WARNINGS -Wall -Wextra)

add_link_options(-static-libgcc -static-libstdc++)
include(${CMAKE_CURRENT_LIST_DIR}/CRuntime.cmake)
# No build folder or source folder in what is compiled (__FILE__, debug
# information): the module's bytes do not depend on where it was built.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")

add_library(glyphtrove_build_options INTERFACE)
target_compile_options(glyphtrove_build_options INTERFACE ${GLYPHTROVE_WARNINGS})
target_compile_definitions(glyphtrove_build_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
# A checking build's run-time checks join them (GLYPHTROVE_CHECKING).
include(${CMAKE_CURRENT_LIST_DIR}/Checking.cmake)
link_libraries(glyphtrove_build_options)

add_library(glyphtrove_module_options INTERFACE)
target_compile_options(glyphtrove_module_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
target_compile_definitions(glyphtrove_module_options INTERFACE _WIN32_WINNT=0x0501)
