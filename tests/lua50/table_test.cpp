// Tables: keys by value, nil and NaN keys, removal, traversal with lua_next,
// __index/__newindex (functions, tables, chains, loops), __call, and the
// cost of many keys.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "lua_fixture.h"

namespace {

// Used for their addresses alone: two distinct objects give two distinct light userdata keys.
int light_a, light_b;

// Each key pusher is paired with one that pushes an equal key a different
// way; all keys are distinct from each other.
struct KeyCase {
  const char *what;
  void (*push)(lua_State *);
  void (*push_equal)(lua_State *);
};

// The order matters: KeysCompareByValue stores each case's position, counted from 1, as its value.
// Its lua_rawgeti check expects 2 for key 1 because "integer" is the second case, so a case
// inserted before it changes that number.
const KeyCase key_cases[] = {
    {"string", [](lua_State *L) { lua_pushstring(L, "key"); },
     [](lua_State *L) {
       // The string is put together at run time in a local buffer, so the lookup has to match by
       // content and not by the address of the literal "key".
       char buf[8];
       snprintf(buf, sizeof buf, "%s%c", "ke", 'y');
       lua_pushlstring(L, buf, 3);
     }},
    {"integer", [](lua_State *L) { lua_pushnumber(L, 1); },
     [](lua_State *L) { lua_pushnumber(L, 0.5 * 2); }},
    {"large integer", [](lua_State *L) { lua_pushnumber(L, 1e9); },
     [](lua_State *L) { lua_pushnumber(L, 1000000000.0); }},
    {"zero", [](lua_State *L) { lua_pushnumber(L, 0.0); },
     [](lua_State *L) { lua_pushnumber(L, -0.0); }},
    {"fraction", [](lua_State *L) { lua_pushnumber(L, 2.5); },
     [](lua_State *L) { lua_pushnumber(L, 5.0 / 2); }},
    {"true", [](lua_State *L) { lua_pushboolean(L, 1); },
     [](lua_State *L) { lua_pushboolean(L, 42); }},
    {"false", [](lua_State *L) { lua_pushboolean(L, 0); },
     [](lua_State *L) { lua_pushboolean(L, 0); }},
    {"light a", [](lua_State *L) { lua_pushlightuserdata(L, &light_a); },
     [](lua_State *L) { lua_pushlightuserdata(L, &light_a); }},
    {"light b", [](lua_State *L) { lua_pushlightuserdata(L, &light_b); },
     [](lua_State *L) { lua_pushlightuserdata(L, &light_b); }},
    {"registry", [](lua_State *L) { lua_pushvalue(L, LUA_REGISTRYINDEX); },
     [](lua_State *L) { lua_pushvalue(L, LUA_REGISTRYINDEX); }},
    {"globals", [](lua_State *L) { lua_pushvalue(L, LUA_GLOBALSINDEX); },
     [](lua_State *L) { lua_pushvalue(L, LUA_GLOBALSINDEX); }},
};

TEST_F(LuaTest, KeysCompareByValue) {
  lua_newtable(L);
  int n = 0;
  for (const auto &k : key_cases) {
    k.push(L);
    lua_pushnumber(L, ++n);
    lua_settable(L, 1);
  }
  n = 0;
  for (const auto &k : key_cases) {
    SCOPED_TRACE(k.what);
    ++n;
    k.push_equal(L);
    lua_gettable(L, 1);
    EXPECT_EQ(lua_tonumber(L, -1), n);
    // The table has no metatable, so the raw lookup must agree with lua_gettable. Each lookup
    // replaces its key with the result, which leaves two values to pop.
    k.push_equal(L);
    lua_rawget(L, 1);
    EXPECT_EQ(lua_tonumber(L, -1), n);
    lua_pop(L, 2);
  }
  // a new table is a new key
  lua_newtable(L);
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // integer keys reached by rawgeti are the number keys
  lua_rawgeti(L, 1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  // and a missing one is nil, whatever the slot held before
  lua_pop(L, 1);
  lua_rawgeti(L, 1, 999);
  EXPECT_TRUE(lua_isnil(L, -1));
}

// The bad store runs inside a function given to pcall because lua_settable raises an error; with
// no protected call around it, the error would end the test program.
int set_key_protected(lua_State *L) {  // table, key, value
  lua_settable(L, 1);
  return 0;
}

int rawset_key_protected(lua_State *L) {
  lua_rawset(L, 1);
  return 0;
}

TEST_F(LuaTest, NilAndNaNAreNoKeys) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    lua_CFunction set;
    // False selects a nil key, not an ordinary one.
    bool nan_key;
    // Set in the last case alone: lua_rawset refuses a nil key even when the value is nil too and
    // nothing would be stored.
    bool nil_value;
    const char *message;
  } cases[] = {
      {set_key_protected, false, false, "table index is nil"},
      {set_key_protected, true, false, "table index is NaN"},
      {rawset_key_protected, false, false, "table index is nil"},
      {rawset_key_protected, true, false, "table index is NaN"},
      {rawset_key_protected, false, true, "table index is nil"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    lua_newtable(L);
    if (c.nan_key) lua_pushnumber(L, nan); else lua_pushnil(L);
    if (c.nil_value) lua_pushnil(L); else lua_pushnumber(L, 1);
    EXPECT_EQ(pcall(c.set, 3), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), c.message);
    lua_settop(L, 0);
  }
  // reading them is no error: nil
  lua_newtable(L);
  lua_pushnil(L);
  lua_gettable(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushnumber(L, nan);
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
}

// Leaves the stack as it found it. t must be absolute or a pseudo-index, since the key and value
// pushed here would shift a negative one. lua_next takes the key from the top and pushes the next
// key and its value; popping only the value leaves the key for the next round, and the last call
// pushes nothing.
int count_keys(lua_State *L, int t) {
  int n = 0;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    n++;
    lua_pop(L, 1);
  }
  return n;
}

TEST_F(LuaTest, AssigningNilRemovesTheField) {
  lua_newtable(L);
  for (int i = 1; i <= 10; i++) {
    lua_pushnumber(L, i);
    lua_rawseti(L, 1, i);
    lua_pushfstring(L, "k%d", i);
    lua_pushnumber(L, i);
    lua_settable(L, 1);
  }
  EXPECT_EQ(count_keys(L, 1), 20);
  lua_pushstring(L, "k3");
  lua_pushnil(L);
  lua_settable(L, 1);
  lua_pushnil(L);
  lua_rawseti(L, 1, 4);
  lua_pushstring(L, "never there");
  lua_pushnil(L);
  lua_rawset(L, 1);
  // Down from 20 by two, "k3" and integer key 4. Assigning nil to a key that was not there neither
  // fails nor adds an entry.
  EXPECT_EQ(count_keys(L, 1), 18);
  lua_pushstring(L, "k3");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // and it can come back
  lua_pushstring(L, "k3");
  lua_pushstring(L, "again");
  lua_settable(L, 1);
  EXPECT_EQ(count_keys(L, 1), 19);
}

// Fills t (at index 1) with array, string, fractional, boolean and light
// userdata keys; returns how many.
int fill_mixed(lua_State *L) {
  int n = 0;
  for (int i = 1; i <= 100; i++, n++) {
    lua_pushnumber(L, i * 10);
    lua_rawseti(L, 1, i);
  }
  for (int i = 0; i < 100; i++, n++) {
    lua_pushfstring(L, "field%d", i);
    lua_pushnumber(L, i);
    lua_rawset(L, 1);
  }
  for (int i = 0; i < 30; i++, n++) {
    // The quarter keeps these keys off the integers, so they cannot collide with keys 1 to 100
    // above.
    lua_pushnumber(L, i + 0.25);
    lua_pushstring(L, "fraction");
    lua_rawset(L, 1);
  }
  lua_pushboolean(L, 1);
  lua_pushstring(L, "yes");
  lua_rawset(L, 1);
  lua_pushlightuserdata(L, &light_a);
  lua_pushstring(L, "light");
  lua_rawset(L, 1);
  lua_newtable(L);  // a table as key, only kept alive by t
  lua_pushstring(L, "table key");
  lua_rawset(L, 1);
  // The loops count 100 + 100 + 30 = 230 and the three single keys make it 233. Keep the 3 in step
  // with the single stores above.
  return n + 3;
}

TEST_F(LuaTest, NextVisitsEachKeyOnceWhileFieldsAreAssigned) {
  lua_newtable(L);  // 1: t
  const int total = fill_mixed(L);
  lua_newtable(L);  // 2: keys seen
  int visited = 0, duplicates = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pop(L, 1);  // the value
    // lua_rawget consumes its key, so it works on a copy; the original has to stay on top for the
    // next lua_next.
    lua_pushvalue(L, -1);
    lua_rawget(L, 2);
    if (!lua_isnil(L, -1)) duplicates++;
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    // The table of seen keys also holds a reference to each key, so the table used as a key
    // outlives the collections below even after its field in t is cleared.
    lua_rawset(L, 2);
    // assign the field just visited: every other one to nil
    lua_pushvalue(L, -1);
    // Only the field just visited is assigned, which Lua allows during a traversal, also with nil.
    // Adding a new key here could rehash the table and upset the order that lua_next follows.
    if (visited % 2 == 0) lua_pushnil(L); else lua_pushstring(L, "changed");
    lua_settable(L, 1);
    visited++;
    // a full collection in the middle of the traversal
    if (visited % 7 == 0) lua_setgcthreshold(L, 0);
  }
  EXPECT_EQ(visited, total);
  EXPECT_EQ(duplicates, 0);
  // Visits number 0, 2, 4 and so on clear their field. Of 233 fields 117 are cleared and 116 stay,
  // which is 233 / 2 rounded down; counting from 1 instead would leave 117.
  EXPECT_EQ(count_keys(L, 1), total / 2);
  EXPECT_EQ(lua_gettop(L), 2);
}

// A table at a pseudo-index: the key is the one value on the stack.
TEST_F(LuaTest, NextTraversesTheGlobalsFromAKeyAlone) {
  lua_pushstring(L, "only");
  lua_pushnumber(L, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  int keys = 0;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    lua_pop(L, 1);
    keys++;
  }
  // At least the field set above; the test does not depend on which other globals a fresh state
  // holds.
  EXPECT_GE(keys, 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

int next_protected(lua_State *L) {
  lua_next(L, 1);
  return 0;
}

TEST_F(LuaTest, NextWithAKeyNotInTheTableIsAnError) {
  lua_newtable(L);
  lua_pushstring(L, "a");
  lua_pushnumber(L, 1);
  lua_rawset(L, 1);
  // A nil key would start a traversal, and a present key would continue it. This key has no
  // position in the table to continue from.
  lua_pushstring(L, "not a key");
  EXPECT_EQ(pcall(next_protected, 2), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "invalid key for `next'");
}

// ---- metamethods ----

// Makes a metatable for the table at idx (absolute) with field = value
// (value taken from the top of the stack).
void set_meta_field(lua_State *L, int idx, const char *field) {
  // When there is no metatable, lua_getmetatable returns 0 and pushes nothing. The new table is
  // then duplicated because lua_setmetatable pops its argument. Both ways end with the metatable
  // on top and the value just below it, so a second call for the same object adds to the metatable
  // it already has.
  if (!lua_getmetatable(L, idx)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, idx);
  }
  lua_pushstring(L, field);
  // With the stack at value, metatable, field, the value is at -3. Once it is copied the metatable
  // is at -3, where lua_rawset below expects it.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);  // metatable and value
}

// These globals outlive each test's Lua state, so a test that counts calls sets the counter to
// zero after its setup.
int index_calls;
int index_got_table;

int index_function(lua_State *L) {  // (t, key) -> "got:" .. key
  index_calls++;
  index_got_table = lua_istable(L, 1);
  lua_pushstring(L, "got:");
  // lua_concat takes numbers as well as strings, so the key 7 gives "got:7".
  lua_pushvalue(L, 2);
  lua_concat(L, 2);
  return 1;
}

TEST_F(LuaTest, IndexFunctionAnswersMissingFields) {
  lua_newtable(L);
  lua_pushstring(L, "present");
  lua_pushstring(L, "raw");
  lua_rawset(L, 1);
  lua_pushcfunction(L, index_function);
  set_meta_field(L, 1, "__index");
  index_calls = 0;

  lua_pushstring(L, "missing");
  lua_gettable(L, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "got:missing");
  EXPECT_TRUE(index_got_table);
  lua_pushstring(L, "present");
  lua_gettable(L, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "raw");
  lua_pushnumber(L, 7);
  lua_gettable(L, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "got:7");
  // Only "missing" and 7 reached the function; "present" was found in the table itself.
  EXPECT_EQ(index_calls, 2);
  lua_pushstring(L, "missing");
  lua_rawget(L, 1);  // raw access bypasses it
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_EQ(index_calls, 2);
}

TEST_F(LuaTest, IndexTablesChain) {
  // t -> a -> b -> ... -> last, each through __index; last has the field
  const int chain = 50;
  // The 50 links have to stay below the number of metamethod steps after which Lua reports a loop.
  lua_newtable(L);  // 1: t
  lua_pushvalue(L, 1);  // the current end of the chain
  for (int i = 0; i < chain; i++) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    // The stack is t, current end, new table, copy of the new table. The top is 4, so the index is
    // 2, the current end. set_meta_field pops the copy, and the removal below drops the old end so
    // that the new table takes its place at 2.
    set_meta_field(L, lua_gettop(L) - 2, "__index");
    lua_remove(L, -2);
  }
  lua_pushstring(L, "deep");
  lua_pushnumber(L, 42);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  lua_pushstring(L, "deep");
  lua_gettable(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  // This walks the whole chain; the last table has no metatable, so the search stops there with
  // nil.
  lua_pushstring(L, "nowhere");
  lua_gettable(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushstring(L, "deep");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
}

int newindex_calls;

int newindex_function(lua_State *L) {  // (t, key, value): stores key.."!"
  newindex_calls++;
  lua_pushvalue(L, 2);
  lua_pushstring(L, "!");
  lua_concat(L, 2);
  lua_pushvalue(L, 3);
  // The store has to be raw: the key with "!" is new as well, so lua_settable would call this
  // function again, with one more "!" each time.
  lua_rawset(L, 1);
  return 0;
}

TEST_F(LuaTest, NewindexFunctionTakesNewFieldsOnly) {
  lua_newtable(L);
  lua_pushstring(L, "old");
  lua_pushnumber(L, 1);
  lua_rawset(L, 1);
  lua_pushcfunction(L, newindex_function);
  set_meta_field(L, 1, "__newindex");
  newindex_calls = 0;

  lua_pushstring(L, "new");
  lua_pushnumber(L, 2);
  lua_settable(L, 1);
  EXPECT_EQ(newindex_calls, 1);
  lua_pushstring(L, "new");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushstring(L, "new!");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  lua_pop(L, 2);

  lua_pushstring(L, "old");  // an existing field is assigned directly
  lua_pushnumber(L, 3);
  lua_settable(L, 1);
  EXPECT_EQ(newindex_calls, 1);
  lua_pushstring(L, "old");
  lua_rawget(L, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 3);
  lua_pop(L, 1);

  lua_pushstring(L, "raw");  // rawset bypasses it
  lua_pushnumber(L, 4);
  lua_rawset(L, 1);
  EXPECT_EQ(newindex_calls, 1);
}

TEST_F(LuaTest, NewindexTableReceivesTheAssignment) {
  lua_newtable(L);  // 1: t
  lua_newtable(L);  // 2: store, itself with a __newindex function
  lua_newtable(L);  // 3: plain store
  lua_pushvalue(L, 2);
  set_meta_field(L, 1, "__newindex");
  lua_pushvalue(L, 3);
  set_meta_field(L, 2, "__newindex");
  newindex_calls = 0;

  lua_pushstring(L, "x");
  lua_pushnumber(L, 5);
  // Neither table 1 nor table 2 has "x", so each hands the store on to its __newindex table. Table
  // 3 has no metatable yet and keeps the value.
  lua_settable(L, 1);
  lua_pushstring(L, "x");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushstring(L, "x");
  lua_rawget(L, 2);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pushstring(L, "x");
  lua_rawget(L, 3);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_settop(L, 3);

  // a function at the end of the chain is called with the last table
  lua_pushcfunction(L, newindex_function);
  set_meta_field(L, 3, "__newindex");
  lua_pushstring(L, "y");
  lua_pushnumber(L, 6);
  lua_settable(L, 1);
  EXPECT_EQ(newindex_calls, 1);
  // The function got table 3 as its first argument, not table 1 where the assignment began, so its
  // raw store of "y!" is found in 3.
  lua_pushstring(L, "y!");
  lua_rawget(L, 3);
  EXPECT_EQ(lua_tonumber(L, -1), 6);
}

int get_field_protected(lua_State *L) {  // (object, key)
  lua_gettable(L, 1);
  return 1;
}

int set_field_protected(lua_State *L) {  // (object, key, value)
  lua_settable(L, 1);
  return 0;
}

TEST_F(LuaTest, MetamethodLoopsAreCaught) {
  lua_newtable(L);  // t with __index = t and __newindex = t
  lua_pushvalue(L, 1);
  set_meta_field(L, 1, "__index");
  lua_pushvalue(L, 1);
  set_meta_field(L, 1, "__newindex");
  // pcall consumes its arguments, so it gets a copy and t stays at index 1 for the second half.
  // The missing key leads from t to t again and again until Lua gives up with an error.
  lua_pushvalue(L, 1);
  lua_pushstring(L, "missing");
  EXPECT_EQ(pcall(get_field_protected, 2), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "loop in gettable");
  lua_settop(L, 1);
  lua_pushvalue(L, 1);
  lua_pushstring(L, "missing");
  lua_pushnumber(L, 1);
  EXPECT_EQ(pcall(set_field_protected, 3), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "loop in settable");
}

int meta_args;

int count_arguments(lua_State *L) {
  meta_args = lua_gettop(L);
  return 0;
}

TEST_F(LuaTest, IndexAndNewindexFunctionsGetOnlyTheirOperands) {
  lua_newtable(L);
  lua_pushcfunction(L, count_arguments);
  set_meta_field(L, 1, "__index");
  lua_pushcfunction(L, count_arguments);
  set_meta_field(L, 1, "__newindex");
  meta_args = -1;
  lua_pushstring(L, "k");
  lua_gettable(L, 1);
  EXPECT_EQ(meta_args, 2);  // (t, key)
  EXPECT_TRUE(lua_isnil(L, -1));  // no result: nil
  EXPECT_EQ(lua_gettop(L), 2);
  lua_settop(L, 1);
  meta_args = -1;
  lua_pushstring(L, "k");
  lua_pushnumber(L, 1);
  lua_settable(L, 1);
  EXPECT_EQ(meta_args, 3);  // (t, key, value)
  EXPECT_EQ(lua_gettop(L), 1);
}

// A table refuses them before it looks for __newindex, which is not called.
TEST_F(LuaTest, NilAndNaNKeysAreRefusedEvenWithNewindex) {
  for (bool nan_key : {false, true}) {
    SCOPED_TRACE(nan_key ? "NaN" : "nil");
    lua_newtable(L);
    lua_pushcfunction(L, count_arguments);
    set_meta_field(L, 1, "__newindex");
    meta_args = -1;
    lua_pushvalue(L, 1);
    if (nan_key) {
      lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN());
    } else {
      lua_pushnil(L);
    }
    lua_pushnumber(L, 1);
    EXPECT_EQ(pcall(set_field_protected, 3), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), nan_key ? "table index is NaN" : "table index is nil");
    EXPECT_EQ(meta_args, -1);
    lua_settop(L, 0);
  }
}

// Pushes t and the last of a chain of `hops` tables after it, each the
// __index and the __newindex of the one before.
void push_metatable_chain(lua_State *L, int hops) {
  lua_newtable(L);
  lua_pushvalue(L, -1);  // the current end of the chain
  for (int i = 0; i < hops; i++) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    set_meta_field(L, lua_gettop(L) - 2, "__index");
    lua_pushvalue(L, -1);
    set_meta_field(L, lua_gettop(L) - 2, "__newindex");
    lua_remove(L, -2);
  }
}

TEST_F(LuaTest, MetamethodChainsOfAHundredTablesAreFollowed) {
  const struct {
    int hops;
    const char *get_error, *set_error;  // null: the chain is followed to its end
  } cases[] = {
      {100, nullptr, nullptr},
      {101, "loop in gettable", "loop in settable"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hops);
    push_metatable_chain(L, c.hops);  // 1: t, 2: the last table
    lua_pushstring(L, "deep");
    lua_pushnumber(L, 42);
    lua_rawset(L, 2);

    lua_pushvalue(L, 1);
    lua_pushstring(L, "deep");
    if (c.get_error == nullptr) {
      ASSERT_EQ(pcall(get_field_protected, 2, 1), 0) << top_string();
      EXPECT_EQ(lua_tonumber(L, -1), 42);
    } else {
      EXPECT_EQ(pcall(get_field_protected, 2, 1), LUA_ERRRUN);
      EXPECT_STREQ(top_string(), c.get_error);
    }
    lua_settop(L, 2);

    lua_pushvalue(L, 1);
    lua_pushstring(L, "new");
    lua_pushnumber(L, 7);
    if (c.set_error == nullptr) {
      ASSERT_EQ(pcall(set_field_protected, 3), 0) << top_string();
    } else {
      EXPECT_EQ(pcall(set_field_protected, 3), LUA_ERRRUN);
      EXPECT_STREQ(top_string(), c.set_error);
    }
    lua_pushstring(L, "new");
    lua_rawget(L, 2);  // the assignment lands in the last table or nowhere
    EXPECT_EQ(lua_isnil(L, -1) != 0, c.set_error != nullptr);
    lua_pushstring(L, "new");
    lua_rawget(L, 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
  }
}

TEST_F(LuaTest, IndexingWhatCannotBeIndexedNamesItsType) {
  const struct {
    void (*push)(lua_State *);
    const char *message;
  } cases[] = {
      {[](lua_State *L) { lua_pushnil(L); }, "attempt to index a nil value"},
      {[](lua_State *L) { lua_pushboolean(L, 1); }, "attempt to index a boolean value"},
      {[](lua_State *L) { lua_pushnumber(L, 1); }, "attempt to index a number value"},
      {[](lua_State *L) { lua_pushstring(L, "s"); }, "attempt to index a string value"},
      {[](lua_State *L) { lua_pushlightuserdata(L, &light_a); },
       "attempt to index a userdata value"},
      {[](lua_State *L) { lua_newuserdata(L, 4); }, "attempt to index a userdata value"},
      {[](lua_State *L) { lua_pushcfunction(L, get_field_protected); },
       "attempt to index a function value"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    c.push(L);
    lua_pushstring(L, "k");
    EXPECT_EQ(pcall(get_field_protected, 2), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), c.message);
    lua_settop(L, 0);
    // The failed call consumed the first object, so the store gets a fresh one. Reading and
    // assigning must give the same message.
    c.push(L);
    lua_pushstring(L, "k");
    lua_pushnumber(L, 1);
    EXPECT_EQ(pcall(set_field_protected, 3), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), c.message);
    lua_settop(L, 0);
  }
}

int udata_newindex_calls;
// Nonzero when the first argument was a full userdata, which has a type of its own apart from
// light userdata, and the third was 9, the value the test assigns.
int udata_newindex_self;

int udata_newindex(lua_State *L) {  // (u, key, value)
  udata_newindex_calls++;
  udata_newindex_self = lua_type(L, 1) == LUA_TUSERDATA && lua_tonumber(L, 3) == 9;
  return 0;
}

TEST_F(LuaTest, UserdataIndexThroughTheirMetatable) {
  lua_newuserdata(L, 8);  // 1
  lua_pushcfunction(L, index_function);
  set_meta_field(L, 1, "__index");
  lua_pushcfunction(L, udata_newindex);
  set_meta_field(L, 1, "__newindex");
  index_calls = udata_newindex_calls = 0;

  // A userdata has no fields of its own, so each lookup and assignment goes to its metatable.
  lua_pushstring(L, "name");
  lua_gettable(L, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "got:name");
  EXPECT_EQ(index_calls, 1);
  lua_pop(L, 1);
  lua_pushstring(L, "k");
  lua_pushnumber(L, 9);
  lua_settable(L, 1);
  EXPECT_EQ(udata_newindex_calls, 1);
  EXPECT_TRUE(udata_newindex_self);
  EXPECT_EQ(lua_gettop(L), 1);

  ASSERT_EQ(lua_getmetatable(L, 1), 1);
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
  lua_pushnil(L);  // removes the metatable
  EXPECT_EQ(lua_setmetatable(L, 1), 1);
  EXPECT_FALSE(lua_getmetatable(L, 1));
  lua_pushnumber(L, 1);  // numbers take no metatable
  lua_newtable(L);
  // The stack is userdata, number, table, so -2 is the number. lua_setmetatable pops the table
  // even though it returns 0, which is why the number is at -1 in the next check.
  EXPECT_FALSE(lua_setmetatable(L, -2));
  EXPECT_FALSE(lua_getmetatable(L, -1));
}

int call_self_is_table;

int call_handler(lua_State *L) {  // (self, a) -> a * 2
  call_self_is_table = lua_istable(L, 1);
  // Lua puts the called value in front of the arguments, so the caller's single argument arrives
  // at index 2: 21 gives 42.
  lua_pushnumber(L, lua_tonumber(L, 2) * 2);
  return 1;
}

int call_protected(lua_State *L) {  // (callee)
  // The callee is this function's only argument and therefore on top, where lua_call with no
  // arguments looks for it.
  lua_call(L, 0, 0);
  return 0;
}

TEST_F(LuaTest, CallingAValueUsesItsCallMetamethod) {
  lua_newtable(L);
  lua_pushcfunction(L, call_handler);
  set_meta_field(L, 1, "__call");
  lua_pushvalue(L, 1);
  lua_pushnumber(L, 21);
  lua_call(L, 1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  EXPECT_TRUE(call_self_is_table);
  lua_settop(L, 0);

  const struct {
    void (*push)(lua_State *);
    const char *message;
  } cases[] = {
      {[](lua_State *L) { lua_pushnil(L); }, "attempt to call a nil value"},
      {[](lua_State *L) { lua_pushnumber(L, 3); }, "attempt to call a number value"},
      {[](lua_State *L) { lua_newtable(L); }, "attempt to call a table value"},
      {[](lua_State *L) { lua_pushstring(L, "f"); }, "attempt to call a string value"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    c.push(L);
    EXPECT_EQ(pcall(call_protected, 1), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), c.message);
    lua_settop(L, 0);
  }
}

// Many keys: each lookup must be a hash lookup (no linear scans), and
// integer keys fill the array part.
TEST_F(LuaTest, ManyKeysStayFast) {
  const int n = 200000;
  // The clock covers the inserts as well, and with them the rehashes as the table grows.
  auto start = std::chrono::steady_clock::now();
  lua_newtable(L);
  for (int i = 0; i < n; i++) {
    lua_pushfstring(L, "key%d", i);
    lua_pushnumber(L, i);
    lua_settable(L, 1);
  }
  for (int i = 1; i <= n; i++) {
    lua_pushnumber(L, i);
    lua_rawseti(L, 1, i);
  }
  double sum = 0;
  for (int i = 0; i < n; i++) {
    // The key is formatted anew, so the lookup starts from the text and not from a string kept
    // since the insert.
    lua_pushfstring(L, "key%d", i);
    lua_gettable(L, 1);
    sum += lua_tonumber(L, -1);
    lua_rawgeti(L, 1, i + 1);
    sum -= lua_tonumber(L, -1);
    lua_pop(L, 2);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Round i adds i for the string key and subtracts i + 1 for the integer key, a net -1, so 200000
  // rounds give -200000. The terms are whole numbers small enough for a double to hold exactly, so
  // the comparison can be exact; a missing key would read as 0 and shift the sum.
  EXPECT_EQ(sum, -1.0 * n);
  EXPECT_LT(seconds, 10.0);  // linear lookups would take many minutes
}

// ---- metatables asked anew, keys that come and go, the array and hash parts ----

int cache_index_calls, cache_newindex_calls;

int cache_index(lua_State *L) {
  cache_index_calls++;
  lua_pushstring(L, "from __index");
  return 1;
}

int cache_newindex(lua_State *) {
  cache_newindex_calls++;
  return 0;
}

// A metatable answers for the metamethods it has at each access: one found
// missing earlier is not taken as missing once it is set, nor is one
// missing taken for another that is present.
TEST_F(LuaTest, MetatableIsAskedAgainAfterEachChange) {
  enum { kNone, kIndex, kNewindex };
  const struct {
    const char *what;
    int before;      // set in the metatable before the first access
    bool first_get;  // the first access reads a missing field (else writes one)
    int after;       // set in the metatable after it
  } cases[] = {
      {"__index set after a read missed it", kNone, true, kIndex},
      {"__index set after a write missed it", kNone, false, kIndex},
      {"__newindex set after a read missed it", kNone, true, kNewindex},
      {"__newindex set after a write missed it", kNone, false, kNewindex},
      {"__newindex there when a read finds no __index", kNewindex, true, kNone},
      {"__index there when a write finds no __newindex", kIndex, false, kNone},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    lua_newtable(L);  // 1: t
    lua_newtable(L);  // 2: its metatable
    lua_pushvalue(L, 2);
    lua_setmetatable(L, 1);
    auto set_method = [](lua_State *L, int which) {
      if (which == kNone) return;
      lua_pushstring(L, which == kIndex ? "__index" : "__newindex");
      lua_pushcfunction(L, which == kIndex ? cache_index : cache_newindex);
      lua_settable(L, 2);
    };
    set_method(L, c.before);
    lua_pushstring(L, "first");
    if (c.first_get) {
      lua_gettable(L, 1);
      lua_pop(L, 1);
    } else {
      lua_pushnumber(L, 1);
      lua_settable(L, 1);
    }
    set_method(L, c.after);
    const bool index = c.before == kIndex || c.after == kIndex;
    cache_index_calls = cache_newindex_calls = 0;
    lua_pushstring(L, "missing");
    lua_gettable(L, 1);
    if (index)
      EXPECT_STREQ(lua_tostring(L, -1), "from __index");
    else
      EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(cache_index_calls, index ? 1 : 0);
    lua_pushstring(L, "new");
    lua_pushnumber(L, 2);
    lua_settable(L, 1);
    EXPECT_EQ(cache_newindex_calls, index ? 0 : 1);
    lua_pushstring(L, "new");
    lua_rawget(L, 1);
    if (index)
      EXPECT_EQ(lua_tonumber(L, -1), 2);
    else
      EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
  }
}

// A field cleared and then collected (the key's object is kept alive
// elsewhere) is assigned again: it reads back, and a traversal visits each
// field once.
TEST_F(LuaTest, FieldsClearedAcrossACollectionCanBeAssignedAgain) {
  const int n = 64;
  lua_newtable(L);  // 1: t
  lua_newtable(L);  // 2: the keys, kept alive here: strings and tables
  for (int i = 1; i <= n; i++) {
    if (i % 2) lua_pushfstring(L, "key%d", i); else lua_newtable(L);
    lua_rawseti(L, 2, i);
  }
  auto assign = [](lua_State *L, int i, int value) {
    lua_rawgeti(L, 2, i);
    if (value) lua_pushnumber(L, value); else lua_pushnil(L);
    lua_rawset(L, 1);
  };
  for (int i = 1; i <= n; i++) assign(L, i, i);
  for (int i = 1; i <= n; i += 3) assign(L, i, 0);
  lua_setgcthreshold(L, 0);  // the cleared fields' keys are collected from t
  for (int i = n; i >= 1; i--) assign(L, i, 1000 + i);
  for (int i = 1; i <= n; i++) {
    lua_rawgeti(L, 2, i);
    lua_rawget(L, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 1000 + i) << "key " << i;
    lua_pop(L, 1);
  }
  lua_newtable(L);  // 3: keys seen
  int visited = 0, again = 0;
  lua_pushnil(L);
  while (visited <= 2 * n && lua_next(L, 1) == 1) {  // 1 for each pair, then 0
    visited++;
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_rawget(L, 3);
    if (!lua_isnil(L, -1)) again++;
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, 3);
  }
  EXPECT_EQ(visited, n);
  EXPECT_EQ(again, 0);
}

int concat_protected(lua_State *L) {  // (a, b)
  lua_concat(L, 2);
  return 1;
}

int less_protected(lua_State *L) {  // (a, b)
  lua_pushboolean(L, lua_lessthan(L, 1, 2));
  return 1;
}

// A metamethod assigned nil in its metatable is gone: the operation fails as
// on a value that never had one.
TEST_F(LuaTest, MetamethodClearedIsGone) {
  const struct {
    const char *event;
    bool userdata;
    lua_CFunction operation;
    void (*push_arguments)(lua_State *);  // the value is at 1
    const char *message;
  } cases[] = {
      {"__index", true, get_field_protected,
       [](lua_State *L) { lua_pushvalue(L, 1); lua_pushstring(L, "k"); },
       "attempt to index a userdata value"},
      {"__newindex", true, set_field_protected,
       [](lua_State *L) { lua_pushvalue(L, 1); lua_pushstring(L, "k"); lua_pushnumber(L, 1); },
       "attempt to index a userdata value"},
      {"__call", false, call_protected, [](lua_State *L) { lua_pushvalue(L, 1); },
       "attempt to call a table value"},
      {"__concat", false, concat_protected,
       [](lua_State *L) { lua_pushvalue(L, 1); lua_pushvalue(L, 1); },
       "attempt to concatenate a table value"},
      {"__lt", false, less_protected,
       [](lua_State *L) { lua_pushvalue(L, 1); lua_pushvalue(L, 1); },
       "attempt to compare two table values"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.event);
    if (c.userdata) lua_newuserdata(L, 4); else lua_newtable(L);  // 1
    lua_newtable(L);  // its metatable: the method set, then cleared
    lua_pushstring(L, c.event);
    lua_pushcfunction(L, cache_index);
    lua_rawset(L, -3);
    lua_pushstring(L, c.event);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_setmetatable(L, 1);
    c.push_arguments(L);
    EXPECT_EQ(pcall(c.operation, lua_gettop(L) - 1), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), c.message);
    lua_settop(L, 0);
  }
}

// A table or a function and a light userdata of its address are two keys,
// whichever was set first, and a traversal goes through both once.
TEST_F(LuaTest, ObjectsAndTheirAddressesAreDifferentKeys) {
  const struct {
    const char *what;
    void (*push)(lua_State *);
    bool object_first;
  } cases[] = {
      {"table, address first", [](lua_State *L) { lua_newtable(L); }, false},
      {"table, table first", [](lua_State *L) { lua_newtable(L); }, true},
      {"function, address first", [](lua_State *L) { lua_pushcclosure(L, cache_index, 0); }, false},
      {"function, function first", [](lua_State *L) { lua_pushcclosure(L, cache_index, 0); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    lua_newtable(L);  // 1: t
    c.push(L);        // 2: the object
    lua_pushlightuserdata(L, const_cast<void *>(lua_topointer(L, 2)));  // 3: its address
    const int order[] = {c.object_first ? 2 : 3, c.object_first ? 3 : 2};
    for (int k : order) {
      lua_pushvalue(L, k);
      lua_pushnumber(L, k);
      lua_rawset(L, 1);
    }
    for (int k = 2; k <= 3; k++) {
      lua_pushvalue(L, k);
      lua_rawget(L, 1);
      EXPECT_EQ(lua_tonumber(L, -1), k);
      lua_pop(L, 1);
    }
    int seen[4] = {0, 0, 0, 0};
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      const int k = static_cast<int>(lua_tonumber(L, -1));
      if (k == 2 || k == 3) seen[k]++;
      lua_pop(L, 1);
      if (seen[2] + seen[3] > 2) break;
    }
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(seen[3], 1);
    lua_settop(L, 0);
  }
}

// A sequence 1..n is held at the cost of about one value per key (the
// array part), whatever order its keys came in (assigned in order it costs
// that at each power of 2 on the way), and a traversal goes through every
// key of it, the last one too.
TEST_F(LuaTest, SequenceTakesOneValuePerKey) {
  const int n = 1 << 16;
  const double value_kb = 2 * sizeof(lua_Number) / 1024.0;  // a number and its type tag, padded
  const struct {
    const char *what;
    int first, step;  // keys first, first + step, ... then the rest of 1..n the same way
    bool rawseti;
  } cases[] = {
      {"upwards, rawseti", 1, 1, true},
      {"upwards, number keys", 1, 1, false},
      {"downwards", n, -1, true},
      {"odd keys, then even", 1, 2, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    lua_setgcthreshold(L, 0);
    const int before = lua_getgccount(L);
    lua_newtable(L);
    int assigned = 0;
    for (int start = c.first; assigned < n; start += 1) {
      for (int i = start; i >= 1 && i <= n; i += c.step) {
        if (!c.rawseti) lua_pushnumber(L, i);
        lua_pushnumber(L, i);
        if (c.rawseti) lua_rawseti(L, 1, i); else lua_rawset(L, 1);
        assigned++;
        if (c.step == 1 && assigned >= 1024 && (assigned & (assigned - 1)) == 0) {
          EXPECT_LE(lua_getgccount(L) - before, assigned * value_kb * 1.1) << assigned << " keys";
        }
      }
    }
    EXPECT_LE(lua_getgccount(L) - before, n * value_kb * 1.1);
    int keys = 0;
    double sum = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) == 1) {  // 1 for each pair, then 0
      keys++;
      sum += lua_tonumber(L, -2) - lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    EXPECT_EQ(keys, n);
    EXPECT_EQ(sum, 0);
    lua_settop(L, 0);
  }
}

// Keys left alone at the top of a sequence that was cleared move to the
// hash part when the table is rebuilt, and keep their values; the array part
// they leave is given back.
TEST_F(LuaTest, KeysOfAClearedSequenceKeepTheirValues) {
  const int n = 4096;  // 64 KB of array part
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  lua_newtable(L);
  for (int i = 1; i <= n; i++) {
    lua_pushnumber(L, i * 10);
    lua_rawseti(L, 1, i);
  }
  for (int i = 1; i <= n - 4; i++) {
    lua_pushnil(L);
    lua_rawseti(L, 1, i);
  }
  for (int i = 0; i < 100; i++) {  // string keys: the table is rebuilt
    lua_pushfstring(L, "s%d", i);
    lua_pushnumber(L, i);
    lua_rawset(L, 1);
  }
  for (int i = 1; i <= n; i++) {
    lua_rawgeti(L, 1, i);
    if (i <= n - 4)
      EXPECT_TRUE(lua_isnil(L, -1)) << i;
    else
      EXPECT_EQ(lua_tonumber(L, -1), i * 10) << i;
    lua_pushnumber(L, i);
    lua_rawget(L, 1);
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << i;
    lua_pop(L, 2);
  }
  EXPECT_EQ(count_keys(L, 1), 104);
  EXPECT_LE(lua_getgccount(L), base + 16);
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0);
  EXPECT_LE(lua_getgccount(L), base + 1);
}

// lua_next stops with an error on a key its table does not have, whatever
// parts the table has.
TEST_F(LuaTest, NextRefusesAKeyOfNoPartOfTheTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char *what;
    int sequence;     // keys 1..sequence
    bool string_key;  // and the key "s"
    double key;
  } cases[] = {
      {"empty table", 0, false, 1},
      {"array part only, key past it", 4, false, 5},
      {"array part only, fraction", 4, false, 1.5},
      {"array part only, NaN", 4, false, nan},
      {"both parts, NaN", 4, true, nan},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    lua_newtable(L);
    for (int i = 1; i <= c.sequence; i++) {
      lua_pushnumber(L, i);
      lua_rawseti(L, 1, i);
    }
    if (c.string_key) {
      lua_pushstring(L, "s");
      lua_pushnumber(L, 0);
      lua_rawset(L, 1);
    }
    lua_pushnumber(L, c.key);
    EXPECT_EQ(pcall(next_protected, 2), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), "invalid key for `next'");
    lua_settop(L, 0);
  }
}

// Keys outside the array range are spread over the hash part as well:
// numbers that differ only in their high bits (negative integers, halves),
// large integers, and pointers.
TEST_F(LuaTest, ManyNumberAndObjectKeysStayFast) {
  static char block[200000];
  const int n = 200000;
  lua_newtable(L);  // 1: table keys, kept alive here
  for (int i = 1; i <= n; i++) {
    lua_newtable(L);
    lua_rawseti(L, 1, i);
  }
  const struct {
    const char *what;
    void (*push)(lua_State *, int);
  } cases[] = {
      {"negative integers", [](lua_State *L, int i) { lua_pushnumber(L, -i); }},
      {"halves", [](lua_State *L, int i) { lua_pushnumber(L, i + 0.5); }},
      {"large integers", [](lua_State *L, int i) { lua_pushnumber(L, 1e12 + i); }},
      {"light userdata", [](lua_State *L, int i) { lua_pushlightuserdata(L, block + i - 1); }},
      {"tables", [](lua_State *L, int i) { lua_rawgeti(L, 1, i); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto start = std::chrono::steady_clock::now();
    lua_newtable(L);  // 2
    for (int i = 1; i <= n; i++) {
      c.push(L, i);
      lua_pushnumber(L, i);
      lua_rawset(L, 2);
    }
    double sum = 0;
    for (int i = 1; i <= n; i++) {
      c.push(L, i);
      lua_rawget(L, 2);
      sum += lua_tonumber(L, -1) - i;
      lua_pop(L, 1);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(count_keys(L, 2), n);
    EXPECT_LT(seconds, 10.0);  // linear lookups would take many minutes
    lua_settop(L, 1);
  }
}

// ---- the array part as integer keys go and come back ----

// When the integer keys are gone, a rehash leaves the table with no array
// part; new integer keys give it one again. Userdata made in between may
// take the memory the old array had: their bytes and the table's values
// must all be as written.
TEST_F(LuaTest, AnArrayPartGivenUpAndRegrownKeepsEveryValue) {
  lua_newtable(L);  // 1: t
  lua_newtable(L);  // 2: the userdata, kept alive
  int made = 0;
  for (int round = 1; round <= 4; round++) {
    SCOPED_TRACE(round);
    for (int i = 1; i <= 16; i++) {
      lua_pushnumber(L, i);
      lua_rawseti(L, 1, i);
    }
    for (int i = 1; i <= 16; i++) {
      lua_pushnil(L);
      lua_rawseti(L, 1, i);
    }
    for (int i = 0; i < 40; i++) {  // these fill the hash part: rehashes
      lua_pushfstring(L, "round %d key %d", round, i);
      lua_pushnumber(L, i);
      lua_rawset(L, 1);
    }
    for (int size = 200; size <= 300; size += 4) {
      memset(lua_newuserdata(L, size), round, size);
      lua_rawseti(L, 2, ++made);
    }
    for (int i = 1; i <= 64; i++) {  // the array part again
      lua_pushnumber(L, round * 1000 + i);
      lua_rawseti(L, 1, i);
    }
  }
  for (int i = 1; i <= 64; i++) {
    lua_rawgeti(L, 1, i);
    EXPECT_EQ(lua_tonumber(L, -1), 4000 + i) << i;
    lua_pop(L, 1);
  }
  for (int n = 1, round = 1; round <= 4; round++)
    for (int size = 200; size <= 300; size += 4, n++) {
      lua_rawgeti(L, 2, n);
      const unsigned char *bytes = static_cast<const unsigned char *>(lua_touserdata(L, -1));
      ASSERT_NE(bytes, nullptr);
      int wrong = 0;
      for (int b = 0; b < size; b++) wrong += bytes[b] != round;
      EXPECT_EQ(wrong, 0) << "userdata of " << size << " bytes, round " << round;
      lua_pop(L, 1);
    }
}

// Pushes a table holding 1..filled, then the keys past keep set to nil
// again, then a string key, with which the table is rebuilt.
void push_thinned_sequence(lua_State *L, int filled, int keep) {
  lua_newtable(L);
  for (int i = 1; i <= filled; i++) {
    lua_pushnumber(L, i);
    lua_rawseti(L, -2, i);
  }
  for (int i = keep + 1; i <= filled; i++) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pushstring(L, "s");
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
}

// A sequence cut back to its first keys, rebuilt by a new key, is held as
// one that never had the keys cleared: many such tables take the memory of
// as many built with the keys they keep alone, and keep their values.
TEST_F(LuaTest, ASequenceCutBackCostsWhatItsKeptKeysCost) {
  const int tables = 2000;
  const struct {
    int filled, keep;
  } cases[] = {{4, 2}, {8, 4}, {32, 16}};
  lua_setgcthreshold(L, lua_getgccount(L) + 200000);  // no collection meanwhile
  for (const auto &c : cases) {
    SCOPED_TRACE(c.filled);
    int kilobytes[2];
    for (int cut = 0; cut < 2; cut++) {
      const int before = lua_getgccount(L);
      lua_newtable(L);
      for (int n = 1; n <= tables; n++) {
        push_thinned_sequence(L, cut ? c.filled : c.keep, c.keep);
        lua_rawseti(L, -2, n);
      }
      kilobytes[cut] = lua_getgccount(L) - before;
      lua_rawgeti(L, -1, tables);
      for (int i = 1; i <= c.filled; i++) {
        lua_rawgeti(L, -1, i);
        if (i <= c.keep)
          EXPECT_EQ(lua_tonumber(L, -1), i) << i;
        else
          EXPECT_TRUE(lua_isnil(L, -1)) << i;
        lua_pop(L, 1);
      }
      EXPECT_EQ(count_keys(L, lua_gettop(L)), c.keep + 1);
      lua_settop(L, 0);
    }
    EXPECT_NEAR(kilobytes[1], kilobytes[0], 1);
  }
}

// What a table's other keys cost: a hash part of 40-byte nodes, a power of
// two of them, at most twice the keys it holds (1..n in the array part cost
// less, see SequenceTakesOneValuePerKey).
TEST_F(LuaTest, KeysInTheHashPartTakeAtMostTwoNodesEach) {
  for (int n : {300, 1000, 5000, 20000, 100000}) {
    SCOPED_TRACE(n);
    lua_setgcthreshold(L, 0);
    const int before = lua_getgccount(L);
    lua_newtable(L);
    for (int i = 0; i < n; i++) {
      lua_pushnumber(L, i + 0.5);
      lua_pushboolean(L, 1);
      lua_rawset(L, 1);
    }
    const int kilobytes = lua_getgccount(L) - before;
    EXPECT_LE(kilobytes * 1024.0, 80.0 * n + 1024);
    EXPECT_EQ(count_keys(L, 1), n);
    lua_settop(L, 0);
  }
}

}  // namespace
