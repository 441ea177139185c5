// Stack indices and stack edits: positive, negative, pseudo and upvalue
// indices, LUA_TNONE for acceptable indices that name nothing, the stack
// space and its growth. (Indices that are not even acceptable are the
// stand-in's death tests, undefined_call_test.cpp.)
#include <cstdio>
#include <cstring>

#include "lua_fixture.h"

namespace {

// The stack as "1 2 nil x": numbers, strings, and type names for the rest.
void describe(lua_State *L, char *out, size_t size) {
  size_t used = 0;
  out[0] = '\0';
  for (int i = 1; i <= lua_gettop(L); i++) {
    char item[64];
    switch (lua_type(L, i)) {
      case LUA_TNUMBER: snprintf(item, sizeof item, "%g", lua_tonumber(L, i)); break;
      case LUA_TSTRING: snprintf(item, sizeof item, "%s", lua_tostring(L, i)); break;
      default: snprintf(item, sizeof item, "%s", lua_typename(L, lua_type(L, i)));
    }
    used += snprintf(out + used, size - used, "%s%s", i > 1 ? " " : "", item);
  }
}

TEST_F(LuaTest, IndicesCountFromTheBottomOrTheTop) {
  lua_pushnumber(L, 10);
  lua_pushnumber(L, 20);
  lua_pushnumber(L, 30);
  const struct {
    int idx;
    int type;
    double value;
  } cases[] = {
      {1, LUA_TNUMBER, 10},  {2, LUA_TNUMBER, 20},    {3, LUA_TNUMBER, 30},
      {-1, LUA_TNUMBER, 30}, {-2, LUA_TNUMBER, 20},   {-3, LUA_TNUMBER, 10},
      // above the top, within the 20 slots Lua grants without lua_checkstack
      {4, LUA_TNONE, 0},     {20, LUA_TNONE, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.idx);
    EXPECT_EQ(lua_type(L, c.idx), c.type);
    EXPECT_EQ(lua_tonumber(L, c.idx), c.value);
    EXPECT_EQ(lua_isnone(L, c.idx), c.type == LUA_TNONE);
  }
  EXPECT_EQ(lua_gettop(L), 3);
  EXPECT_STREQ(lua_typename(L, lua_type(L, 4)), "no value");
}

TEST_F(LuaTest, StackEditsMoveValuesAsLua) {
  for (int i = 1; i <= 4; i++) lua_pushnumber(L, i);
  const struct {
    const char *what;
    void (*op)(lua_State *);
    const char *after;
  } steps[] = {
      {"insert 2", [](lua_State *L) { lua_insert(L, 2); }, "1 4 2 3"},
      {"remove 1", [](lua_State *L) { lua_remove(L, 1); }, "4 2 3"},
      {"pushvalue -2", [](lua_State *L) { lua_pushvalue(L, -2); }, "4 2 3 2"},
      {"replace 1", [](lua_State *L) { lua_replace(L, 1); }, "2 2 3"},
      {"remove -2", [](lua_State *L) { lua_remove(L, -2); }, "2 3"},
      {"insert -1", [](lua_State *L) { lua_insert(L, -1); }, "2 3"},
      {"settop 4", [](lua_State *L) { lua_settop(L, 4); }, "2 3 nil nil"},
      {"settop -2", [](lua_State *L) { lua_settop(L, -2); }, "2 3 nil"},
      {"pop 2", [](lua_State *L) { lua_pop(L, 2); }, "2"},
      {"settop 0", [](lua_State *L) { lua_settop(L, 0); }, ""},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    s.op(L);
    char got[128];
    describe(L, got, sizeof got);
    EXPECT_STREQ(got, s.after);
  }
}

// What a called C function sees of the stack.
struct FrameView {
  int top;
  int types[5];
  double minus1;
  int last_slot;  // type at top + 20, the last slot of its stack space
};
FrameView frame_view;

int record_frame(lua_State *L) {
  frame_view.top = lua_gettop(L);
  for (int i = 0; i < 5; i++) frame_view.types[i] = lua_type(L, i + 1);
  frame_view.minus1 = lua_tonumber(L, -1);
  frame_view.last_slot = lua_type(L, lua_gettop(L) + LUA_MINSTACK);
  lua_pushstring(L, "r1");
  lua_pushstring(L, "r2");
  return 2;
}

TEST_F(LuaTest, CFunctionSeesOnlyItsArgumentsFromOne) {
  lua_pushstring(L, "caller's value");
  lua_pushcfunction(L, record_frame);
  lua_pushnumber(L, 1);
  lua_pushboolean(L, 1);
  lua_pushnumber(L, 3);
  lua_call(L, 3, LUA_MULTRET);
  EXPECT_EQ(frame_view.top, 3);
  EXPECT_EQ(frame_view.types[0], LUA_TNUMBER);
  EXPECT_EQ(frame_view.types[1], LUA_TBOOLEAN);
  EXPECT_EQ(frame_view.types[2], LUA_TNUMBER);
  EXPECT_EQ(frame_view.types[3], LUA_TNONE);
  EXPECT_EQ(frame_view.minus1, 3);
  EXPECT_EQ(frame_view.last_slot, LUA_TNONE);
  char got[128];
  describe(L, got, sizeof got);
  EXPECT_STREQ(got, "caller's value r1 r2");
}

int pseudo_same_tables(lua_State *L) {
  // arguments: the registry and the globals as the caller saw them
  lua_pushboolean(L, lua_rawequal(L, 1, LUA_REGISTRYINDEX) &&
                         lua_rawequal(L, 2, LUA_GLOBALSINDEX));
  return 1;
}

TEST_F(LuaTest, PseudoIndicesReachRegistryAndGlobals) {
  EXPECT_EQ(lua_type(L, LUA_REGISTRYINDEX), LUA_TTABLE);
  EXPECT_EQ(lua_type(L, LUA_GLOBALSINDEX), LUA_TTABLE);
  EXPECT_FALSE(lua_rawequal(L, LUA_REGISTRYINDEX, LUA_GLOBALSINDEX));

  lua_pushnumber(L, 5);
  lua_setglobal(L, "g");
  lua_pushstring(L, "g");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_pop(L, 1);

  lua_pushstring(L, "r");
  lua_pushstring(L, "in registry");
  lua_settable(L, LUA_REGISTRYINDEX);
  lua_pushstring(L, "r");
  lua_gettable(L, LUA_REGISTRYINDEX);
  EXPECT_STREQ(lua_tostring(L, -1), "in registry");
  lua_pop(L, 1);

  // the same tables inside a called function
  lua_pushcfunction(L, pseudo_same_tables);
  lua_pushvalue(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_call(L, 2, 1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);

  // the globals table can be replaced, and put back
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_newtable(L);
  lua_replace(L, LUA_GLOBALSINDEX);
  lua_getglobal(L, "g");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  lua_replace(L, LUA_GLOBALSINDEX);
  lua_getglobal(L, "g");
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), 0);

  // by any value, which then cannot be indexed
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushnumber(L, 1);
  lua_replace(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_type(L, LUA_GLOBALSINDEX), LUA_TNUMBER);
  EXPECT_EQ(pcall([](lua_State *L) {
              lua_getglobal(L, "g");
              return 0;
            }),
            LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "attempt to index a number value");
  lua_pop(L, 1);
  lua_replace(L, LUA_GLOBALSINDEX);
  lua_getglobal(L, "g");
  EXPECT_EQ(lua_tonumber(L, -1), 5);
}

int upvalue3_type;

// upvalue 1: a counter it updates; upvalue 2: a name
int counter(lua_State *L) {
  double n = lua_tonumber(L, lua_upvalueindex(1)) + 1;
  lua_pushnumber(L, n);
  lua_replace(L, lua_upvalueindex(1));
  upvalue3_type = lua_type(L, lua_upvalueindex(3));
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushnumber(L, n);
  return 2;
}

TEST_F(LuaTest, UpvaluesBelongToEachClosure) {
  lua_pushnumber(L, 0);
  lua_pushstring(L, "first");
  lua_pushcclosure(L, counter, 2);
  lua_pushnumber(L, 100);
  lua_pushstring(L, "second");
  lua_pushcclosure(L, counter, 2);
  EXPECT_EQ(lua_gettop(L), 2);  // the upvalues were popped

  const struct {
    int closure;
    const char *name;
    double count;
  } calls[] = {{1, "first", 1}, {1, "first", 2}, {2, "second", 101}, {1, "first", 3}};
  for (const auto &c : calls) {
    lua_pushvalue(L, c.closure);
    lua_call(L, 0, 2);
    EXPECT_STREQ(lua_tostring(L, -2), c.name);
    EXPECT_EQ(lua_tonumber(L, -1), c.count);
    EXPECT_EQ(upvalue3_type, LUA_TNONE);  // past its upvalues: no value
    lua_pop(L, 2);
  }
  EXPECT_EQ(lua_tocfunction(L, 1), counter);
  EXPECT_TRUE(lua_iscfunction(L, 1));
}

int last_upvalue(lua_State *L) {
  lua_pushvalue(L, lua_upvalueindex(255));
  return 1;
}

// A closure counts its upvalues in a byte: 255 is the most it holds.
TEST_F(LuaTest, AClosureHoldsUpTo255Upvalues) {
  ASSERT_TRUE(lua_checkstack(L, 255));
  for (int i = 1; i <= 255; i++) lua_pushnumber(L, i);
  lua_pushcclosure(L, last_upvalue, 255);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_call(L, 0, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 255);
}

// What a C function with arguments could do within its stack space.
struct SpaceView {
  int args;
  int granted;         // lua_checkstack(L, 5) after 20 pushes
  int type_in_grant;   // type at the last slot granted, before the pushes
  int top;
  double last;
} space_view;

int fill_stack_space(lua_State *L) {
  space_view.args = lua_gettop(L);
  for (int i = 0; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
  space_view.granted = lua_checkstack(L, 5);
  space_view.type_in_grant = lua_type(L, lua_gettop(L) + 5);
  for (int i = 0; i < 5; i++) lua_pushnumber(L, 100 + i);
  space_view.top = lua_gettop(L);
  space_view.last = lua_tonumber(L, -1);
  return 1;
}

// Lua grants 20 slots (LUA_MINSTACK) without lua_checkstack: above the
// arguments of a C function, and at the outer level; lua_checkstack adds
// to them from the top.
TEST_F(LuaTest, StackSpaceIsTwentySlotsAboveTheArgumentsAndWhatCheckstackAdds) {
  for (int i = 0; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
  EXPECT_EQ(lua_tonumber(L, LUA_MINSTACK), LUA_MINSTACK - 1);
  lua_settop(L, 0);
  lua_settop(L, LUA_MINSTACK);
  EXPECT_EQ(lua_gettop(L), LUA_MINSTACK);
  EXPECT_TRUE(lua_isnil(L, LUA_MINSTACK));
  lua_settop(L, 0);

  lua_pushcfunction(L, fill_stack_space);
  for (int i = 0; i < 3; i++) lua_pushnumber(L, i);
  lua_call(L, 3, 1);
  EXPECT_EQ(space_view.args, 3);
  EXPECT_TRUE(space_view.granted);
  EXPECT_EQ(space_view.type_in_grant, LUA_TNONE);
  EXPECT_EQ(space_view.top, 3 + LUA_MINSTACK + 5);
  EXPECT_EQ(space_view.last, 104);
  EXPECT_EQ(lua_tonumber(L, -1), 104);  // the one result
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);

  // One slot past the twenty, granted alone (nothing has granted more here:
  // the function's grant was its own).
  for (int i = 0; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
  EXPECT_EQ(lua_checkstack(L, 1), 1);
  lua_pushnumber(L, LUA_MINSTACK);
  EXPECT_EQ(lua_tonumber(L, -1), LUA_MINSTACK);
}

int checkstack_in_function(lua_State *L) {
  // stays within what Lua 5.0 grants a C function (LUA_MAXCSTACK 2048);
  // room for 2000 values and the sum
  if (!lua_checkstack(L, 2001)) return 0;
  for (int i = 0; i < 2000; i++) lua_pushnumber(L, i);
  double sum = 0;
  for (int i = 1; i <= 2000; i++) sum += lua_tonumber(L, i + 1);
  lua_pushnumber(L, sum);
  return 1;
}

TEST_F(LuaTest, CheckstackGrowsTheStackAndKeepsValues) {
  ASSERT_TRUE(lua_checkstack(L, 2000));
  for (int i = 0; i < 2000; i++) lua_pushnumber(L, i);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(lua_tonumber(L, i + 1), i);
  EXPECT_FALSE(lua_checkstack(L, 3000));  // beyond a C function's share
  lua_settop(L, 0);

  // A frame holds at most 2048 values (Lua 5.0's LUA_MAXCSTACK): exactly the
  // room that is left is granted, one more is not.
  for (int i = 0; i < 5; i++) lua_pushnumber(L, i);
  EXPECT_EQ(lua_checkstack(L, 2048 - 5), 1);
  EXPECT_EQ(lua_checkstack(L, 2048 - 4), 0);
  lua_settop(L, 0);

  lua_pushnumber(L, -1);  // something below the frame
  lua_pushcfunction(L, checkstack_in_function);
  lua_pushnumber(L, 0);
  lua_call(L, 1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 1999.0 * 2000 / 2);
  EXPECT_EQ(lua_tonumber(L, 1), -1);
  EXPECT_EQ(lua_gettop(L), 2);
}

}  // namespace
