// The collector: bounded memory for short-lived objects, the roots that
// keep objects alive, __gc, weak tables, the threshold, and lua_close
// giving every byte back to the C run-time's heap.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua_fixture.h"

namespace {

TEST_F(LuaTest, MillionShortLivedTablesRunInBoundedMemory) {
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  int peak = 0;
  for (int i = 0; i < 1000000; i++) {
    lua_newtable(L);
    lua_pushstring(L, "field");
    lua_pushnumber(L, i);
    lua_settable(L, -3);
    lua_pop(L, 1);
    peak = std::max(peak, lua_getgccount(L));
  }
  // a million such tables alive would be some 80 MB
  EXPECT_LT(peak, 2 * base + 64) << "base " << base << " KB";

  // the figure moves: tables that are kept alive are counted
  lua_newtable(L);
  for (int i = 1; i <= 20000; i++) {
    lua_newtable(L);
    lua_rawseti(L, -2, i);
  }
  const int kept = lua_getgccount(L);
  EXPECT_GT(kept, base + 500);
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  EXPECT_LE(lua_getgccount(L), base + 4);
}

// lua_tostring makes a string of a number in place: those left behind are
// collected as the conversions go.
TEST_F(LuaTest, NumbersConvertedToStringsRunInBoundedMemory) {
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  int peak = 0;
  for (int i = 0; i < 200000; i++) {
    lua_pushnumber(L, i + 0.5);
    ASSERT_NE(lua_tostring(L, -1), nullptr);
    lua_pop(L, 1);
    peak = std::max(peak, lua_getgccount(L));
  }
  // 200,000 such strings alive would be some 6 MB
  EXPECT_LT(peak, 2 * base + 64) << "base " << base << " KB";
}

// Every push of a new object may collect: tables, userdata, closures and strings
// pushed and dropped run in bounded memory whichever function made them.
TEST_F(LuaTest, ObjectsPushedAndDroppedRunInBoundedMemory) {
  const struct {
    const char *name;
    void (*push)(lua_State *, int);
  } pushes[] = {
      {"lua_newtable", [](lua_State *L, int) { lua_newtable(L); }},
      {"lua_newuserdata", [](lua_State *L, int) { lua_newuserdata(L, 16); }},
      {"lua_pushcclosure", [](lua_State *L, int) { lua_pushcclosure(L, [](lua_State *) { return 0; }, 0); }},
      {"lua_pushlstring",
       [](lua_State *L, int i) {
         char text[32];
         snprintf(text, sizeof text, "%d.", i);
         lua_pushlstring(L, text, strlen(text));
       }},
      {"lua_pushfstring", [](lua_State *L, int i) { lua_pushfstring(L, "%d.", i); }},
      {"lua_pushvfstring", [](lua_State *L, int i) { push_vformatted(L, "%d.", i); }},
      {"lua_concat",
       [](lua_State *L, int i) {
         lua_pushnumber(L, i);
         lua_pushnumber(L, i);
         lua_concat(L, 2);
       }},
      {"a caught error",
       [](lua_State *L, int) {
         lua_pushcfunction(L, [](lua_State *L) { return lua_error(L); });
         lua_pushnumber(L, 1);
         lua_pcall(L, 1, 0, 0);
       }},
  };
  for (const auto &p : pushes) {
    SCOPED_TRACE(p.name);
    lua_setgcthreshold(L, 0);
    const int base = lua_getgccount(L);
    int peak = 0;
    for (int i = 0; i < 200000; i++) {
      p.push(L, i);
      lua_pop(L, 1);
      peak = std::max(peak, lua_getgccount(L));
    }
    EXPECT_LT(peak, 2 * base + 64) << "base " << base << " KB";
  }
  // what the formatted pushes give
  EXPECT_STREQ(push_vformatted(L, "%d.%s", 12, "x"), "12.x");
  EXPECT_STREQ(lua_pushfstring(L, "%d.%s", 12, "x"), "12.x");
}

int make_and_drop_table(lua_State *L) {
  lua_newtable(L);
  lua_pushnumber(L, 1);
  lua_rawseti(L, -2, 1);
  return 0;
}

TEST_F(LuaTest, MillionCallsThatDropTablesRunInBoundedMemory) {
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  int peak = 0;
  for (int i = 0; i < 1000000; i++) {
    lua_pushcfunction(L, make_and_drop_table);
    lua_call(L, 0, 0);
    peak = std::max(peak, lua_getgccount(L));
  }
  EXPECT_LT(peak, 2 * base + 64) << "base " << base << " KB";
}

int no_results(lua_State *) { return 0; }

int recurse_to_depth(lua_State *L) {  // (n): n more nested calls below this one
  const int n = static_cast<int>(lua_tonumber(L, 1));
  if (n > 0) {
    lua_pushcfunction(L, recurse_to_depth);
    lua_pushnumber(L, n - 1);
    lua_call(L, 1, 0);
  }
  return 0;
}

char long_text[(1 << 20) + 1];  // a megabyte of 'a', and the terminating zero

void push_table_of_strings(lua_State *L) {
  lua_newtable(L);
  for (int i = 0; i < 100000; i++) {
    lua_pushfstring(L, "string %d", i);
    lua_rawseti(L, -2, i + 1);
  }
}

// (n): fills the 2000 slots it grants itself with results, then n more
// nested calls below this one do the same
int fill_granted_space_to_depth(lua_State *L) {
  const int n = static_cast<int>(lua_tonumber(L, 1));
  if (!lua_checkstack(L, 2000)) return 0;
  lua_pushcfunction(L, no_results);
  lua_call(L, 0, 1998);
  if (n > 0) {
    lua_pushcfunction(L, fill_granted_space_to_depth);
    lua_pushnumber(L, n - 1);
    lua_call(L, 1, 0);
  }
  return 0;
}

// What a peak took beyond what is left alive is given back by the
// collections that follow: the stack, the call levels, the concatenation
// buffer and the string table shrink back, and dropped strings are freed.
TEST_F(LuaTest, CollectionsGiveBackWhatAPeakTook) {
  memset(long_text, 'a', sizeof long_text - 1);
  const struct {
    const char *peak;
    void (*make)(lua_State *);
  } peaks[] = {
      {"2000 results in each of 150 nested calls",
       [](lua_State *L) {
         lua_pushcfunction(L, fill_granted_space_to_depth);
         lua_pushnumber(L, 149);
         lua_call(L, 1, 0);
       }},
      {"190 nested calls",
       [](lua_State *L) {
         lua_pushcfunction(L, recurse_to_depth);
         lua_pushnumber(L, 190);
         lua_call(L, 1, 0);
       }},
      {"a concatenation of a megabyte",
       [](lua_State *L) {
         lua_pushstring(L, long_text);
         lua_pushstring(L, "b");
         lua_concat(L, 2);
       }},
      {"100000 strings in a table", push_table_of_strings},
      {"256 long strings, one at a time",
       [](lua_State *L) {
         for (int i = 0; i < 256; i++) {
           lua_pushfstring(L, "%d %s", i, long_text + sizeof long_text - 16385);
           lua_pop(L, 1);
           lua_setgcthreshold(L, 0);
         }
       }},
  };
  for (const auto &p : peaks) {
    SCOPED_TRACE(p.peak);
    lua_setgcthreshold(L, 0);
    const int base = lua_getgccount(L);
    p.make(L);
    lua_settop(L, 0);
    for (int i = 0; i < 20; i++) lua_setgcthreshold(L, 0);
    EXPECT_LE(lua_getgccount(L), base + 1);
  }

  // a small peak takes what it holds, a live one keeps it
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  ASSERT_TRUE(lua_checkstack(L, 1000));
  lua_pushcfunction(L, no_results);
  lua_call(L, 0, 1000);
  EXPECT_LE(lua_getgccount(L), base + 64);
  lua_settop(L, 0);
  push_table_of_strings(L);  // the strings stay, in the table on the stack
  lua_setgcthreshold(L, 0);
  const int live = lua_getgccount(L);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(lua_getgccount(L), live);
}

int space_intact;

// asks for 2000 slots, lets the collector run, then fills them
int fill_granted_space(lua_State *L) {
  if (!lua_checkstack(L, 2000)) return 0;
  for (int i = 0; i < 20; i++) lua_setgcthreshold(L, 0);
  lua_settop(L, 1990);
  for (int i = 0; i < 10; i++) lua_pushfstring(L, "value %d", i);
  lua_setgcthreshold(L, 0);
  int intact = lua_gettop(L) == 2000;
  for (int i = 1; i <= 1990; i++) intact = intact && lua_isnil(L, i);
  for (int i = 0; i < 10; i++) {
    char expected[16];
    snprintf(expected, sizeof expected, "value %d", i);
    const char *s = lua_tostring(L, 1991 + i);
    intact = intact && s != nullptr && strcmp(s, expected) == 0;
  }
  space_intact = intact;
  return 0;
}

// The stack a running function was granted stays while it runs, however
// small its top: collections in between give back only what lies above.
// So it is at the outer level.
TEST_F(LuaTest, CollectionsLeaveARunningFunctionTheStackItWasGranted) {
  space_intact = -1;
  lua_pushcfunction(L, fill_granted_space);
  lua_call(L, 0, 0);
  EXPECT_EQ(space_intact, 1);
  space_intact = -1;
  fill_granted_space(L);
  EXPECT_EQ(space_intact, 1);
}

TEST_F(LuaTest, ThresholdAsLua50) {
  lua_setgcthreshold(L, 0);  // collect now
  const int live = lua_getgccount(L);
  EXPECT_NEAR(lua_getgcthreshold(L), 2 * live, 1);  // twice the live size

  lua_setgcthreshold(L, 1 << 20);  // far away: no collection
  for (int i = 0; i < 5000; i++) {
    lua_newtable(L);
    lua_pop(L, 1);
  }
  const int with_garbage = lua_getgccount(L);
  EXPECT_GT(with_garbage, live + 100);
  lua_setgcthreshold(L, with_garbage + 100);  // above the count: nothing yet
  EXPECT_EQ(lua_getgccount(L), with_garbage);
  lua_setgcthreshold(L, with_garbage / 2);  // below the count: collects at once
  EXPECT_LE(lua_getgccount(L), live + 1);

  // A threshold in KB past what the byte counter holds is the largest it
  // holds; one just within it is kept.
  const struct {
    int kilobytes, kept;
  } thresholds[] = {{(1 << 22) - 1, (1 << 22) - 1}, {3000000, 3000000}, {1 << 22, (1 << 22) - 1},
                    {1 << 30, (1 << 22) - 1}};
  for (const auto &t : thresholds) {
    SCOPED_TRACE(t.kilobytes);
    lua_setgcthreshold(L, t.kilobytes);
    EXPECT_EQ(lua_getgcthreshold(L), t.kept);
  }
}

// ---- what keeps objects alive ----

int finalized;

int count_finalized(lua_State *L) {
  if (lua_type(L, 1) == LUA_TUSERDATA) finalized++;
  return 0;
}

void push_gc_metatable(lua_State *L, lua_CFunction gc) {  // a new table {__gc = gc}
  lua_newtable(L);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, gc);
  lua_rawset(L, -3);
}

// A userdata whose __gc counts in `finalized`.
void push_sentinel(lua_State *L) {
  lua_newuserdata(L, 4);
  lua_pushstring(L, "sentinel mt");
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    push_gc_metatable(L, count_finalized);
    lua_pushstring(L, "sentinel mt");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(L, -2);
}

void set_weak_mode(lua_State *L, const char *mode) {  // of the table on top
  lua_newtable(L);
  lua_pushstring(L, "__mode");
  lua_pushstring(L, mode);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
}

// n userdata sharing a new metatable {__gc = gc}, dropped at once
void drop_userdata_with_gc(lua_State *L, lua_CFunction gc, int n) {
  push_gc_metatable(L, gc);
  for (int i = 0; i < n; i++) {
    lua_newuserdata(L, 4);
    lua_pushvalue(L, -2 - i);
    lua_setmetatable(L, -2);
  }
  lua_pop(L, n + 1);
}

void set_global_nil(lua_State *L, const char *name) {
  lua_pushnil(L);
  lua_setglobal(L, name);
}

int returns_nothing(lua_State *) { return 0; }

int finalized_during_call;

int collect_during_call(lua_State *L) {  // (sentinel): it is alive here
  lua_setgcthreshold(L, 0);
  finalized_during_call = finalized;
  return 0;
}

int finalized_before_return;

// drops the sentinel at registry["s"], then grows a table with calls that never collect
int drop_sentinel_and_grow(lua_State *L) {
  lua_newtable(L);
  lua_pushstring(L, "s");
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  for (int i = 1; i <= 4096; i++) {
    lua_pushnumber(L, i);
    lua_rawseti(L, -2, i);
  }
  finalized_before_return = finalized;
  return 0;
}

TEST_F(LuaTest, RootsKeepObjectsAliveAndNothingElseDoes) {
  const struct {
    const char *root;
    void (*place)(lua_State *);  // stores a new sentinel where only it reaches
    void (*drop)(lua_State *);   // removes that reference
  } cases[] = {
      {"registry",
       [](lua_State *L) {
         lua_pushstring(L, "s");
         push_sentinel(L);
         lua_rawset(L, LUA_REGISTRYINDEX);
       },
       [](lua_State *L) {
         lua_pushstring(L, "s");
         lua_pushnil(L);
         lua_rawset(L, LUA_REGISTRYINDEX);
       }},
      {"global",
       [](lua_State *L) {
         push_sentinel(L);
         lua_setglobal(L, "s");
       },
       [](lua_State *L) { set_global_nil(L, "s"); }},
      {"stack", [](lua_State *L) { push_sentinel(L); }, [](lua_State *L) { lua_pop(L, 1); }},
      {"upvalue",
       [](lua_State *L) {
         push_sentinel(L);
         lua_pushcclosure(L, returns_nothing, 1);
         lua_setglobal(L, "f");
       },
       [](lua_State *L) { set_global_nil(L, "f"); }},
      {"table value",
       [](lua_State *L) {
         lua_newtable(L);
         push_sentinel(L);
         lua_rawseti(L, -2, 1);
         lua_setglobal(L, "t");
       },
       [](lua_State *L) { set_global_nil(L, "t"); }},
      {"table key",
       [](lua_State *L) {
         lua_newtable(L);
         push_sentinel(L);
         lua_pushboolean(L, 1);
         lua_rawset(L, -3);
         lua_setglobal(L, "t");
       },
       [](lua_State *L) { set_global_nil(L, "t"); }},
      {"metatable of a table",
       [](lua_State *L) {
         lua_newtable(L);
         lua_newtable(L);
         lua_pushstring(L, "field");
         push_sentinel(L);
         lua_rawset(L, -3);
         lua_setmetatable(L, -2);
         lua_setglobal(L, "t");
       },
       [](lua_State *L) {
         lua_getglobal(L, "t");
         lua_pushnil(L);
         lua_setmetatable(L, -2);
         lua_pop(L, 1);
       }},
      {"metatable of a userdata",
       [](lua_State *L) {
         lua_newuserdata(L, 1);
         lua_newtable(L);
         lua_pushstring(L, "field");
         push_sentinel(L);
         lua_rawset(L, -3);
         lua_setmetatable(L, -2);
         lua_setglobal(L, "u");
       },
       [](lua_State *L) { set_global_nil(L, "u"); }},
      {"table in a table in the registry",
       [](lua_State *L) {
         lua_pushstring(L, "outer");
         lua_newtable(L);
         lua_newtable(L);
         push_sentinel(L);
         lua_rawseti(L, -2, 1);
         lua_rawseti(L, -2, 1);
         lua_rawset(L, LUA_REGISTRYINDEX);
       },
       [](lua_State *L) {
         lua_pushstring(L, "outer");
         lua_rawget(L, LUA_REGISTRYINDEX);
         lua_pushnil(L);
         lua_rawseti(L, -2, 1);
         lua_pop(L, 1);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.root);
    int top = lua_gettop(L);
    finalized = 0;
    c.place(L);
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(finalized, 0);
    c.drop(L);
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(finalized, 1);
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(finalized, 1);  // __gc runs once
    EXPECT_EQ(lua_gettop(L), top);
  }

  // the arguments of a running function are alive during the call
  finalized = 0;
  lua_pushcfunction(L, collect_during_call);
  push_sentinel(L);
  lua_call(L, 1, 0);
  EXPECT_EQ(finalized_during_call, 0);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(finalized, 1);

  // what a call dropped goes as it returns, once the count has reached the
  // threshold, though nothing the function called collected
  finalized = 0;
  lua_pushstring(L, "s");
  push_sentinel(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_setgcthreshold(L, lua_getgccount(L) + 8);
  lua_pushcfunction(L, drop_sentinel_and_grow);
  lua_call(L, 0, 0);
  EXPECT_EQ(finalized_before_return, 0);
  EXPECT_EQ(finalized, 1);
}

TEST(LuaClose, CallsEveryPendingGcMethod) {
  lua_State *L = lua_open();
  finalized = 0;
  for (int i = 0; i < 3; i++) {
    push_sentinel(L);
    lua_rawseti(L, LUA_REGISTRYINDEX, i + 1);
  }
  push_sentinel(L);  // and one only on the stack
  lua_close(L);
  EXPECT_EQ(finalized, 4);
}

int count_and_collect(lua_State *L) {  // __gc: counts, then collects
  finalized++;
  lua_setgcthreshold(L, 0);
  return 0;
}

int keeps, extra_seen, finalized_when_seen;

// __gc: the first time, finds the other userdata (a key of registry["wk"],
// a weak-keyed table), keeps a new sentinel in that one's metatable, and
// collects with only itself on the stack; the second time, looks at what
// its own metatable keeps
int keep_sentinel_in_the_others_metatable(lua_State *L) {
  const int call = keeps++;
  if (call == 0) {
    lua_pushstring(L, "wk");
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pop(L, 1);
      if (!lua_rawequal(L, -1, 1)) break;  // the other one
    }
    if (lua_gettop(L) != 3 || !lua_getmetatable(L, 3)) return 0;  // the checks fail then
    lua_pushstring(L, "extra");
    push_sentinel(L);
    lua_rawset(L, -3);
    lua_settop(L, 1);
    lua_setgcthreshold(L, 0);
  } else if (call == 1 && lua_getmetatable(L, 1)) {
    lua_pushstring(L, "extra");
    lua_rawget(L, -2);
    extra_seen = lua_type(L, -1);
    finalized_when_seen = finalized;
  }
  return 0;
}

// A __gc that collects: the userdata still queued stay so, and each
// __gc runs once.
TEST_F(LuaTest, GcMethodsThatCollectLeaveTheOthersQueued) {
  finalized = 0;
  drop_userdata_with_gc(L, count_and_collect, 3);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(finalized, 3);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(finalized, 3);

  // What a userdata still waiting for its __gc reaches is marked only after
  // the unreachable userdata are set aside, as in Lua 5.0: a userdata that
  // only it reaches is finalized by such a collection, ahead of those
  // already waiting, its __gc run once, and its memory stays for as long as
  // the waiting one reaches it.
  finalized = 0;
  keeps = 0;
  extra_seen = finalized_when_seen = -1;
  lua_pushstring(L, "wk");
  lua_newtable(L);
  set_weak_mode(L, "k");
  for (int i = 0; i < 2; i++) {
    lua_newuserdata(L, 4);
    push_gc_metatable(L, keep_sentinel_in_the_others_metatable);
    lua_setmetatable(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(keeps, 2);
  EXPECT_EQ(finalized, 1);
  EXPECT_EQ(extra_seen, LUA_TUSERDATA);
  EXPECT_EQ(finalized_when_seen, 1);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(finalized, 1);
}

// A userdata is kept for its __gc, and freed by the next collection.
TEST_F(LuaTest, AFinalizedUserdataIsFreedByTheNextCollection) {
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  finalized = 0;
  lua_newuserdata(L, 1 << 20);
  push_gc_metatable(L, count_finalized);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(finalized, 1);
  EXPECT_GT(lua_getgccount(L), base + 1000);
  lua_setgcthreshold(L, 0);
  EXPECT_LE(lua_getgccount(L), base + 1);
}

// __gc: gives the userdata its metatable's "keep" a __gc of its own
// (count_finalized) and keeps it at registry["kept"]
int keep_with_a_gc(lua_State *L) {
  lua_getmetatable(L, 1);
  lua_pushstring(L, "keep");
  lua_rawget(L, -2);
  lua_pushstring(L, "sentinel mt");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
  lua_pushstring(L, "kept");
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

// As in Lua 5.0, whether a userdata is finalized is settled when it is
// first found unreachable: one found without a __gc never has one called,
// though it lives on (here reached from a userdata being finalized) and
// gets one later.
TEST_F(LuaTest, AUserdataFoundWithoutAGcMethodIsNeverFinalized) {
  push_sentinel(L);  // makes the sentinel metatable
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  finalized = 0;
  lua_newuserdata(L, 4);
  push_gc_metatable(L, keep_with_a_gc);
  lua_pushstring(L, "keep");
  lua_newuserdata(L, 4);  // no metatable yet
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  lua_pushstring(L, "kept");
  lua_rawget(L, LUA_REGISTRYINDEX);
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);  // it lives on
  lua_pop(L, 1);
  lua_pushstring(L, "kept");
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(finalized, 0);
}

int weak_value_seen, weak_string_seen;

// __gc: what registry["props"], a weak-keyed table, holds for the userdata
int look_up_props(lua_State *L) {
  lua_pushstring(L, "props");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, 1);
  lua_rawget(L, -2);
  weak_value_seen = lua_type(L, -1);
  return 0;
}

// Keeps the value at idx (absolute) alive until lua_close, in a list in the
// registry. A weak table that a collection has met is kept so: Lua 5.0.2
// never frees one (LuaStandInDeathTest.WeakTableDroppedAfterACollectionMetIt).
void keep_until_close(lua_State *L, int idx) {
  lua_pushstring(L, "kept until close");
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, "kept until close");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushvalue(L, idx);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// __gc: what the weak table at its metatable's "weak" holds at 1 and 2
int inspect_weak_table(lua_State *L) {
  lua_getmetatable(L, 1);
  lua_pushstring(L, "weak");
  lua_rawget(L, -2);
  keep_until_close(L, lua_gettop(L));
  lua_rawgeti(L, -1, 1);
  weak_value_seen = lua_type(L, -1);
  lua_rawgeti(L, -2, 2);
  weak_string_seen = lua_type(L, -1);
  return 0;
}

TEST_F(LuaTest, WeakTablesLoseWhatIsOnlyReachedThroughThem) {
  const struct {
    const char *mode;
    int left;  // entries after a collection
  } cases[] = {{"k", 5}, {"v", 4}, {"kv", 3}, {"", 6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    lua_newtable(L);  // 1: weak
    set_weak_mode(L, c.mode);
    lua_newtable(L);  // 2: a table kept alive on the stack
    // [kept] = new table: a weak value would go
    lua_pushvalue(L, 2);
    lua_newtable(L);
    lua_rawset(L, 1);
    // [new table] = "v": a weak key would go
    lua_newtable(L);
    lua_pushstring(L, "v");
    lua_rawset(L, 1);
    // strings are values, never collected from weak tables
    lua_pushstring(L, "string key");
    lua_pushstring(L, "string value");
    lua_rawset(L, 1);
    // [1] = kept: stays; [2] = new table: a weak value would go; [3] = kept
    // (1 and 2 are in the array part)
    lua_pushvalue(L, 2);
    lua_rawseti(L, 1, 1);
    lua_newtable(L);
    lua_rawseti(L, 1, 2);
    lua_pushvalue(L, 2);
    lua_rawseti(L, 1, 3);
    lua_setgcthreshold(L, 0);
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      n++;
      lua_pop(L, 1);
    }
    EXPECT_EQ(n, c.left);
    keep_until_close(L, 1);
    lua_settop(L, 0);
  }

  // A weak table that only a userdata being finalized reaches: its __gc
  // finds a value reached only through that table gone, a string there.
  lua_newuserdata(L, 4);
  push_gc_metatable(L, inspect_weak_table);  // its metatable
  lua_pushstring(L, "weak");
  lua_newtable(L);
  set_weak_mode(L, "v");
  lua_newtable(L);
  lua_rawseti(L, -2, 1);
  lua_pushstring(L, "string value");
  lua_rawseti(L, -2, 2);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  weak_value_seen = weak_string_seen = -1;
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(weak_value_seen, LUA_TNIL);
  EXPECT_EQ(weak_string_seen, LUA_TSTRING);

  // A userdata being finalized is still a key of a weak-keyed table: its
  // __gc finds what it keyed there; the entry goes with the userdata.
  lua_pushstring(L, "props");
  lua_newtable(L);
  set_weak_mode(L, "k");
  lua_newuserdata(L, 4);
  push_gc_metatable(L, look_up_props);
  lua_setmetatable(L, -2);
  lua_pushstring(L, "its data");
  lua_rawset(L, -3);
  lua_rawset(L, LUA_REGISTRYINDEX);
  weak_value_seen = -1;
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(weak_value_seen, LUA_TSTRING);
  lua_setgcthreshold(L, 0);
  lua_pushstring(L, "props");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0);
  lua_settop(L, 0);

  // weak tables that no collection has met are garbage like any other once
  // dropped
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  lua_setgcthreshold(L, base + 1000);  // no collection meanwhile
  lua_newtable(L);
  for (int i = 1; i <= 1000; i++) {
    lua_newtable(L);
    set_weak_mode(L, i % 2 ? "k" : "v");
    lua_rawseti(L, 1, i);
  }
  EXPECT_GT(lua_getgccount(L), base + 50);
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0);
  EXPECT_LE(lua_getgccount(L), base + 2);
}

// ---- lua_close and the C run-time's heap ----

// Busy bytes in all heaps of the process (msvcrt's malloc is among them).
size_t busy_heap_bytes() {
  HANDLE heaps[256];
  DWORD n = GetProcessHeaps(256, heaps);
  size_t total = 0;
  for (DWORD i = 0; i < n && i < 256; i++) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
}

// through a volatile pointer, so that the compiler keeps the allocation
void *(*volatile crt_malloc)(size_t) = malloc;

TEST(LuaClose, GivesEveryByteBackToTheHeap) {
  // the measure sees a deliberate allocation come and go
  const size_t before = busy_heap_bytes();
  void *block = crt_malloc(100 * 1024);
  ASSERT_NE(block, nullptr);
  memset(block, 1, 100 * 1024);
  const size_t with_block = busy_heap_bytes();
  free(block);
  const size_t after_block = busy_heap_bytes();
  EXPECT_GE(with_block, before + 100 * 1024);
  EXPECT_LE(after_block + 100 * 1024, with_block);

  const size_t start = busy_heap_bytes();
  lua_State *L = lua_open();
  ASSERT_NE(L, nullptr);
  lua_pushnil(L);  // a chain of 20000 tables with strings, from the registry
  for (int i = 0; i < 20000; i++) {
    lua_newtable(L);
    lua_pushstring(L, "next");
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pushstring(L, "name");
    lua_pushfstring(L, "item number %d", i);
    lua_rawset(L, -3);
    lua_newuserdata(L, 64);
    lua_rawseti(L, -2, 1);
    lua_remove(L, -2);
  }
  lua_rawseti(L, LUA_REGISTRYINDEX, 1);
  const size_t loaded = busy_heap_bytes();
  lua_close(L);
  const size_t end = busy_heap_bytes();
  EXPECT_GT(loaded, start + 2000000);
  EXPECT_LE(end, start) << "kept " << (end - start) << " bytes";
}

}  // namespace
