// Two modules on one state: the test program and lua50_peer.dll each link
// their own static copy of lua50.
#include <windows.h>

#include "lua_fixture.h"
#include "peer.h"

namespace {

using TwoModules = LuaTest;

HMODULE module_of(const void *address) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCSTR>(address), &module);
  return module;
}

TEST_F(TwoModules, ThePeerHasItsOwnCopyOfTheLibrary) {
  union {
    int (*f)(lua_State *);
    void *p;
  } ours;
  ours.f = lua_gettop;
  void *theirs = peer_lua_gettop_address();
  EXPECT_NE(theirs, ours.p);
  EXPECT_EQ(module_of(theirs), GetModuleHandleA("lua50_peer.dll"));
  EXPECT_EQ(module_of(ours.p), GetModuleHandleA(nullptr));
}

TEST_F(TwoModules, GlobalsAndFieldsCrossBothWays) {
  lua_newtable(L);
  lua_setglobal(L, "shared");
  lua_pushnumber(L, 7);
  lua_setglobal(L, "host_value");
  EXPECT_EQ(peer_exchange(L), 7);
  lua_getglobal(L, "peer_name");
  EXPECT_STREQ(lua_tostring(L, -1), "lua50_peer");
  lua_getglobal(L, "shared");
  lua_pushstring(L, "from_peer");
  lua_gettable(L, -2);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  EXPECT_EQ(lua_gettop(L), 3);
}

int raise_here(lua_State *L) {
  lua_pushstring(L, "host error");
  return lua_error(L);
}

TEST_F(TwoModules, ErrorsCrossModulesBothWays) {
  // raised by the peer's copy, caught by ours
  lua_pushstring(L, "below");
  lua_pushcfunction(L, peer_raise);
  lua_pushnumber(L, 5);
  EXPECT_EQ(lua_pcall(L, 1, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "peer error 5");
  EXPECT_EQ(lua_gettop(L), 2);
  lua_pop(L, 1);
  // raised by our copy, caught by the peer's
  lua_pushcfunction(L, raise_here);
  EXPECT_EQ(peer_pcall(L), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "host error");
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(TwoModules, TheHostCallsAPeerClosure) {
  peer_push_adder(L, 100);
  EXPECT_TRUE(lua_iscfunction(L, -1));
  lua_pushvalue(L, -1);
  lua_pushnumber(L, 1);
  lua_call(L, 1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 101);
  lua_pop(L, 1);
  lua_setglobal(L, "add100");
  lua_getglobal(L, "add100");
  lua_pushnumber(L, -50);
  EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 50);
}

TEST_F(TwoModules, TheHostCollectsThePeersGarbage) {
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  lua_setgcthreshold(L, 1 << 20);  // the peer's copy will not collect
  int finalized = 0;
  peer_make_garbage(L, 5000, &finalized);
  EXPECT_GT(lua_getgccount(L), base + 300);
  EXPECT_EQ(finalized, 0);
  lua_setgcthreshold(L, 0);  // our copy collects, and runs the peer's __gc
  EXPECT_EQ(finalized, 5000);
  // finalized userdata go in the next collection, and the string table
  // shrinks by half in each
  for (int i = 0; i < 10; i++) lua_setgcthreshold(L, 0);
  EXPECT_LE(lua_getgccount(L), base + 4);
}

}  // namespace
