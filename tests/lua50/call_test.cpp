// Calls and errors: lua_call/lua_pcall/lua_cpcall, error values of any
// type, error handlers, stack heights and result counts, nesting, depth
// limits, memory errors, and the panic function.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua_fixture.h"

namespace {

int raise_upvalue(lua_State *L) {  // raises its first upvalue
  lua_pushvalue(L, lua_upvalueindex(1));
  return lua_error(L);
}

TEST_F(LuaTest, PcallCatchesErrorValuesOfAnyType) {
  int dummy;
  void (*const pushers[])(lua_State *) = {
      [](lua_State *L) { lua_pushstring(L, "message"); },
      [](lua_State *L) { lua_pushnumber(L, 42); },
      [](lua_State *L) { lua_pushnil(L); },
      [](lua_State *L) { lua_pushboolean(L, 0); },
      [](lua_State *L) { lua_newtable(L); },
      [](lua_State *L) { lua_newuserdata(L, 16); },
  };
  lua_pushstring(L, "below");
  lua_pushlightuserdata(L, &dummy);
  for (auto push : pushers) {
    push(L);  // 3: the error value, kept to compare
    lua_pushvalue(L, 3);
    lua_pushcclosure(L, raise_upvalue, 1);
    lua_pushnumber(L, 1);  // two arguments that must go away
    lua_pushnumber(L, 2);
    EXPECT_EQ(lua_pcall(L, 2, 3, 0), LUA_ERRRUN);
    ASSERT_EQ(lua_gettop(L), 4);  // function and arguments replaced by the error
    EXPECT_TRUE(lua_rawequal(L, 3, 4));
    EXPECT_EQ(lua_type(L, 2), LUA_TLIGHTUSERDATA);
    lua_settop(L, 2);
  }
}

int three_results(lua_State *L) {
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  return 3;
}

TEST_F(LuaTest, ResultsAreAdjustedToTheCountAsked) {
  const struct {
    int nresults;
    int top;
    int nils;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {5, 5, 2}, {LUA_MULTRET, 3, 0}};
  for (int protected_call = 0; protected_call < 2; protected_call++) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.nresults);
      // the slots the results land in held other values before: the
      // missing results are nil all the same
      for (int i = 0; i < 10; i++) lua_pushstring(L, "stale");
      lua_settop(L, 0);
      lua_pushstring(L, "below");
      lua_pushcfunction(L, three_results);
      lua_pushstring(L, "an argument");
      if (protected_call)
        EXPECT_EQ(lua_pcall(L, 1, c.nresults, 0), 0);
      else
        lua_call(L, 1, c.nresults);
      ASSERT_EQ(lua_gettop(L), 1 + c.top);
      EXPECT_STREQ(lua_tostring(L, 1), "below");
      if (c.top > 0) { EXPECT_EQ(lua_tonumber(L, 2), 1); }
      for (int i = 0; i < c.nils; i++) EXPECT_TRUE(lua_isnil(L, -1 - i));
      lua_settop(L, 0);
    }
  }
}

int handler_calls;
int handler_saw_message;

int prefixing_handler(lua_State *L) {  // (error) -> "handled: " .. error
  handler_calls++;
  handler_saw_message = lua_isstring(L, 1) && lua_gettop(L) == 1;
  lua_pushstring(L, "handled: ");
  lua_pushvalue(L, 1);
  lua_concat(L, 2);
  return 1;
}

int failing_handler(lua_State *L) {
  handler_calls++;
  lua_pushstring(L, "the handler fails too");
  return lua_error(L);
}

int raise_string(lua_State *L) {
  lua_pushstring(L, "boom");
  return lua_error(L);
}

TEST_F(LuaTest, ErrorHandlerSeesTheErrorAndReplacesIt) {
  lua_pushcfunction(L, prefixing_handler);  // 1
  lua_pushcfunction(L, raise_string);
  handler_calls = 0;
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "handled: boom");
  EXPECT_EQ(handler_calls, 1);
  EXPECT_TRUE(handler_saw_message);
  EXPECT_EQ(lua_gettop(L), 2);
  lua_pop(L, 1);

  // a handler at a negative index; and no call of it without an error
  lua_pushcfunction(L, three_results);
  EXPECT_EQ(lua_pcall(L, 0, 0, -2), 0);
  EXPECT_EQ(handler_calls, 1);
  lua_pushcfunction(L, raise_string);
  EXPECT_EQ(lua_pcall(L, 0, 0, -2), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "handled: boom");
  lua_settop(L, 0);

  // runtime errors go through the handler as well
  lua_pushcfunction(L, prefixing_handler);
  lua_pushnil(L);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "handled: attempt to call a nil value");
  lua_settop(L, 0);

  // a handler that fails: LUA_ERRERR
  lua_pushcfunction(L, failing_handler);
  lua_pushcfunction(L, raise_string);
  handler_calls = 0;
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(top_string(), "error in error handling");
  EXPECT_GE(handler_calls, 1);
  EXPECT_EQ(lua_gettop(L), 2);
  lua_settop(L, 0);

  // a handler that is no function: LUA_ERRERR
  lua_pushnumber(L, 1);
  lua_pushcfunction(L, raise_string);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(top_string(), "error in error handling");
  lua_settop(L, 0);

  // nor is a table with a __call: LUA_ERRERR, and its __call never runs
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "__call");
  lua_pushcfunction(L, prefixing_handler);
  lua_settable(L, -3);
  lua_setmetatable(L, 1);
  lua_pushcfunction(L, raise_string);
  handler_calls = 0;
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(top_string(), "error in error handling");
  EXPECT_EQ(handler_calls, 0);
}

// Inner status and message as the pcalled function saw them.
int inner_status;
char inner_message[64];

int pcall_inside(lua_State *L) {
  int top = lua_gettop(L);
  lua_pushcfunction(L, raise_string);
  inner_status = lua_pcall(L, 0, 0, 0);
  snprintf(inner_message, sizeof inner_message, "%s", lua_tostring(L, -1));
  if (lua_gettop(L) != top + 1) return 0;  // the checks below fail then
  lua_pushstring(L, "outer after ");
  lua_insert(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

TEST_F(LuaTest, NestedPcallInsideAPcalledFunction) {
  lua_pushcfunction(L, prefixing_handler);
  lua_pushcfunction(L, pcall_inside);
  handler_calls = 0;
  inner_status = -1;
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_EQ(inner_status, LUA_ERRRUN);
  EXPECT_STREQ(inner_message, "boom");  // the outer handler stayed out of it
  EXPECT_STREQ(top_string(), "handled: outer after boom");
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(lua_gettop(L), 2);
}

int depth_reached;

// (n): calls itself, found in the registry, n more times
int recurse(lua_State *L) {
  double n = lua_tonumber(L, 1);
  depth_reached++;
  if (n <= 0) {
    lua_pushstring(L, "bottom");
    return 1;
  }
  lua_pushstring(L, "recurse");
  lua_gettable(L, LUA_REGISTRYINDEX);
  lua_pushnumber(L, n - 1);
  lua_call(L, 1, 1);
  return 1;
}

// (error): recurses without end, as a handler that overflows the C stack
int recursing_handler(lua_State *L) {
  handler_calls++;
  lua_pushstring(L, "recurse");
  lua_gettable(L, LUA_REGISTRYINDEX);
  lua_pushnumber(L, 1e9);
  lua_call(L, 1, 1);
  return 1;
}

// The depth limits at their exact edges: calls nest up to 199 levels below
// lua_pcall's own, and the 200th raises "C stack overflow"; its handler gets
// 25 levels more, and an overflow there is an error in error handling.
TEST_F(LuaTest, NestedCallsWorkAndTooDeepIsCStackOverflow) {
  lua_pushstring(L, "recurse");
  lua_pushcfunction(L, recurse);
  lua_settable(L, LUA_REGISTRYINDEX);
  const struct {
    double levels;
    int status;
    const char *result;
  } cases[] = {
      {150, 0, "bottom"},
      {1e9, LUA_ERRRUN, "C stack overflow"},
      {150, 0, "bottom"},  // the state is whole again after the overflow
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.levels);
    lua_pushstring(L, "below");
    lua_pushcfunction(L, recurse);
    lua_pushnumber(L, c.levels);
    depth_reached = 0;
    EXPECT_EQ(lua_pcall(L, 1, 1, 0), c.status);
    EXPECT_STREQ(top_string(), c.result);
    EXPECT_EQ(lua_gettop(L), 2);
    if (c.status == 0)
      EXPECT_EQ(depth_reached, c.levels + 1);
    else
      EXPECT_EQ(depth_reached, 199);
    lua_settop(L, 0);
  }

  lua_pushcfunction(L, recursing_handler);
  lua_pushcfunction(L, raise_string);
  depth_reached = 0;
  handler_calls = 0;
  EXPECT_EQ(lua_pcall(L, 0, 1, 1), LUA_ERRERR);
  EXPECT_STREQ(top_string(), "error in error handling");
  EXPECT_EQ(handler_calls, 2);
  EXPECT_EQ(depth_reached, 220);  // 197 below the first handler, 23 below the second
  EXPECT_EQ(lua_gettop(L), 2);
  lua_settop(L, 0);
  lua_pushcfunction(L, recurse);  // and the state is whole again
  lua_pushnumber(L, 150);
  EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
  EXPECT_STREQ(top_string(), "bottom");
}

int no_results(lua_State *) { return 0; }

int overflowing_handler(lua_State *L) {  // (error): collects, then asks for too many results
  handler_calls++;
  lua_setgcthreshold(L, 0);
  lua_pushcfunction(L, no_results);
  lua_call(L, 0, 2000000);
  return 1;
}

// Results to fill most of the stack's limit: the stack grows to hold them in
// one step, each one nil. More than it can ever hold: "stack overflow",
// raised with the reserve lent to the error handler, which is given back
// after it, so that the next overflow is the same error again; a handler
// that overflows the stack as well is an error in error handling.
TEST_F(LuaTest, MoreResultsThanTheStackCanHoldIsStackOverflow) {
  lua_pushcfunction(L, no_results);
  lua_call(L, 0, 900000);
  EXPECT_EQ(lua_gettop(L), 900000);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_TRUE(lua_isnil(L, 900000));
  lua_settop(L, 0);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    lua_pushcfunction(L, prefixing_handler);
    lua_pushcfunction(L, no_results);
    handler_calls = 0;
    EXPECT_EQ(lua_pcall(L, 0, 2000000, 1), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), "handled: stack overflow");
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
  }

  // a handler that overflows the stack again, after a collection: an error
  // in error handling, and the handler ran once
  lua_pushcfunction(L, overflowing_handler);
  lua_pushcfunction(L, no_results);
  handler_calls = 0;
  EXPECT_EQ(lua_pcall(L, 0, 2000000, 1), LUA_ERRERR);
  EXPECT_STREQ(top_string(), "error in error handling");
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(lua_gettop(L), 2);
}

// The stack's limit, a million slots, at its edge: a call at the outer level
// takes up to 999,991 results (its first slot and the 8 kept free above the
// top are the rest); one more is stack overflow, every time.
TEST_F(LuaStandInTest, ResultsFillTheStackUpToItsLimit) {
  const struct {
    int results;
    int status;
  } cases[] = {{999991, 0}, {999992, LUA_ERRRUN}, {999991, 0}, {999992, LUA_ERRRUN}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.results);
    lua_pushcfunction(L, no_results);
    ASSERT_EQ(lua_pcall(L, 0, c.results, 0), c.status);
    if (c.status == 0) {
      EXPECT_EQ(lua_gettop(L), c.results);
      EXPECT_TRUE(lua_isnil(L, c.results));
    } else {
      EXPECT_STREQ(top_string(), "stack overflow");
      EXPECT_EQ(lua_gettop(L), 1);
    }
    lua_settop(L, 0);
  }
}

int fill_space(lua_State *L) {  // pushes into all the 20 slots a call has
  for (int i = 0; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
  return 0;
}

// (error): catches an error of its own, then fills the rest of its stack
// space on the way to "handled: " .. error
int handler_using_its_space(lua_State *L) {
  handler_calls++;
  lua_pushcfunction(L, raise_string);
  if (lua_pcall(L, 0, 0, 0) != LUA_ERRRUN) return 0;  // the checks fail then
  lua_pop(L, 1);
  for (int i = 2; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
  lua_pushstring(L, "handled: ");
  lua_pushvalue(L, 1);
  lua_concat(L, 2);
  return 1;
}

int height_status[2];
char height_message[2][64];

// (nils...): at the height its arguments reach, runs fill_space twice,
// protected by handler_using_its_space
int call_at_height(lua_State *L) {
  const int top = lua_gettop(L);
  for (int round = 0; round < 2; round++) {
    lua_pushcfunction(L, handler_using_its_space);
    lua_pushcfunction(L, fill_space);
    height_status[round] = lua_pcall(L, 0, 0, -2);
    snprintf(height_message[round], sizeof height_message[round], "%s",
             height_status[round] ? lua_tostring(L, -1) : "");
    lua_settop(L, top);
  }
  return 0;
}

// Calls at the heights just below the highest a function can run at (999,970
// arguments: its 20 slots end 8 below the limit). Each one runs, or is stack
// overflow the same twice over; the handler runs in the reserve lent to it
// with all its stack space, even after it caught an error of its own.
TEST_F(LuaStandInTest, CallsAtTheStackLimitOverflowAlikeEachTime) {
  int ran = 0, overflowed = 0;
  for (int args = 999970; args > 999966; args--) {
    SCOPED_TRACE(args);
    lua_pushcfunction(L, call_at_height);
    lua_pushcfunction(L, no_results);
    lua_call(L, 0, args);
    handler_calls = 0;
    ASSERT_EQ(lua_pcall(L, args, 0, 0), 0) << top_string();
    EXPECT_EQ(height_status[1], height_status[0]);
    EXPECT_STREQ(height_message[1], height_message[0]);
    if (height_status[0] == 0) {
      ran++;
      EXPECT_EQ(handler_calls, 0);
    } else {
      overflowed++;
      EXPECT_EQ(height_status[0], LUA_ERRRUN);
      EXPECT_STREQ(height_message[0], "handled: stack overflow");
      EXPECT_EQ(handler_calls, 2);
    }
    EXPECT_EQ(lua_gettop(L), 0);
  }
  EXPECT_GT(ran, 0);
  EXPECT_GT(overflowed, 0);
}

int space_filled;

// fills its 20 slots with lua_settop and one push, and reads them back
int fill_space_by_settop(lua_State *L) {
  lua_settop(L, LUA_MINSTACK - 1);
  lua_pushnumber(L, 7);
  space_filled = lua_gettop(L) == LUA_MINSTACK && lua_isnil(L, LUA_MINSTACK - 1) &&
                 lua_tonumber(L, LUA_MINSTACK) == 7;
  return 0;
}

// A call has its 20 slots from its start, wherever its frame begins (in a
// fresh state each time, whose stack no earlier call has grown).
TEST(LuaCall, EveryCallHasItsStackSpaceAtAnyHeight) {
  for (int below = 0; below < 100; below++) {
    SCOPED_TRACE(below);
    lua_State *L = lua_open();
    ASSERT_TRUE(lua_checkstack(L, 100));
    lua_settop(L, below);
    lua_pushcfunction(L, fill_space_by_settop);
    space_filled = 0;
    lua_call(L, 0, 0);
    EXPECT_TRUE(space_filled);
    lua_close(L);
  }
}

int huge_userdata(lua_State *L) {
  lua_newuserdata(L, 0x7FFFFF00u);  // cannot exist in a 32-bit process
  return 1;
}

TEST_F(LuaTest, OutOfMemoryIsLuaErrmem) {
  lua_pushstring(L, "below");
  lua_pushcfunction(L, huge_userdata);
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRMEM);
  EXPECT_STREQ(top_string(), "not enough memory");
  EXPECT_EQ(lua_gettop(L), 2);
  // still usable
  lua_newtable(L);
  lua_pushstring(L, "k");
  lua_pushstring(L, "v");
  lua_settable(L, -3);
  EXPECT_EQ(lua_gettop(L), 3);
}

void *cpcall_ud;
int cpcall_top;
int cpcall_upvalue;

int cpcall_body(lua_State *L) {
  cpcall_ud = lua_touserdata(L, 1);
  cpcall_top = lua_gettop(L);
  cpcall_upvalue = lua_type(L, lua_upvalueindex(1));
  lua_pushstring(L, "ignored result");
  return 1;
}

int cpcall_fails(lua_State *L) {
  lua_pushfstring(L, "failed with %d", *static_cast<int *>(lua_touserdata(L, 1)));
  return lua_error(L);
}

// Only Lua functions have an environment: for a C function lua_setfenv
// pops the table and answers 0, and lua_getfenv gives the globals.
TEST_F(LuaTest, SetfenvOfACFunctionPopsAndSaysNo) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const void *globals = lua_topointer(L, -1);
  lua_pop(L, 1);
  lua_pushcfunction(L, [](lua_State *) { return 0; });
  lua_newtable(L);
  EXPECT_EQ(lua_setfenv(L, 1), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_getfenv(L, 1);
  EXPECT_EQ(lua_topointer(L, -1), globals);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_topointer(L, -1), globals);
  lua_settop(L, 0);

  // At a pseudo-index the one value on the stack is all these calls take.
  lua_newtable(L);
  EXPECT_EQ(lua_setfenv(L, LUA_GLOBALSINDEX), 0);
  lua_newtable(L);
  EXPECT_EQ(lua_setmetatable(L, LUA_GLOBALSINDEX), 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTest, CpcallPassesItsPointerAndKeepsTheStack) {
  int value = 7;
  lua_pushstring(L, "below");
  EXPECT_EQ(lua_cpcall(L, cpcall_body, &value), 0);
  EXPECT_EQ(cpcall_ud, &value);
  EXPECT_EQ(cpcall_top, 1);
  EXPECT_EQ(cpcall_upvalue, LUA_TNONE);  // a function of no upvalues
  EXPECT_EQ(lua_gettop(L), 1);  // results are dropped
  EXPECT_EQ(lua_cpcall(L, cpcall_fails, &value), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "failed with 7");
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(LuaStandInTest, ChunksAndCoroutinesAreNotAvailable) {
  const char *(*reader)(lua_State *, void *, size_t *) =
      [](lua_State *, void *, size_t *size) -> const char * {
    *size = 0;
    return nullptr;
  };
  EXPECT_EQ(lua_load(L, reader, nullptr, "=chunk"), LUA_ERRSYNTAX);
  EXPECT_STREQ(top_string(), "=chunk: cannot load Lua chunks (no compiler)");
  lua_pop(L, 1);
  lua_pushcfunction(L, three_results);
  EXPECT_EQ(lua_dump(L, [](lua_State *, const void *, size_t, void *) { return 0; }, nullptr), 0);
  lua_pop(L, 1);
  lua_pushcfunction(L, [](lua_State *L) { return lua_yield(L, 0); });
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "attempt to yield across metamethod/C-call boundary");
  lua_settop(L, 0);
  EXPECT_EQ(lua_resume(L, 0), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "cannot resume non-suspended coroutine");
}

int panic_to_stderr(lua_State *L) {
  fprintf(stderr, "panic: %s\n", lua_tostring(L, -1));
  fflush(stderr);
  return 0;
}

TEST(LuaDeathTest, ErrorOutsideAnyPcallPanicsAndExits) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        lua_State *L = lua_open();
        lua_atpanic(L, panic_to_stderr);
        lua_pushcfunction(L, raise_string);
        lua_call(L, 0, 0);
        fprintf(stderr, "returned from lua_call\n");
        exit(0);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "panic: boom");
  EXPECT_EXIT(
      {
        lua_State *L = lua_open();
        lua_atpanic(L, panic_to_stderr);
        lua_pushnil(L);
        lua_gettable(L, -1);  // attempt to index a nil value
        exit(0);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "panic: attempt to index a nil value");
}

// ---- a userdata too big to count ----

size_t userdata_size;

int sized_userdata(lua_State *L) {
  lua_newuserdata(L, userdata_size);
  return 1;
}

// The bytes a userdata takes besides its own: 4096 empty ones, put in slots
// a table has already, take 4096 times that, a whole number of kilobytes.
size_t userdata_header_bytes(lua_State *L) {
  const int n = 4096;
  lua_setgcthreshold(L, lua_getgccount(L) + 100000);  // no collection meanwhile
  lua_newtable(L);
  for (int i = 1; i <= n; i++) {
    lua_pushboolean(L, 1);
    lua_rawseti(L, -2, i);
  }
  const int before = lua_getgccount(L);
  for (int i = 1; i <= n; i++) {
    lua_newuserdata(L, 0);
    lua_rawseti(L, -2, i);
  }
  const int kilobytes = lua_getgccount(L) - before;
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  return static_cast<size_t>(kilobytes) * 1024 / n;
}

// A block, with the userdata's header, of the largest size a block may have
// (the address space less two bytes) or more is refused as too big, before
// anything is allocated; one byte less is tried, and is a memory error.
TEST_F(LuaStandInTest, AUserdataPastTheAddressSpaceIsTooBig) {
  const size_t most = static_cast<size_t>(-1);
  const size_t header = userdata_header_bytes(L);
  ASSERT_GT(header, 0u);
  const struct {
    size_t size;
    int status;
    const char *message;
  } cases[] = {
      {most, LUA_ERRRUN, "memory allocation error: block too big"},
      {most - 1, LUA_ERRRUN, "memory allocation error: block too big"},
      {most - 8, LUA_ERRRUN, "memory allocation error: block too big"},
      {most - 2 - header, LUA_ERRRUN, "memory allocation error: block too big"},
      {most - 3 - header, LUA_ERRMEM, "not enough memory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    userdata_size = c.size;
    const int count = lua_getgccount(L);
    lua_pushcfunction(L, sized_userdata);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), c.status);
    EXPECT_STREQ(top_string(), c.message);
    EXPECT_EQ(lua_getgccount(L), count);
    lua_settop(L, 0);
  }
}

}  // namespace
