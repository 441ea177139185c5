// Calls and errors: lua_call/lua_pcall/lua_cpcall, error values of any
// type, error handlers, stack heights and result counts, nesting, depth
// limits, memory errors, and the panic function.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "build_info.h"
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

struct ResultsCase {
  const char *where;
  int granted;  // asked of lua_checkstack first (0: nothing asked)
  int below;    // values pushed below the function
  int results;
};

const ResultsCase *results_case;
int results_top, results_nil, below_kept;

// Runs results_case above the arguments it was given: grants, pushes, calls
// a function of no results for as many as the case asks, and records the
// height reached, whether every result is nil and the values below whole.
int call_for_results(lua_State *L) {
  const ResultsCase &c = *results_case;
  const int args = lua_gettop(L);
  results_top = results_nil = below_kept = -1;
  if (c.granted > 0 && !lua_checkstack(L, c.granted)) return 0;
  for (int i = 0; i < c.below; i++) lua_pushnumber(L, i);
  lua_pushcfunction(L, no_results);
  lua_call(L, 0, c.results);
  results_top = lua_gettop(L) - args;
  results_nil = 1;
  for (int i = args + c.below + 1; i <= lua_gettop(L); i++) results_nil = results_nil && lua_isnil(L, i);
  below_kept = c.below == 0 || lua_tonumber(L, args + c.below) == c.below - 1;
  lua_settop(L, args);
  return 0;
}

// The results a call asks for fill the stack space from the function's slot
// on, up to its last slot, each one nil: at the outer level, in a C function
// above its arguments, and in space that lua_checkstack granted (the stack
// grows to hold them). One more stops the stand-in (LuaStandInDeathTest).
TEST_F(LuaTest, ResultsFillTheStackSpaceUpToItsLastSlot) {
  const ResultsCase cases[] = {
      {"the space a call has", 0, 0, LUA_MINSTACK},
      {"the space a call has, values below", 0, 5, LUA_MINSTACK - 5},
      {"granted space", 2000, 0, 2000},
      {"granted space, values below", 2000, 1000, 1000},
  };
  for (int in_function = 0; in_function < 2; in_function++) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.where << (in_function ? ", in a function" : ", outer level"));
      results_case = &c;
      if (in_function) {
        lua_pushcfunction(L, call_for_results);
        for (int i = 0; i < 3; i++) lua_pushnumber(L, i);
        lua_call(L, 3, 0);
      } else {
        call_for_results(L);
      }
      EXPECT_EQ(results_top, c.below + c.results);
      EXPECT_EQ(results_nil, 1);
      EXPECT_EQ(below_kept, 1);
      EXPECT_EQ(lua_gettop(L), 0);
    }
  }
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
TEST_F(LuaTest, AUserdataOfTheLargestBlockOrMoreIsTooBig) {
  const size_t most = static_cast<size_t>(-1);
  const size_t header = userdata_header_bytes(L);
  ASSERT_GT(header, 0u);
  const struct {
    size_t size;
    int status;
    const char *message;
  } cases[] = {
      {most - header, LUA_ERRRUN, "memory allocation error: block too big"},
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

using LuaStandInUserdataDeathTest = LuaTest;

// A size that with the header is past what a size holds: Lua 5.0.2 adds the
// two unchecked, allocates the small block the sum wraps to and writes the
// header past it. The stand-in stops, from the first byte too many on.
TEST_F(LuaStandInUserdataDeathTest, PastWhatASizeHoldsStops) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const size_t most = static_cast<size_t>(-1);
  const size_t header = userdata_header_bytes(L);
  ASSERT_GT(header, 0u);
  for (size_t size : {most - header + 1, most}) {
    SCOPED_TRACE(size);
    const std::string message = "lua50: lua_newuserdata: " + std::to_string(size) +
                                " bytes and the header of " + std::to_string(header) +
                                ": past what a size holds" +
                                (GLYPHTROVE_CHECKING_BUILD ? ".*\\s*.*\\.c:\\d+: api_check failed: " : "");
    EXPECT_EXIT(lua_newuserdata(L, size), ::testing::ExitedWithCode(3), message);
  }
}

}  // namespace
