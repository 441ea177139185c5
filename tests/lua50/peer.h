// The peer module: a DLL with its own static copy of lua50 that works on a
// state the test program created.
#ifndef LUA50_TESTS_PEER_H
#define LUA50_TESTS_PEER_H

#include "lua_c_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* lua_gettop as the peer links it (so not the caller's copy) */
void *peer_lua_gettop_address(void);
/* sets global peer_name and shared.from_peer = 42; returns global host_value */
double peer_exchange(lua_State *L);
/* lua_CFunction: raises "peer error <arg 1>" */
int peer_raise(lua_State *L);
/* pushes a closure returning its argument + amount */
void peer_push_adder(lua_State *L, double amount);
/* calls the function on top with the peer's lua_pcall; returns the status */
int peer_pcall(lua_State *L);
/* makes n tables, each with a string and a userdata whose __gc counts in
   *finalized, and keeps none of them */
void peer_make_garbage(lua_State *L, int n, int *finalized);

#ifdef __cplusplus
}
#endif

#endif
