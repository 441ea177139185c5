/*
 * A second module for the lua50 tests: everything here runs on the DLL's
 * own copy of the library, on a state that the test program opened.
 */
#include "peer.h"

void *peer_lua_gettop_address(void) {
  union {
    int (*f)(lua_State *);
    void *p;
  } u;
  u.f = lua_gettop;
  return u.p;
}

double peer_exchange(lua_State *L) {
  double host_value;
  lua_pushstring(L, "lua50_peer");
  lua_setglobal(L, "peer_name");
  lua_getglobal(L, "shared");
  lua_pushstring(L, "from_peer");
  lua_pushnumber(L, 42);
  /* Key and value lie above the table, hence -3; the store pops both and leaves the table for the
     pop below. */
  lua_settable(L, -3);
  lua_pop(L, 1);
  lua_getglobal(L, "host_value");
  host_value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return host_value;
}

int peer_raise(lua_State *L) {
  lua_pushfstring(L, "peer error %d", (int)lua_tonumber(L, 1));
  return lua_error(L);
}

static int adder(lua_State *L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, lua_upvalueindex(1)));
  return 1;
}

void peer_push_adder(lua_State *L, double amount) {
  lua_pushnumber(L, amount);
  lua_pushcclosure(L, adder, 1);
}

int peer_pcall(lua_State *L) { return lua_pcall(L, 0, 0, 0); }

static int count_finalized(lua_State *L) {
  /* The counter's address arrives as a light userdata upvalue, so the int must stay valid until
     the last of these userdata is finalized, at the latest in lua_close. */
  int *finalized = (int *)lua_touserdata(L, lua_upvalueindex(1));
  (*finalized)++;
  return 0;
}

void peer_make_garbage(lua_State *L, int n, int *finalized) {
  int i;
  lua_newtable(L); /* metatable of the userdata */
  lua_pushstring(L, "__gc");
  lua_pushlightuserdata(L, finalized);
  lua_pushcclosure(L, count_finalized, 1);
  lua_rawset(L, -3);
  for (i = 0; i < n; i++) {
    lua_newtable(L);
    lua_pushfstring(L, "peer garbage %d", i);
    lua_rawseti(L, -2, 1);
    lua_newuserdata(L, 16);
    /* The stack here is metatable, table, userdata, so -3 is the shared metatable.
       lua_setmetatable pops this copy and leaves the userdata on top, to be stored in slot 2 of
       the table. */
    lua_pushvalue(L, -3);
    lua_setmetatable(L, -2);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
