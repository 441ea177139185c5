// The Lua 5.0 C API for C++ code. The release's lua.h declares its functions
// without C++ guards, so they are given C linkage here.
#ifndef GLYPHTROVE_LUA_C_API_H
#define GLYPHTROVE_LUA_C_API_H

extern "C" {
#include "lua.h"
}

#endif
