// Calls that Lua 5.0 leaves undefined, and what Lua 5.0.2 gets wrong, stop
// the program with a message that names the API function, as a failed
// api_check does in a checking build of Lua. The official release checks
// none of them (it reads or writes whatever memory lies at the index, or
// past a block), so these are the stand-in's own tests.
// Each case is run in a child process (a death test) on a fresh state. In a
// checking build, the stand-in's message is followed by the report of the
// build's api_check, which the same condition failed.
#include <cstdlib>

#include "build_info.h"
#include "lua_fixture.h"

namespace {

// On an empty frame this leaves 10, 20 and 30 at indices 1 to 3, which are also -3 to -1. Index 4
// is then the first one above the top and -4 the first one below the frame, the two edges that
// many cases step over.
void push_three(lua_State *L) {
  lua_pushnumber(L, 10);
  lua_pushnumber(L, 20);
  lua_pushnumber(L, 30);
}

// Calls f as a C function with three arguments.
void call_with_three(lua_State *L, lua_CFunction f) {
  // The function has to lie below its arguments, so it is pushed first. Inside f the frame starts
  // at the first argument: f sees three values at indices 1 to 3 and nothing of its caller.
  lua_pushcfunction(L, f);
  push_three(L);
  lua_call(L, 3, 0);
}

// Takes all 20 slots of the outer level, so that the next push, whichever function makes it, would
// land on index 21.
void fill_outer_space(lua_State *L) {
  for (int i = 0; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
}

int no_results(lua_State *) { return 0; }

// 256 strings of 2^24 bytes, 2^32 in all: one string pushed 256 times
void push_strings_of_2_to_32_bytes(lua_State *L) {
  static char *piece = static_cast<char *>(calloc(1 << 24, 1));
  lua_checkstack(L, 256);
  lua_pushlstring(L, piece, 1 << 24);
  for (int i = 1; i < 256; i++) lua_pushvalue(L, 1);
}

// a weak-valued table at the top
void push_weak_table(lua_State *L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "__mode");
  lua_pushstring(L, "v");
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
}

// One row of the table below: the test runs call on its state and matches message against what the
// child process wrote to stderr.
struct UndefinedCall {
  // Ends up in the test's full name, so it must be unique within the table and hold only letters,
  // digits and underscores, as GoogleTest demands of parameter names.
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a case
  // needs, it builds on the L it is given.
  void (*call)(lua_State *);
  const char *message;  // what stderr must hold (GoogleTest's simple regex)
};

const UndefinedCall undefined_calls[] = {
    // Query functions take acceptable indices only.
    {"TypeAtIndexZero", [](lua_State *L) { push_three(L), lua_type(L, 0); },
     "lua50: lua_type: not an acceptable index: 0 "},
    {"ToNumberJustBelowTheStack", [](lua_State *L) { push_three(L), lua_tonumber(L, -4); },
     "lua50: lua_tonumber: not an acceptable index: -4 "},
    {"ToStringFarBelowTheStack", [](lua_State *L) { push_three(L), lua_tostring(L, -1000); },
     "lua50: lua_tostring: not an acceptable index: -1000 "},
    {"EqualWithIndexZero", [](lua_State *L) { push_three(L), lua_equal(L, 1, 0); },
     "lua50: lua_equal: not an acceptable index: 0 "},
    {"IsNumberPastTheOuterStackSpace", [](lua_State *L) { push_three(L), lua_isnumber(L, 21); },
     "lua50: lua_isnumber: index 21, past the stack space .slots: 20;"},
    {"ToBooleanPastAFunctionsStackSpace",
     [](lua_State *L) {
       // A C function gets LUA_MINSTACK slots on top of its arguments, here 3 + 20 = 23, so 24 is
       // the first index past its space.
       call_with_three(L, [](lua_State *L) { return lua_toboolean(L, 24); });
     },
     "lua50: lua_toboolean: index 24, past the stack space .slots: 23;"},
    {"TypeBelowAFunctionsArguments",
     [](lua_State *L) {
       // Gives the calling level a value of its own beneath the function. With three arguments -3
       // is the lowest index of the callee's frame, so -4 must be refused although the stack goes
       // on below it.
       lua_pushstring(L, "the caller's");
       call_with_three(L, [](lua_State *L) { return lua_type(L, -4); });
     },
     "lua50: lua_type: not an acceptable index: -4 .values in the frame: 3."},
    {"UpvalueWithNoFunctionRunning",
     [](lua_State *L) { lua_type(L, lua_upvalueindex(1)); },
     "lua50: lua_type: upvalue index -10002 with no C function running"},
    {"TypenameOfNoType", [](lua_State *L) { lua_typename(L, LUA_TTHREAD + 1); },
     "lua50: lua_typename: 9 is no type code"},

    // Functions that need a value take valid indices only.
    {"PushValueAboveTheTop", [](lua_State *L) { push_three(L), lua_pushvalue(L, 4); },
     "lua50: lua_pushvalue: no value at index 4 .values in the frame: 3."},
    {"TothreadAtIndexZero", [](lua_State *L) { push_three(L), lua_tothread(L, 0); },
     "lua50: lua_tothread: not an acceptable index: 0 "},
    {"RemoveAtIndexZero", [](lua_State *L) { push_three(L), lua_remove(L, 0); },
     "lua50: lua_remove: not an acceptable index: 0 "},
    {"InsertAtAPseudoIndex", [](lua_State *L) { push_three(L), lua_insert(L, LUA_GLOBALSINDEX); },
     "lua50: lua_insert: pseudo-index -10001 is no stack position"},
    {"RemoveAtTheRegistry", [](lua_State *L) { push_three(L), lua_remove(L, LUA_REGISTRYINDEX); },
     "lua50: lua_remove: pseudo-index -10000 is no stack position"},
    {"RawsetiWithNoValue", [](lua_State *L) { lua_rawseti(L, LUA_REGISTRYINDEX, 1); },
     "lua50: lua_rawseti: values needed: 1 .values in the frame: 0."},
    {"SetmetatableWithNoValue", [](lua_State *L) { lua_setmetatable(L, LUA_GLOBALSINDEX); },
     "lua50: lua_setmetatable: values needed: 1 .values in the frame: 0."},
    {"SetfenvWithNoValue", [](lua_State *L) { lua_setfenv(L, LUA_GLOBALSINDEX); },
     "lua50: lua_setfenv: values needed: 1 .values in the frame: 0."},
    {"SetfenvAboveTheTop", [](lua_State *L) { lua_newtable(L), lua_setfenv(L, 2); },
     "lua50: lua_setfenv: no value at index 2 "},
    {"DumpWithNothing",
     [](lua_State *L) { lua_dump(L, [](lua_State *, const void *, size_t, void *) { return 0; }, nullptr); },
     "lua50: lua_dump: values needed: 1 .values in the frame: 0."},
    {"NextWithNoKey", [](lua_State *L) { lua_next(L, LUA_GLOBALSINDEX); },
     "lua50: lua_next: values needed: 1 .values in the frame: 0."},
    {"CallWithANegativeArgumentCount",
     [](lua_State *L) { lua_pushcfunction(L, [](lua_State *) { return 0; }), lua_call(L, -1, 0); },
     "lua50: lua_call: -1 arguments"},
    {"CallForFewerThanMultret",
     [](lua_State *L) { lua_pushcfunction(L, [](lua_State *) { return 0; }), lua_call(L, 0, LUA_MULTRET - 1); },
     "lua50: lua_call: -2 results"},
    {"PcallWithNothingToCall", [](lua_State *L) { lua_pcall(L, 0, 0, 0); },
     "lua50: lua_pcall: values needed: 1 .values in the frame: 0."},
    {"GettableWithNoKey", [](lua_State *L) { lua_gettable(L, LUA_GLOBALSINDEX); },
     "lua50: lua_gettable: values needed: 1 .values in the frame: 0."},
    {"RawgetWithNoKey", [](lua_State *L) { lua_rawget(L, LUA_REGISTRYINDEX); },
     "lua50: lua_rawget: values needed: 1 .values in the frame: 0."},
    {"SettableWithNoValue", [](lua_State *L) { lua_pushstring(L, "k"), lua_settable(L, LUA_GLOBALSINDEX); },
     "lua50: lua_settable: values needed: 2 .values in the frame: 1."},
    {"GetfenvAboveTheTop", [](lua_State *L) { lua_getfenv(L, 1); },
     "lua50: lua_getfenv: no value at index 1 "},
    {"ReplaceWithNothingOnTheStack", [](lua_State *L) { lua_replace(L, LUA_GLOBALSINDEX); },
     "lua50: lua_replace: values needed: 1 .values in the frame: 0."},
    {"ReplaceBelowTheStack", [](lua_State *L) { push_three(L), lua_replace(L, -4); },
     "lua50: lua_replace: not an acceptable index: -4 "},
    {"GettableAtAMissingUpvalue",
     [](lua_State *L) {
       lua_newtable(L);
       lua_pushcclosure(L, [](lua_State *L) {
         lua_pushstring(L, "key");
         lua_gettable(L, lua_upvalueindex(2));
         return 0;
       }, 1);
       lua_call(L, 0, 0);
     },
     "lua50: lua_gettable: no value at index -10003 "},
    {"SettableAboveTheTop",
     [](lua_State *L) {
       lua_newtable(L);
       lua_pushstring(L, "key");
       lua_pushnumber(L, 1);
       lua_settable(L, 4);
     },
     "lua50: lua_settable: no value at index 4 "},
    {"RawgetOnANumber",
     [](lua_State *L) {
       lua_pushnumber(L, 1);
       lua_pushstring(L, "key");
       lua_rawget(L, 1);
     },
     "lua50: lua_rawget: index 1 holds a number value, not a table"},
    {"RawsetWithoutKeyAndValue", [](lua_State *L) { lua_newtable(L), lua_rawset(L, 1); },
     "lua50: lua_rawset: values needed: 2 .values in the frame: 1."},
    {"NextAboveTheTop",
     [](lua_State *L) {
       lua_newtable(L);
       lua_pushnil(L);
       lua_next(L, 3);
     },
     "lua50: lua_next: no value at index 3 "},
    {"CallWithoutItsArguments",
     [](lua_State *L) {
       lua_pushcfunction(L, [](lua_State *) { return 0; });
       lua_pushnumber(L, 1);
       lua_call(L, 2, 0);
     },
     "lua50: lua_call: values needed: 3 .values in the frame: 2."},
    {"PcallWithAHandlerAboveTheTop",
     [](lua_State *L) {
       lua_pushcfunction(L, [](lua_State *) { return 0; });
       lua_pcall(L, 0, 0, 2);
     },
     "lua50: lua_pcall: no value at index 2 "},
    // The stop's message is a line of its own.
    {"ErrorWithNothingToRaise", [](lua_State *L) { lua_error(L); },
     "lua50: lua_error: values needed: 1 .values in the frame: 0.\r?\n"},
    {"ClosureWithOneUpvalueTooMany",
     [](lua_State *L) {
       lua_checkstack(L, 256);
       for (int i = 0; i < 256; i++) lua_pushnumber(L, i);
       lua_pushcclosure(L, [](lua_State *) { return 0; }, 256);
     },
     "lua50: lua_pushcclosure: 256 upvalues"},
    {"ClosureWithMoreUpvaluesThanValues",
     [](lua_State *L) {
       lua_pushnumber(L, 1);
       lua_pushcclosure(L, [](lua_State *) { return 0; }, 2);
     },
     "lua50: lua_pushcclosure: values needed: 2 .values in the frame: 1."},
    {"ConcatOfMoreThanTheFrame", [](lua_State *L) { lua_pushstring(L, "a"), lua_concat(L, 2); },
     "lua50: lua_concat: values needed: 2 .values in the frame: 1."},
    // Lua 5.0.2 adds the lengths in a 32-bit size: the sum wraps, and the
    // copy writes past the buffer made for it.
    {"ConcatOfStringsOf2To32BytesInAll",
     [](lua_State *L) { push_strings_of_2_to_32_bytes(L), lua_concat(L, 256); },
     "lua50: lua_concat: strings of 2.32 bytes or more in all"},
    {"EnvironmentThatIsNoTable",
     [](lua_State *L) {
       lua_pushcfunction(L, [](lua_State *) { return 0; });
       lua_pushnumber(L, 1);
       lua_setfenv(L, 1);
     },
     "lua50: lua_setfenv: an environment is a table, not a number value"},
    {"MetatableThatIsNoTable",
     [](lua_State *L) {
       lua_newtable(L);
       lua_pushnumber(L, 1);
       lua_setmetatable(L, 1);
     },
     "lua50: lua_setmetatable: a metatable is a table or nil, not a number value"},
    {"SettopBelowTheFrame", [](lua_State *L) { push_three(L), lua_settop(L, -5); },
     "lua50: lua_settop: below the frame: index -5 .values in the frame: 3."},

    // Pushes stay within the stack space.
    {"TwentyFirstPushAtTheOuterLevel",
     [](lua_State *L) {
       // Fills indices 1 to 20 with the numbers 0 to 19; these pushes must all succeed for the
       // next one to be the one that stops.
       for (int i = 0; i < LUA_MINSTACK; i++) lua_pushnumber(L, i);
       lua_pushnumber(L, LUA_MINSTACK);
     },
     "lua50: lua_pushnumber: push to index 21, past the stack space .slots: 20;"},
    {"FormattedPushPastTheStackSpace", [](lua_State *L) { fill_outer_space(L), lua_pushfstring(L, "%d", 1); },
     "lua50: lua_pushfstring: push to index 21, past the stack space .slots: 20;"},
    {"VformattedPushPastTheStackSpace", [](lua_State *L) { fill_outer_space(L), push_vformatted(L, "%d", 1); },
     "lua50: lua_pushvfstring: push to index 21, past the stack space .slots: 20;"},
    {"PushPastAFunctionsStackSpace",
     [](lua_State *L) {
       call_with_three(L, [](lua_State *L) {
         for (int i = 0; i <= LUA_MINSTACK; i++) lua_pushstring(L, "x");
         return 0;
       });
     },
     "lua50: lua_pushstring: push to index 24, past the stack space .slots: 23;"},
    {"PushPastWhatCheckstackGranted",
     [](lua_State *L) {
       lua_checkstack(L, 30);
       for (int i = 0; i < 30; i++) lua_newtable(L);
       lua_pushvalue(L, 1);
     },
     "lua50: lua_pushvalue: push to index 31, past the stack space .slots: 30;"},
    {"SettopPastTheStackSpace", [](lua_State *L) { lua_settop(L, LUA_MINSTACK + 1); },
     "lua50: lua_settop: index 21, past the stack space .slots: 20;"},
    // Results are written from the function's slot on with no check of
    // room: they must fit in the stack space, as values pushed.
    {"CallForMoreResultsThanTheStackSpace",
     [](lua_State *L) { push_three(L), lua_pushcfunction(L, no_results), lua_call(L, 0, 18); },
     "lua50: lua_call: 18 results, room for 17 in the stack space"},
    {"PcallForMoreResultsThanCheckstackGranted",
     [](lua_State *L) { lua_checkstack(L, 100), lua_pushcfunction(L, no_results), lua_pcall(L, 0, 101, 0); },
     "lua50: lua_pcall: 101 results, room for 100 in the stack space"},
    {"CallInAFunctionForMoreResultsThanItsSpace",
     [](lua_State *L) {
       call_with_three(L, [](lua_State *L) {
         lua_pushcfunction(L, no_results);
         lua_pushnumber(L, 1);
         lua_call(L, 1, 21);
         return 0;
       });
     },
     "lua50: lua_call: 21 results, room for 20 in the stack space"},
    {"FunctionReturnsMoreThanItPushed",
     [](lua_State *L) {
       lua_pushcfunction(L, ([](lua_State *L) {
                           lua_pushnil(L);
                           return 2;
                         }));
       lua_call(L, 0, 0);
     },
     "lua50: lua_CFunction: result count 2 .values in the frame: 1."},
    // Formats take Lua 5.0's conversions alone, and %s a string.
    {"PushfstringWithANullString",
     [](lua_State *L) { lua_pushfstring(L, "<%s>", static_cast<const char *>(nullptr)); },
     "lua50: lua_pushfstring: .s given NULL at ..s>., not a string"},
    {"PushfstringWithAnUnknownConversion", [](lua_State *L) { lua_pushfstring(L, "[%q]"); },
     "lua50: lua_pushfstring: an unknown conversion: ..q.. .Lua 5.0 knows"},
    {"PushfstringEndingInAPercent", [](lua_State *L) { lua_pushfstring(L, "%d%", 7); },
     "lua50: lua_pushfstring: a '.' at the end: ..."},

    // Lua 5.0.2 leaves the weak bits a collection set in a weak table's mark,
    // and no sweep frees a table with them: it stays until lua_close.
    {"WeakTableDroppedAfterACollectionMetIt",
     [](lua_State *L) {
       push_weak_table(L);
       lua_setgcthreshold(L, 0);
       lua_pop(L, 1);
       lua_setgcthreshold(L, 0);
     },
     "lua50: collection: a weak table that an earlier collection met is garbage"},
    {"TableDroppedAfterACollectionMetItWeak",
     [](lua_State *L) {
       push_weak_table(L);
       lua_setgcthreshold(L, 0);
       lua_pushnil(L);  // no longer weak, but its mark still says so
       lua_setmetatable(L, 1);
       lua_setgcthreshold(L, 0);
       lua_pop(L, 1);
       lua_setgcthreshold(L, 0);
     },
     "lua50: collection: a weak table that an earlier collection met is garbage"},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name as the parameter;
// without it, the report would show the raw bytes of the struct.
void PrintTo(const UndefinedCall &c, std::ostream *os) { *os << c.name; }

// The parameter interface is mixed in beside the Lua fixture to give TEST_P its GetParam. A suite
// name ending in DeathTest makes GoogleTest run it ahead of the ordinary suites.
class LuaStandInDeathTest : public LuaTest,
                            public ::testing::WithParamInterface<UndefinedCall> {};

// In the threadsafe style the child starts the test program anew and runs just this test up to the
// EXPECT_EXIT, so the fixture is set up again there and the parent's own state is left untouched.
TEST_P(LuaStandInDeathTest, StopsWithAMessage) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The tail for a checking build takes the rest of the message's line, the line break, and then a
  // report that gives a .c file and a line number. The dot does not match a newline, hence the \s*
  // between the two .* parts.
  const std::string expected = std::string(GetParam().message) +
                               (GLYPHTROVE_CHECKING_BUILD ? ".*\\s*.*\\.c:\\d+: api_check failed: " : "");
  // ended by abort() at the stop (exit status 3), not by a later fault; in a
  // checking build, by the abort of its api_check report
  EXPECT_EXIT(GetParam().call(L), ::testing::ExitedWithCode(3), expected);
}

// With the empty prefix the names read LuaStandInDeathTest.StopsWithAMessage/TypeAtIndexZero, so
// one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(, LuaStandInDeathTest, ::testing::ValuesIn(undefined_calls),
                         [](const ::testing::TestParamInfo<UndefinedCall> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
