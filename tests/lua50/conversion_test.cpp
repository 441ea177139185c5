// Conversions between numbers and strings, strings with NULs, formatted
// strings, type names, comparison and concatenation.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "lua_fixture.h"

namespace {

// The expected text comes from the C run-time's formatter at run time and is checked first against
// a fixed literal, so a mismatch shows whether the formatter or the Lua conversion differs. 1.0 /
// 3, for example, keeps 14 significant digits: "0.33333333333333".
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
    // _snprintf writes no terminating NUL when the output fills the buffer. "%.14g" yields little
    // more than 20 characters at its longest, so 64 bytes leave ample room.
    _snprintf(expected, sizeof expected, "%.14g", c.n);
    SCOPED_TRACE(expected);
    if (c.known != nullptr) { ASSERT_STREQ(expected, c.known); }
    lua_pushnumber(L, c.n);
    // This has to come before lua_tostring: the slot still holds a number here, and lua_isstring
    // accepts numbers too.
    EXPECT_TRUE(lua_isstring(L, -1));
    EXPECT_STREQ(lua_tostring(L, -1), expected);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);  // the slot was converted
    EXPECT_EQ(lua_strlen(L, -1), strlen(expected));
    lua_pop(L, 1);
  }
  // lua_strlen converts as well
  lua_pushnumber(L, 3.25);
  // A fresh number is needed, since lua_tostring would already have turned the slot into a string.
  // "3.25" has 4 characters.
  EXPECT_EQ(lua_strlen(L, -1), 4u);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
}

TEST_F(LuaTest, OnlyNumbersAndStringsHaveAString) {
  int dummy;
  lua_pushnil(L);
  lua_pushboolean(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, &dummy);
  // The four values stay on the stack in push order, so index 1 is the nil and 4 the light
  // userdata, while index 5 lies just above the top for the checks after the loop.
  for (int i = 1; i <= 4; i++) {
    SCOPED_TRACE(i);
    // Taken before the conversions, so that the last check of the loop proves that a failed
    // conversion leaves the slot as it was.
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
  // C libraries differ here: one that knows hexadecimal reads all of "0x10" as 16, an older one
  // stops at the 'x' with 0. The expectation for that case is therefore worked out at run time,
  // and the string counts as a number only if strtod reached its end.
  const double hex = strtod("0x10", &end);
  const bool hex_whole = (*end == '\0');

  const struct {
    const char *s;
    // Given explicitly because strlen would stop at an embedded NUL: "12\0x" is 4 bytes long, but
    // strlen gives 2.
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
    // lua_tonumber returns 0 for a string that is no number, which looks the same as a real zero,
    // so lua_isnumber is needed to tell the two apart.
    EXPECT_EQ(lua_isnumber(L, -1) != 0, c.number);
    EXPECT_EQ(lua_tonumber(L, -1), c.value);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);  // reading does not convert
    // The full length survives even where the conversion stopped early: "12\0x" reads as 12 and
    // still has 4 bytes.
    EXPECT_EQ(lua_strlen(L, -1), c.len);
    lua_pop(L, 1);
  }
}

TEST_F(LuaTest, StringsKeepNulsAndAreInterned) {
  lua_pushlstring(L, "a\0b", 3);
  ASSERT_EQ(lua_strlen(L, -1), 3u);
  const char *s = lua_tostring(L, -1);
  EXPECT_EQ(memcmp(s, "a\0b", 4), 0);  // including the terminating NUL

  // A separate array without a terminating NUL: the match below can come only from the 3 bytes of
  // content, not from a shared address.
  char copy[] = {'a', '\0', 'b'};
  lua_pushlstring(L, copy, sizeof copy);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  EXPECT_EQ(lua_tostring(L, -1), s);  // one object per content

  lua_pushlstring(L, "a\0c", 3);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  // The two strings differ only after the NUL, so a comparison that stopped there would find them
  // equal and fail this check.
  EXPECT_TRUE(lua_lessthan(L, -2, -1));  // "a\0b" < "a\0c"
  EXPECT_FALSE(lua_lessthan(L, -1, -2));

  lua_pushlstring(L, "", 0);
  EXPECT_STREQ(lua_tostring(L, -1), "");
  EXPECT_EQ(lua_strlen(L, -1), 0u);

  int top = lua_gettop(L);
  // A null pointer pushes nil rather than nothing, so the stack still grows by one and callers can
  // pop as usual.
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
  // From here the registry entry is the only reference to the long string; the stack no longer
  // keeps it alive.
  lua_pop(L, 1);
  for (int i = 0; i < 10000; i++) lua_pushfstring(L, "garbage %d", i), lua_pop(L, 1);
  // A threshold of 0 is below the current count, which forces a full collection at once, whatever
  // the loop above has already set off.
  lua_setgcthreshold(L, 0);
  lua_pushstring(L, "kept");
  lua_gettable(L, LUA_REGISTRYINDEX);
  // The address is compared before s is read. Finding the same pointer under the key shows that
  // the string was neither freed nor moved.
  EXPECT_EQ(lua_tostring(L, -1), s);
  EXPECT_STREQ(s, "a string that the registry keeps alive");
}

TEST_F(LuaTest, PushfstringKnowsLua50Formats) {
  // Elements of a braced list are evaluated left to right, so the calls leave their results at
  // indexes 1, 2, 3 and so on. Nothing is popped before the checks, which keeps the `got` pointers
  // valid.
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
    // The second argument is an address for the light userdata case; the other lambdas ignore it.
    // Having no captures, the lambdas convert to plain function pointers.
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
    // The boolean case pushes false, so it belongs with nil on the false side; a true pushed there
    // would break this check.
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
  // Two empty tables have the same content, so the pointer identifies the object and not what it
  // holds.
  EXPECT_NE(lua_topointer(L, -1), lua_topointer(L, -2));
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_topointer(L, -1), nullptr);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);
}

// Run through pcall, because an error raised by lua_lessthan outside a protected call would end in
// Lua's panic handling. The result is dropped: callers look only at the status and the message.
int compare_protected(lua_State *L) {
  lua_lessthan(L, 1, 2);
  return 0;
}

// Set by always_equal on each call, so that the test can see which operand the metamethod received
// first.
const void *eq_first_operand;

int always_equal(lua_State *L) {
  eq_first_operand = lua_topointer(L, 1);
  lua_pushboolean(L, 1);
  return 1;
}

TEST_F(LuaTest, ComparisonAsLua50) {
  const struct {
    void (*push)(lua_State *);
    // -1 in `less` marks a pair that has no order; the test then expects an error instead of a
    // result. Equality is defined for every pair: 1 and "1" are simply unequal, with no
    // conversion.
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
    // None of these values has a metatable with __eq, so raw and ordinary equality must agree.
    // They part only in the metatable case at the end of the test.
    EXPECT_EQ(lua_rawequal(L, 1, 2), p.equal);
    if (p.less >= 0) {
      EXPECT_EQ(lua_lessthan(L, 1, 2), p.less);
      EXPECT_EQ(lua_lessthan(L, 2, 1), p.greater);
    } else {  // not comparable: an error
      EXPECT_EQ(pcall(compare_protected, 2), LUA_ERRRUN);
    }
    // Clears operands and any error message alike, since the next pair must land at indexes 1 and
    // 2 again.
    lua_settop(L, 0);
  }
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_equal(L, 1, 5), 0);  // an invalid index compares false
  EXPECT_EQ(lua_lessthan(L, 5, 1), 0);
  // Even an invalid index compared with itself gives 0.
  EXPECT_EQ(lua_rawequal(L, 5, 5), 0);
  EXPECT_EQ(lua_rawequal(L, 1, 5), 0);
  lua_settop(L, 0);

  lua_pushnumber(L, 1);
  lua_pushstring(L, "2");
  EXPECT_EQ(pcall(compare_protected, 2), LUA_ERRRUN);
  EXPECT_STREQ(top_string(), "attempt to compare number with string");
  // The earlier error message is still below these tables. That does no harm, as the protected
  // function sees only its two arguments, as its own indexes 1 and 2.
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
  // Each lua_setmetatable pops the metatable it sets, so a second copy is needed for the second
  // table. Lua 5.0 calls __eq only if both operands have the same method, which the shared
  // metatable ensures.
  lua_pushvalue(L, -1);
  lua_setmetatable(L, 1);
  lua_setmetatable(L, 2);
  EXPECT_EQ(lua_equal(L, 1, 2), 1);
  EXPECT_EQ(lua_topointer(L, 1), eq_first_operand);  // the operands in their order
  EXPECT_EQ(lua_equal(L, 2, 1), 1);
  EXPECT_EQ(lua_topointer(L, 2), eq_first_operand);
  EXPECT_EQ(lua_rawequal(L, 1, 2), 0);
}

// Joins all its arguments, so the number passed to pcall decides how many values are concatenated.
int concat_protected(lua_State *L) {
  lua_concat(L, lua_gettop(L));
  return 1;
}

TEST_F(LuaTest, ConcatJoinsStringsAndNumbers) {
  lua_pushstring(L, "a");
  lua_pushnumber(L, 1.5);
  lua_pushlstring(L, "b\0c", 3);
  lua_pushnumber(L, 12);
  // Numbers are formatted as they are joined, and the NUL counts like any other byte: "a", "1.5",
  // "b\0c" and "12" give 1 + 3 + 3 + 2 = 9. The memcmp below covers 10 bytes to include the
  // terminating NUL.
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

  // The offending value is on the right in the first and third pairs and on the left in the
  // second. The message must name its type in either place, not that of the valid operand.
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

// Strings order piece by piece between their NULs, a shorter one first.
TEST_F(LuaTest, StringsCompareAcrossEmbeddedNuls) {
  const struct {
    const char *a;
    size_t alen;
    const char *b;
    size_t blen;
    int less, greater;  // a < b, b < a
  } pairs[] = {
      {"a", 1, "a\0", 2, 1, 0},
      {"a\0b", 3, "a\0b\0", 4, 1, 0},
      {"a\0c", 3, "a\0b\0c", 5, 0, 1},
      {"b", 1, "a\0z", 3, 0, 1},
      {"a\0b", 3, "a\0b", 3, 0, 0},
  };
  for (const auto &p : pairs) {
    SCOPED_TRACE(testing::Message() << p.a << "/" << p.b << " " << p.alen << "/" << p.blen);
    lua_pushlstring(L, p.a, p.alen);
    lua_pushlstring(L, p.b, p.blen);
    EXPECT_EQ(lua_lessthan(L, 1, 2), p.less);
    EXPECT_EQ(lua_lessthan(L, 2, 1), p.greater);
    lua_settop(L, 0);
  }
}

int meta_calls, meta_args;
const void *meta_first;  // the operand that __lt takes for the smaller one

int answer_true(lua_State *L) {
  meta_calls++;
  meta_args = lua_gettop(L);
  lua_pushboolean(L, 1);
  return 1;
}

int answer_nil(lua_State *L) {
  meta_calls++;
  meta_args = lua_gettop(L);
  return 0;  // adjusted to one nil result
}

int first_is_smaller(lua_State *L) {
  meta_calls++;
  meta_args = lua_gettop(L);
  lua_pushboolean(L, lua_topointer(L, 1) == meta_first);
  return 1;
}

// How an operand's metamethod is set: the value at a stack index (a
// function pushed beforehand), or one of these.
enum : int {
  kNoMethod = 0,        // a metatable without the event
  kFirstsMetatable = -1,  // the second operand shares the first's metatable
  kFirstItself = -2,    // the second operand is the first one again
};

// Pushes two tables, or two full userdata, with metamethods for event
// as a and b say.
void push_operands(lua_State *L, bool userdata, const char *event, int a, int b) {
  for (int which = 0; which < 2; which++) {
    int how = which == 0 ? a : b;
    if (how == kFirstItself) {
      lua_pushvalue(L, -1);
      break;
    }
    if (userdata) {
      lua_newuserdata(L, 4);
    } else {
      lua_newtable(L);
    }
    if (how == kFirstsMetatable) {
      lua_getmetatable(L, -2);
    } else {
      lua_newtable(L);
      if (how != kNoMethod) {
        lua_pushstring(L, event);
        lua_pushvalue(L, how);
        lua_rawset(L, -3);
      }
    }
    lua_setmetatable(L, -2);
  }
}

// Two closures of one C function are two values: two metamethods.
TEST_F(LuaTest, EqMetamethodOnlyWhenBothOperandsHaveTheSameOne) {
  lua_pushcfunction(L, answer_true);  // 1
  lua_pushcfunction(L, answer_true);  // 2: another closure
  lua_pushcfunction(L, answer_nil);   // 3
  const struct {
    const char *what;
    int a, b;
    int equal, calls;
  } cases[] = {
      {"one metatable", 1, kFirstsMetatable, 1, 1},
      {"one function in two metatables", 1, 1, 1, 1},
      {"two closures of one C function", 1, 2, 0, 0},
      {"only the first has __eq", 1, kNoMethod, 0, 0},
      {"only the second has __eq", kNoMethod, 1, 0, 0},
      {"__eq answers nil", 3, kFirstsMetatable, 0, 1},
      {"an object and itself, whatever __eq says", 3, kFirstItself, 1, 0},
  };
  for (bool userdata : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(userdata ? "userdata" : "tables");
      push_operands(L, userdata, "__eq", c.a, c.b);
      meta_calls = 0;
      meta_args = 2;
      EXPECT_EQ(lua_equal(L, 4, 5), c.equal);
      EXPECT_EQ(lua_equal(L, 5, 4), c.equal);
      EXPECT_EQ(meta_calls, 2 * c.calls);
      EXPECT_EQ(meta_args, 2);  // the two operands alone
      EXPECT_EQ(lua_rawequal(L, 4, 5) != 0, c.b == kFirstItself);
      lua_settop(L, 3);
    }
  }

  // without metatables: light userdata by their pointer, full ones by identity
  int x, y;
  lua_pushlightuserdata(L, &x);
  lua_pushlightuserdata(L, &x);
  lua_pushlightuserdata(L, &y);
  lua_newuserdata(L, 4);
  lua_newuserdata(L, 4);
  EXPECT_EQ(lua_equal(L, 4, 5), 1);
  EXPECT_EQ(lua_equal(L, 4, 6), 0);
  EXPECT_EQ(lua_equal(L, 7, 7), 1);
  EXPECT_EQ(lua_equal(L, 7, 8), 0);
}

int less_protected(lua_State *L) {  // (a, b) -> a < b
  lua_pushboolean(L, lua_lessthan(L, 1, 2));
  return 1;
}

TEST_F(LuaTest, LtMetamethodOrdersTablesAndUserdataSharingIt) {
  lua_pushcfunction(L, first_is_smaller);  // 1
  lua_pushcfunction(L, first_is_smaller);  // 2: another closure
  lua_pushcfunction(L, answer_nil);        // 3
  const struct {
    const char *what;
    int a, b;
    bool comparable;
    int less, greater;  // a < b, b < a
  } cases[] = {
      {"one metatable", 1, kFirstsMetatable, true, 1, 0},
      {"one function in two metatables", 1, 1, true, 1, 0},
      {"__lt answers nil", 3, kFirstsMetatable, true, 0, 0},
      {"two closures of one C function", 1, 2, false, 0, 0},
      {"only the first has __lt", 1, kNoMethod, false, 0, 0},
      {"only the second has __lt", kNoMethod, 1, false, 0, 0},
  };
  for (bool userdata : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(userdata ? "userdata" : "tables");
      push_operands(L, userdata, "__lt", c.a, c.b);
      meta_first = lua_topointer(L, 4);
      meta_calls = 0;
      meta_args = 2;
      const int results[2][2] = {{4, 5}, {5, 4}};  // the operands of a < b, b < a
      for (const auto &r : results) {
        lua_pushvalue(L, r[0]);
        lua_pushvalue(L, r[1]);
        int status = pcall(less_protected, 2, 1);
        if (c.comparable) {
          ASSERT_EQ(status, 0) << top_string();
          EXPECT_EQ(lua_toboolean(L, -1), r[0] == 4 ? c.less : c.greater);
        } else {
          EXPECT_EQ(status, LUA_ERRRUN);
          EXPECT_STREQ(top_string(), userdata ? "attempt to compare two userdata values"
                                              : "attempt to compare two table values");
        }
        lua_pop(L, 1);
      }
      EXPECT_EQ(meta_calls, c.comparable ? 2 : 0);
      EXPECT_EQ(meta_args, 2);  // the two operands alone
      lua_settop(L, 3);
    }
  }
}

// __concat: answers name(a,b), name being its upvalue, with "n" for a
// number operand and "t" for one that is neither a number nor a string.
int concat_meta(lua_State *L) {
  meta_calls++;
  meta_args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushstring(L, "(");
  for (int i = 1; i <= 2; i++) {
    if (lua_type(L, i) == LUA_TSTRING) {
      lua_pushvalue(L, i);
    } else {
      lua_pushstring(L, lua_type(L, i) == LUA_TNUMBER ? "n" : "t");
    }
    lua_pushstring(L, i == 1 ? "," : ")");
  }
  lua_concat(L, 6);
  return 1;
}

// Pushes a table whose metatable has the value on top (popped) as event.
void push_table_with(lua_State *L, const char *event) {
  lua_newtable(L);
  lua_pushstring(L, event);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_newtable(L);
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
}

void push_concat_named(lua_State *L, const char *name) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, concat_meta, 1);
  push_table_with(L, "__concat");
}

// Right to left: runs of strings and numbers are joined, and a pair with
// another operand goes to the __concat function of its first operand, or
// else of its second; a __concat that is no function is none.
TEST_F(LuaTest, ConcatMetamethodOfEitherOperand) {
  const struct {
    const char *what;
    void (*push)(lua_State *);
    const char *result;  // null: "attempt to concatenate a table value"
    int calls;
  } cases[] = {
      {"f .. x", [](lua_State *L) { push_concat_named(L, "f"); lua_pushstring(L, "x"); },
       "f(t,x)", 1},
      {"x .. f", [](lua_State *L) { lua_pushstring(L, "x"); push_concat_named(L, "f"); },
       "f(x,t)", 1},
      {"f .. g", [](lua_State *L) { push_concat_named(L, "f"); push_concat_named(L, "g"); },
       "f(t,t)", 1},
      {"plain .. g", [](lua_State *L) { lua_newtable(L); push_concat_named(L, "g"); },
       "g(t,t)", 1},
      {"1.5 .. f: the number made a string first",
       [](lua_State *L) { lua_pushnumber(L, 1.5); push_concat_named(L, "f"); }, "f(1.5,t)", 1},
      {"f .. 2", [](lua_State *L) { push_concat_named(L, "f"); lua_pushnumber(L, 2); },
       "f(t,n)", 1},
      {"f .. empty", [](lua_State *L) { push_concat_named(L, "f"); lua_pushstring(L, ""); },
       "f(t,)", 1},
      {"a .. f .. b",
       [](lua_State *L) {
         lua_pushstring(L, "a");
         push_concat_named(L, "f");
         lua_pushstring(L, "b");
       },
       "af(t,b)", 1},
      {"f .. a .. 1",
       [](lua_State *L) {
         push_concat_named(L, "f");
         lua_pushstring(L, "a");
         lua_pushnumber(L, 1);
       },
       "f(t,a1)", 1},
      {"f .. x .. g",
       [](lua_State *L) {
         push_concat_named(L, "f");
         lua_pushstring(L, "x");
         push_concat_named(L, "g");
       },
       "f(t,g(x,t))", 2},
      {"__concat a number",
       [](lua_State *L) {
         lua_pushnumber(L, 5);
         push_table_with(L, "__concat");
         lua_pushstring(L, "x");
       },
       nullptr, 0},
      {"x .. __concat a number",
       [](lua_State *L) {
         lua_pushstring(L, "x");
         lua_pushnumber(L, 5);
         push_table_with(L, "__concat");
       },
       nullptr, 0},
      {"__concat a callable table",
       [](lua_State *L) {
         lua_pushcfunction(L, answer_true);
         push_table_with(L, "__call");
         push_table_with(L, "__concat");
         lua_pushstring(L, "x");
       },
       nullptr, 0},
      {"plain .. nil: the table is named", [](lua_State *L) {
         lua_newtable(L);
         lua_pushnil(L);
       },
       nullptr, 0},
      {"__concat a number, then g",
       [](lua_State *L) {
         lua_pushnumber(L, 5);
         push_table_with(L, "__concat");
         push_concat_named(L, "g");
       },
       nullptr, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.push(L);
    meta_calls = 0;
    meta_args = 2;
    int status = pcall(concat_protected, lua_gettop(L), 1);
    if (c.result != nullptr) {
      ASSERT_EQ(status, 0) << top_string();
      EXPECT_STREQ(lua_tostring(L, -1), c.result);
    } else {
      EXPECT_EQ(status, LUA_ERRRUN);
      EXPECT_STREQ(top_string(), "attempt to concatenate a table value");
    }
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(meta_calls, c.calls);
    EXPECT_EQ(meta_args, 2);  // the two operands alone
    lua_settop(L, 0);
  }
}

// Long strings are joined whole. Lengths that add up to the largest size a
// block may have (2^32 - 3) or a byte or two more are refused before any
// room is made for them, as a block too big and as a string size overflow;
// one byte less is tried, and is a memory error. (At 2^32 the sum no longer
// fits a 32-bit size: LuaStandInDeathTest.ConcatOfStringsOf2To32BytesInAll.)
TEST_F(LuaTest, ConcatOfLongStringsUpToTheLimitOfASize) {
  const size_t piece = size_t{1} << 24;
  std::string a(piece, 'a');
  lua_pushlstring(L, a.data(), piece);  // 1
  lua_pushstring(L, "-");
  std::string b(piece, 'b');
  lua_pushlstring(L, b.data(), piece);
  lua_concat(L, 3);
  ASSERT_EQ(lua_strlen(L, 1), 2 * piece + 1);
  const char *joined = lua_tostring(L, 1);
  EXPECT_EQ(memcmp(joined, a.data(), piece), 0);
  EXPECT_EQ(joined[piece], '-');
  EXPECT_EQ(memcmp(joined + piece + 1, b.data(), piece), 0);
  EXPECT_EQ(joined[2 * piece + 1], '\0');
  lua_settop(L, 0);

  // 255 pieces and a last one
  const struct {
    size_t last;
    int status;
    const char *message;
  } cases[] = {
      {piece - 4, LUA_ERRMEM, "not enough memory"},
      {piece - 3, LUA_ERRRUN, "memory allocation error: block too big"},
      {piece - 2, LUA_ERRRUN, "string size overflow"},
      {piece - 1, LUA_ERRRUN, "string size overflow"},
  };
  ASSERT_TRUE(lua_checkstack(L, 300));
  lua_pushlstring(L, a.data(), piece);  // 1
  for (const auto &c : cases) {
    SCOPED_TRACE(c.last);
    for (int i = 0; i < 255; i++) lua_pushvalue(L, 1);
    lua_pushlstring(L, b.data(), c.last);
    EXPECT_EQ(pcall(concat_protected, 256, 1), c.status);
    EXPECT_STREQ(top_string(), c.message);
    lua_settop(L, 1);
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

}  // namespace
