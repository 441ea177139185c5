// Conversions between numbers and strings, strings with NULs, formatted
// strings, type names, comparison and concatenation.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lua_fixture.h"

namespace {

TEST_F(LuaTest, NumbersBecomeStringsWithPercent14gInPlace) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double n;
    const char *known;  // what msvcrt's "%.14g" gives, as in a host built with it
  } cases[] = {
      {12, "12"},
      {1.5, "1.5"},
      {1e20, "1e+020"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.33333333333333"},
      {123456789012345678.0, "1.2345678901235e+017"},
      {std::numeric_limits<double>::quiet_NaN(), "1.#QNAN"},
      {inf, "1.#INF"},
      {-inf, "-1.#INF"},
  };
  for (const auto &c : cases) {
    // msvcrt's own formatter, not MinGW's C99 one that C++ code gets.
    char expected[64];
    _snprintf(expected, sizeof expected, "%.14g", c.n);
    SCOPED_TRACE(expected);
    if (c.known != nullptr) { ASSERT_STREQ(expected, c.known); }
    lua_pushnumber(L, c.n);
    EXPECT_TRUE(lua_isstring(L, -1));
    EXPECT_STREQ(lua_tostring(L, -1), expected);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);  // the slot was converted
    EXPECT_EQ(lua_strlen(L, -1), strlen(expected));
    lua_pop(L, 1);
  }
  // lua_strlen converts as well
  lua_pushnumber(L, 3.25);
  EXPECT_EQ(lua_strlen(L, -1), 4u);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
}

TEST_F(LuaTest, OnlyNumbersAndStringsHaveAString) {
  int dummy;
  lua_pushnil(L);
  lua_pushboolean(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, &dummy);
  for (int i = 1; i <= 4; i++) {
    SCOPED_TRACE(i);
    int type = lua_type(L, i);
    EXPECT_EQ(lua_tostring(L, i), nullptr);
    EXPECT_EQ(lua_strlen(L, i), 0u);
    EXPECT_FALSE(lua_isstring(L, i));
    EXPECT_FALSE(lua_isnumber(L, i));
    EXPECT_EQ(lua_tonumber(L, i), 0);
    EXPECT_EQ(lua_type(L, i), type);
  }
  EXPECT_EQ(lua_tostring(L, 5), nullptr);  // no value at all
  EXPECT_EQ(lua_strlen(L, 5), 0u);
}

TEST_F(LuaTest, StringsConvertToNumbersOnlyWhole) {
  // what the C library's strtod makes of a hexadecimal form
  char *end;
  const double hex = strtod("0x10", &end);
  const bool hex_whole = (*end == '\0');

  const struct {
    const char *s;
    size_t len;
    bool number;
    double value;
  } cases[] = {
      {"14", 2, true, 14},
      {" 14 ", 4, true, 14},
      {"14 ", 3, true, 14},
      {"\t-14\n", 5, true, -14},
      {"1e3", 3, true, 1000},
      {".5", 2, true, 0.5},
      {"0x10", 4, hex_whole, hex_whole ? hex : 0},
      {"abc", 3, false, 0},
      {"", 0, false, 0},
      {" ", 1, false, 0},
      {"1e", 2, false, 0},
      {"14a", 3, false, 0},
      {"1 4", 3, false, 0},
      // as in Lua 5.0, conversion reads the C string: it ends at the NUL
      {"12\0x", 4, true, 12},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.s);
    lua_pushlstring(L, c.s, c.len);
    EXPECT_EQ(lua_isnumber(L, -1) != 0, c.number);
    EXPECT_EQ(lua_tonumber(L, -1), c.value);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);  // reading does not convert
    EXPECT_EQ(lua_strlen(L, -1), c.len);
    lua_pop(L, 1);
  }
}

TEST_F(LuaTest, StringsKeepNulsAndAreInterned) {
  lua_pushlstring(L, "a\0b", 3);
  ASSERT_EQ(lua_strlen(L, -1), 3u);
  const char *s = lua_tostring(L, -1);
  EXPECT_EQ(memcmp(s, "a\0b", 4), 0);  // including the terminating NUL

  char copy[] = {'a', '\0', 'b'};
  lua_pushlstring(L, copy, sizeof copy);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(lua_tostring(L, -1), s);  // one object per content

  lua_pushlstring(L, "a\0c", 3);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  EXPECT_TRUE(lua_lessthan(L, -2, -1));  // "a\0b" < "a\0c"
  EXPECT_FALSE(lua_lessthan(L, -1, -2));

  lua_pushlstring(L, "", 0);
  EXPECT_STREQ(lua_tostring(L, -1), "");
  EXPECT_EQ(lua_strlen(L, -1), 0u);

  int top = lua_gettop(L);
  lua_pushstring(L, nullptr);
  EXPECT_EQ(lua_gettop(L), top + 1);
  EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(LuaTest, StringPointerStaysValidWhileReachable) {
  lua_pushstring(L, "kept");
  lua_pushstring(L, "a string that the registry keeps alive");
  lua_settable(L, LUA_REGISTRYINDEX);
  lua_pushstring(L, "kept");
  lua_gettable(L, LUA_REGISTRYINDEX);
  const char *s = lua_tostring(L, -1);
  lua_pop(L, 1);
  for (int i = 0; i < 10000; i++) lua_pushfstring(L, "garbage %d", i), lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  lua_pushstring(L, "kept");
  lua_gettable(L, LUA_REGISTRYINDEX);
  EXPECT_EQ(lua_tostring(L, -1), s);
  EXPECT_STREQ(s, "a string that the registry keeps alive");
}

TEST_F(LuaTest, PushfstringKnowsLua50Formats) {
  const struct {
    const char *got;
    const char *want;
  } cases[] = {
      {lua_pushfstring(L, "%d items", 12), "12 items"},
      {lua_pushfstring(L, "%d", -7), "-7"},
      {lua_pushfstring(L, "%f", 1.5), "1.5"},
      {lua_pushfstring(L, "[%f]", 1e20), "[1e+020]"},  // msvcrt's exponent form
      {lua_pushfstring(L, "%s and %s", "this", "that"), "this and that"},
      {lua_pushfstring(L, "100%%"), "100%"},
      {lua_pushfstring(L, "%c%c", 'o', 'k'), "ok"},
      {lua_pushfstring(L, "plain"), "plain"},
      {lua_pushfstring(L, ""), ""},
  };
  int i = 0;
  for (const auto &c : cases) {
    i++;
    SCOPED_TRACE(c.want);
    EXPECT_STREQ(c.got, c.want);
    EXPECT_EQ(lua_tostring(L, i), c.got);  // one value pushed per call
  }
  EXPECT_EQ(lua_gettop(L), i);
}

TEST_F(LuaTest, TypesAndTheirNames) {
  int dummy;
  const struct {
    void (*push)(lua_State *, void *);
    int type;
    const char *name;
  } cases[] = {
      {[](lua_State *L, void *) { lua_pushnil(L); }, LUA_TNIL, "nil"},
      {[](lua_State *L, void *) { lua_pushboolean(L, 0); }, LUA_TBOOLEAN, "boolean"},
      {[](lua_State *L, void *p) { lua_pushlightuserdata(L, p); }, LUA_TLIGHTUSERDATA, "userdata"},
      {[](lua_State *L, void *) { lua_pushnumber(L, 1); }, LUA_TNUMBER, "number"},
      {[](lua_State *L, void *) { lua_pushstring(L, "s"); }, LUA_TSTRING, "string"},
      {[](lua_State *L, void *) { lua_newtable(L); }, LUA_TTABLE, "table"},
      {[](lua_State *L, void *) { lua_pushcfunction(L, [](lua_State *) { return 0; }); },
       LUA_TFUNCTION, "function"},
      {[](lua_State *L, void *) { lua_newuserdata(L, 1); }, LUA_TUSERDATA, "userdata"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.push(L, &dummy);
    EXPECT_EQ(lua_type(L, -1), c.type);
    EXPECT_STREQ(lua_typename(L, lua_type(L, -1)), c.name);
    EXPECT_EQ(lua_isuserdata(L, -1) != 0,
              c.type == LUA_TUSERDATA || c.type == LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_iscfunction(L, -1) != 0, c.type == LUA_TFUNCTION);
    EXPECT_EQ(lua_tocfunction(L, -1) != nullptr, c.type == LUA_TFUNCTION);
    EXPECT_EQ(lua_tothread(L, -1), nullptr);  // none of them is a thread
    EXPECT_EQ(lua_toboolean(L, -1) != 0, c.type != LUA_TNIL && c.type != LUA_TBOOLEAN);
    lua_pop(L, 1);
  }
  EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
  EXPECT_STREQ(lua_typename(L, LUA_TTHREAD), "thread");
  EXPECT_STREQ(lua_version(), "Lua 5.0.2");

  lua_pushnumber(L, 0);
  lua_pushstring(L, "");
  EXPECT_TRUE(lua_toboolean(L, -1));  // only nil and false are false
  EXPECT_TRUE(lua_toboolean(L, -2));
}

TEST_F(LuaTest, UserdataAndPointers) {
  void *block = lua_newuserdata(L, 24);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);  // fit for doubles
  memset(block, 0xAB, 24);
  EXPECT_EQ(lua_touserdata(L, -1), block);
  EXPECT_EQ(lua_topointer(L, -1), block);
  int x;
  lua_pushlightuserdata(L, &x);
  EXPECT_EQ(lua_touserdata(L, -1), &x);
  lua_newtable(L);
  lua_newtable(L);
  EXPECT_NE(lua_topointer(L, -1), nullptr);
  EXPECT_NE(lua_topointer(L, -1), lua_topointer(L, -2));
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_topointer(L, -1), nullptr);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);
}

int compare_protected(lua_State *L) {
  lua_lessthan(L, 1, 2);
  return 0;
}

const void *eq_first_operand;

int always_equal(lua_State *L) {
  eq_first_operand = lua_topointer(L, 1);
  lua_pushboolean(L, 1);
  return 1;
}

TEST_F(LuaTest, ComparisonAsLua50) {
  const struct {
    void (*push)(lua_State *);
    int equal, less, greater;
  } pairs[] = {
      {[](lua_State *L) { lua_pushnumber(L, 1); lua_pushnumber(L, 2); }, 0, 1, 0},
      {[](lua_State *L) { lua_pushnumber(L, 1); lua_pushnumber(L, 1.0); }, 1, 0, 0},
      {[](lua_State *L) { lua_pushstring(L, "a"); lua_pushstring(L, "ab"); }, 0, 1, 0},
      {[](lua_State *L) { lua_pushstring(L, ""); lua_pushstring(L, "a"); }, 0, 1, 0},
      {[](lua_State *L) { lua_pushstring(L, "b"); lua_pushstring(L, "abc"); }, 0, 0, 1},
      {[](lua_State *L) { lua_pushstring(L, "x"); lua_pushstring(L, "x"); }, 1, 0, 0},
      {[](lua_State *L) { lua_pushnumber(L, 1); lua_pushstring(L, "1"); }, 0, -1, -1},
      {[](lua_State *L) { lua_newtable(L); lua_newtable(L); }, 0, -1, -1},
      {[](lua_State *L) { lua_pushboolean(L, 1); lua_pushboolean(L, 1); }, 1, -1, -1},
  };
  int i = 0;
  for (const auto &p : pairs) {
    SCOPED_TRACE(i++);
    p.push(L);
    EXPECT_EQ(lua_equal(L, 1, 2), p.equal);
    EXPECT_EQ(lua_rawequal(L, 1, 2), p.equal);
    if (p.less >= 0) {
      EXPECT_EQ(lua_lessthan(L, 1, 2), p.less);
      EXPECT_EQ(lua_lessthan(L, 2, 1), p.greater);
    } else {  // not comparable: an error
      EXPECT_EQ(pcall(compare_protected, 2), LUA_ERRRUN);
    }
    lua_settop(L, 0);
  }
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_equal(L, 1, 5), 0);  // an invalid index compares false
  EXPECT_EQ(lua_lessthan(L, 5, 1), 0);
  EXPECT_EQ(lua_rawequal(L, 5, 5), 0);
  EXPECT_EQ(lua_rawequal(L, 1, 5), 0);
  lua_settop(L, 0);

  lua_pushnumber(L, 1);
  lua_pushstring(L, "2");
  EXPECT_EQ(pcall(compare_protected, 2), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "attempt to compare number with string");
  lua_newtable(L);
  lua_newtable(L);
  EXPECT_EQ(pcall(compare_protected, 2), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "attempt to compare two table values");
  lua_settop(L, 0);

  // __eq of a shared metatable makes two tables equal, but not raw-equal
  lua_newtable(L);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "__eq");
  lua_pushcfunction(L, always_equal);
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, 1);
  lua_setmetatable(L, 2);
  EXPECT_EQ(lua_equal(L, 1, 2), 1);
  EXPECT_EQ(lua_topointer(L, 1), eq_first_operand);  // the operands in their order
  EXPECT_EQ(lua_equal(L, 2, 1), 1);
  EXPECT_EQ(lua_topointer(L, 2), eq_first_operand);
  EXPECT_EQ(lua_rawequal(L, 1, 2), 0);
}

int concat_protected(lua_State *L) {
  lua_concat(L, lua_gettop(L));
  return 1;
}

TEST_F(LuaTest, ConcatJoinsStringsAndNumbers) {
  lua_pushstring(L, "a");
  lua_pushnumber(L, 1.5);
  lua_pushlstring(L, "b\0c", 3);
  lua_pushnumber(L, 12);
  lua_concat(L, 4);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_strlen(L, 1), 9u);
  EXPECT_EQ(memcmp(lua_tostring(L, 1), "a1.5b\0c12", 10), 0);

  lua_concat(L, 1);  // one value: unchanged
  EXPECT_EQ(lua_gettop(L), 1);
  lua_concat(L, 0);  // none: the empty string
  EXPECT_EQ(lua_gettop(L), 2);
  EXPECT_STREQ(lua_tostring(L, -1), "");
  lua_settop(L, 0);

  const struct {
    void (*push)(lua_State *);
    const char *message;
  } bad[] = {
      {[](lua_State *L) { lua_pushstring(L, "x"); lua_newtable(L); },
       "attempt to concatenate a table value"},
      {[](lua_State *L) { lua_pushnil(L); lua_pushstring(L, "x"); },
       "attempt to concatenate a nil value"},
      {[](lua_State *L) { lua_pushnumber(L, 1); lua_pushboolean(L, 0); },
       "attempt to concatenate a boolean value"},
  };
  for (const auto &b : bad) {
    b.push(L);
    EXPECT_EQ(pcall(concat_protected, 2), LUA_ERRRUN);
    EXPECT_STREQ(top_string(), b.message);
    lua_settop(L, 0);
  }
}

// ---- raw equality of each type, and formatted pieces ----

TEST_F(LuaTest, RawEqualityComparesValuesOrIdentities) {
  const struct {
    const char *name;
    void (*push)(lua_State *);  // the two values, at 1 and 2
    int equal;
  } pairs[] = {
      {"nil and nil", [](lua_State *L) { lua_pushnil(L), lua_pushnil(L); }, 1},
      {"nil and false", [](lua_State *L) { lua_pushnil(L), lua_pushboolean(L, 0); }, 0},
      {"false and false", [](lua_State *L) { lua_pushboolean(L, 0), lua_pushboolean(L, 0); }, 1},
      {"true and false", [](lua_State *L) { lua_pushboolean(L, 1), lua_pushboolean(L, 0); }, 0},
      {"true and 1", [](lua_State *L) { lua_pushboolean(L, 1), lua_pushnumber(L, 1); }, 0},
      {"NaN and NaN",
       [](lua_State *L) {
         lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN());
         lua_pushvalue(L, 1);
       },
       0},
      {"one light userdata",
       [](lua_State *L) { lua_pushlightuserdata(L, L), lua_pushlightuserdata(L, L); }, 1},
      {"two light userdata",
       [](lua_State *L) {
         lua_pushlightuserdata(L, L);
         lua_pushlightuserdata(L, reinterpret_cast<char *>(L) + 1);
       },
       0},
      {"one userdata", [](lua_State *L) { lua_newuserdata(L, 4), lua_pushvalue(L, 1); }, 1},
      {"two userdata", [](lua_State *L) { lua_newuserdata(L, 4), lua_newuserdata(L, 4); }, 0},
  };
  for (const auto &p : pairs) {
    SCOPED_TRACE(p.name);
    p.push(L);
    EXPECT_EQ(lua_rawequal(L, 1, 2), p.equal);
    EXPECT_EQ(lua_rawequal(L, 2, 1), p.equal);
    EXPECT_EQ(lua_equal(L, 1, 2), p.equal);
    lua_settop(L, 0);
  }
}

// A string is one object per content, however it was made: from part of a
// longer buffer, from the pieces of a format, or whole, before and after the
// string table has grown; as a key, each form finds the field of the others.
TEST_F(LuaTest, EqualTextIsOneStringHoweverItWasMade) {
  const struct {
    const char *text;
    void (*push)(lua_State *);  // the same text made another way
  } cases[] = {
      {"abc", [](lua_State *L) { lua_pushlstring(L, "abcdef", 3); }},
      {"abc", [](lua_State *L) { lua_pushfstring(L, "%s%c", "ab", 'c'); }},
      {"key", [](lua_State *L) { lua_pushlstring(L, "key%d", 3); }},
      {"a", [](lua_State *L) { lua_pushlstring(L, "ab", 1); }},
      {"", [](lua_State *L) { lua_pushlstring(L, "xyz", 0); }},
      {"12", [](lua_State *L) { lua_pushnumber(L, 12), lua_tostring(L, -1); }},
  };
  lua_newtable(L);  // 1: fields named by each text
  for (int phase = 0; phase < 2; phase++) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << '"' << c.text << "\", phase " << phase);
      lua_pushstring(L, c.text);
      c.push(L);
      EXPECT_TRUE(lua_rawequal(L, -1, -2));
      EXPECT_EQ(lua_tostring(L, -1), lua_tostring(L, -2));
      if (phase == 0) {
        lua_pushstring(L, "found");
        lua_rawset(L, 1);
      } else {
        lua_rawget(L, 1);
        EXPECT_STREQ(lua_tostring(L, -1), "found");
      }
      lua_settop(L, 1);
    }
    for (int i = 0; i < 2000; i++) {  // the string table grows
      lua_pushfstring(L, "filler %d", i);
      lua_rawseti(L, 1, i + 1);
    }
  }
}

// Writes over the stack below the caller's frame, where the locals of the
// next call will lie: a piece that a formatted push leaves unterminated
// would show these bytes.
__attribute__((noinline)) void dirty_stack() {
  volatile char junk[4096];
  for (size_t i = 0; i < sizeof junk; i++) junk[i] = '#';
}

TEST_F(LuaTest, FormattedCharactersAreOneCharacterWhateverTheStackHeld) {
  const struct {
    const char *got;
    const char *want;
  } cases[] = {
      {(dirty_stack(), lua_pushfstring(L, "%c", 'x')), "x"},
      {(dirty_stack(), lua_pushfstring(L, "<%c>", 'y')), "<y>"},
      {(dirty_stack(), lua_pushfstring(L, "%c%c", 'o', 'k')), "ok"},
  };
  for (const auto &c : cases) EXPECT_STREQ(c.got, c.want);
}

// What the formats of Lua 5.0 do not cover is kept as written (a lone '%'
// at the end, an unknown conversion), and a NULL string reads "(null)".
TEST_F(LuaStandInTest, PushfstringKeepsWhatItDoesNotConvert) {
  const struct {
    const char *got;
    const char *want;
  } cases[] = {
      {(dirty_stack(), lua_pushfstring(L, "%s", static_cast<const char *>(nullptr))), "(null)"},
      {(dirty_stack(), lua_pushfstring(L, "[%q]")), "[%q]"},
      {(dirty_stack(), lua_pushfstring(L, "%z%d", 5)), "%z5"},
      {(dirty_stack(), lua_pushfstring(L, "50%")), "50%"},
      {(dirty_stack(), lua_pushfstring(L, "%")), "%"},
      {(dirty_stack(), lua_pushfstring(L, "%d%", 7)), "7%"},
  };
  for (const auto &c : cases) EXPECT_STREQ(c.got, c.want);
  EXPECT_EQ(lua_gettop(L), static_cast<int>(sizeof cases / sizeof cases[0]));  // one value a call
}

}  // namespace
