// The Lua 5.0 C API for the project's C++ code, and for headers that C and
// C++ share. The official release's lua.h declares its functions without
// C++ guards, so they are given C linkage here; C++ files include this
// header, never lua.h itself.
#ifndef GLYPHTROVE_LUA_C_API_H
#define GLYPHTROVE_LUA_C_API_H

#ifdef __cplusplus
extern "C" {
#endif

#include "lua.h"

#ifdef __cplusplus
}
#endif

#endif
