// A fresh state per test, and helpers for running C functions protected.
//
// Lua errors are long jumps: the C functions that tests hand to Lua keep
// no C++ object with a destructor alive, and record what they see in plain
// variables that the test body checks afterwards.
#ifndef LUA50_TESTS_LUA_FIXTURE_H
#define LUA50_TESTS_LUA_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>

#include "lua_c_api.h"

// lua_pushvfstring reached through a variadic call, as a C caller has it.
inline const char *push_vformatted(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char *s = lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  return s;
}

class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L != nullptr) lua_close(L);
  }

  // Calls f with the nargs values on top, protected; returns the status.
  int pcall(lua_CFunction f, int nargs = 0, int nresults = 0) {
    lua_pushcfunction(L, f);
    lua_insert(L, -(nargs + 1));
    return lua_pcall(L, nargs, nresults, 0);
  }

  // The string on top (the error message after a failed pcall).
  const char *top_string() {
    const char *s = lua_tostring(L, -1);
    return s != nullptr ? s : "(not a string)";
  }

  lua_State *L = nullptr;
};

// Tests of what only the project's own lua50 does (no compiler, the stops on
// undefined calls); a build against the official release leaves them out
// (ctest label stand-in).
using LuaStandInTest = LuaTest;

#endif
