// The error path of the script functions as units: glyphtrove_script and the
// Lua library linked into this test, on states the host library prepares.
#include <gtest/gtest.h>

#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "error_report.h"
#include "formatter_cases.h"
#include "lua_arguments.h"
#include "script_state.h"
#include "test_support.h"

using glyphhost::ScriptState;
using testsupport::Argument;

namespace {

const char* const Plain = "plain message.";

// Values below the error path's work, each of a kind that a stray push,
// pop or replace would show.
void PushSentinels(lua_State* L)
{
    lua_pushnumber(L, 7);
    lua_pushstring(L, "keep");
    lua_newtable(L);
    // The global keeps a second reference to this same table, so that ExpectSentinels can test its
    // identity and not just its type.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "SentinelTable");
    lua_pushnil(L);
    lua_pushboolean(L, 1);
    lua_pushlstring(L, "a\0b", 3);
}

void ExpectSentinels(lua_State* L)
{
    // The count is checked first because the fixed indices below mean nothing if it is off. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(lua_gettop(L), 6);
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER);
    EXPECT_EQ(lua_tonumber(L, 1), 7);
    EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, 2), "keep");
    // Pushes the saved table as a seventh value to compare with slot 3; lua_settop then drops it,
    // so the stack is back at six.
    lua_getglobal(L, "SentinelTable");
    EXPECT_TRUE(lua_rawequal(L, 3, -1));
    lua_settop(L, 6);
    EXPECT_EQ(lua_type(L, 4), LUA_TNIL);
    EXPECT_EQ(lua_type(L, 5), LUA_TBOOLEAN);
    EXPECT_EQ(lua_type(L, 6), LUA_TSTRING);
    EXPECT_EQ(std::string(lua_tostring(L, 6), lua_strlen(L, 6)), std::string("a\0b", 3));
}

// Lets the test run FormatErrorText under lua_pcall, so that an error raised inside it comes back
// as a status. Outside a protected call, Lua's panic handling would end the process.
int CallFormatErrorText(lua_State* L)
{
    FormatErrorText(L, Plain);
    return 0;
}

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override { InitErrorText(); }
};

}  // namespace

TEST_F(ErrorReport, FormatErrorTextLeavesTheStackAsItWasOnEveryPath)
{
    EXPECT_EQ(ErrorTextCapacity, 1024);
    const long metamethodCalls = testsupport::CountingMetamethodCalls();
    for (const FormatterCase& formatter : FormatterCases()) {
        SCOPED_TRACE(formatter.name);
        ScriptState state;
        lua_State* L = state.get();
        formatter.install(state);
        PushSentinels(L);
        // Planted so that text left over from before the call can't pass for a fresh result.
        std::strcpy(ErrorText, "an earlier message");
        if (!formatter.luaError) {
            FormatErrorText(L, Plain);
            ExpectSentinels(L);
            EXPECT_EQ(std::string(ErrorText), FormatterCase::Fill(formatter.first, Plain));
        } else {
            // Lua's own error, raised from inside FormatErrorText.
            lua_pushcclosure(L, CallFormatErrorText, 0);
            // The failed call removes the function and leaves one error value above the six
            // sentinels. lua_settop(L, -2) pops just that value, after which the sentinels must be
            // as they were. The expected text is compared as it stands, without Fill, since it is
            // Lua's own message and not one made from Plain.
            ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
            ASSERT_EQ(lua_type(L, -1), LUA_TSTRING);
            EXPECT_STREQ(lua_tostring(L, -1), formatter.first.c_str());
            lua_settop(L, -2);
            ExpectSentinels(L);
        }
    }
    EXPECT_EQ(testsupport::CountingMetamethodCalls(), metamethodCalls);
}

// The longest case is INT_MIN: "-2147483648" has 11 characters, and its terminating NUL makes 12
// bytes. The result must be the start of the buffer, so the digits have to begin there and not
// further in, as they would if simply written backwards from the end.
TEST_F(ErrorReport, FormatDecimalFillsTwelveBytesAtMost)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {
        {0, "0"}, {-5, "-5"}, {7, "7"}, {-10, "-10"}, {1000000000, "1000000000"},
        {2147483647, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    // Ends at an inaccessible page: a thirteenth byte would fault.
    testsupport::GuardedBuffer buffer(12);
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDecimal(c.value, buffer.data()), buffer.data());
        EXPECT_STREQ(buffer.data(), c.text);
    }
}

namespace {

// A lua_CFunction receives nothing but the state, and the number of Lua arguments is itself under
// test, so the required count is passed through this variable.
int RequiredCount;

int CallRequireArgumentCount(lua_State* L)
{
    // With too few arguments this raises a Lua error and doesn't return, so "passed" comes back
    // only when the check lets the call through.
    RequireArgumentCount(L, RequiredCount);
    lua_pushstring(L, "passed");
    return 1;
}

// The text a protected call of f with count number arguments ends with.
std::string ProtectedResult(lua_State* L, lua_CFunction f, int count)
{
    lua_pushcclosure(L, f, 0);
    for (int i = 0; i < count; i++)
        lua_pushnumber(L, i);
    // The status isn't needed: a call that succeeds leaves its one result and a call that fails
    // leaves its error message, so either way one value is on top. It is copied to a std::string
    // before the stack is cleared, because Lua may collect a string that nothing refers to.
    lua_pcall(L, count, 1, 0);
    std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(no string)";
    lua_settop(L, 0);
    return text;
}

}  // namespace

TEST_F(ErrorReport, RequireArgumentCountRaisesThePlainCountMessage)
{
    // The count is a minimum: two arguments pass where one is required. The message names the
    // required count, not the given one.
    const struct {
        int given;
        int required;
        const char* result;
    } cases[] = {
        {0, 1, "1 arguments required."},
        {1, 1, "passed"},
        {2, 1, "passed"},
        {1, 2, "2 arguments required."},
        {0, 3, "3 arguments required."},
    };
    ScriptState state;
    testsupport::SetDebugField(state, Argument::Nil());  // no formatter: the plain message is raised
    for (const auto& c : cases) {
        RequiredCount = c.required;
        EXPECT_EQ(ProtectedResult(state.get(), CallRequireArgumentCount, c.given), c.result)
            << c.given << " of " << c.required;
    }
}

namespace {

// What CallRequireStringArgument saw, for the test to check after the call.
struct StringArgumentRecord {
    // Set by the test before the call; the other fields are filled in during it.
    int position;
    char* copy;
    int slotType;
    size_t slotLength;
    const char* slotText;
};
StringArgumentRecord Seen;

int CallRequireStringArgument(lua_State* L)
{
    // If this raises, nothing after it runs and Seen.copy keeps the null the test gave it, which
    // is how the rejection test knows that no copy was handed out.
    Seen.copy = RequireStringArgument(L, Seen.position);
    // The type is read before lua_strlen and lua_tostring, since both turn a number into a string
    // in place and would hide a slot that RequireStringArgument had left unconverted.
    Seen.slotType = lua_type(L, Seen.position);
    Seen.slotLength = lua_strlen(L, Seen.position);
    Seen.slotText = Seen.slotType == LUA_TSTRING ? lua_tostring(L, Seen.position) : nullptr;
    return 0;
}

}  // namespace

// The copy and the slot are expected to differ only for a string with an embedded NUL: "ab\0cd"
// keeps its 5 bytes in the slot, while the C copy ends after "ab". Numbers take Lua's default
// format of 14 significant digits, so 1.0 / 3.0 becomes "0.33333333333333".
TEST_F(ErrorReport, RequireStringArgumentConvertsNumbersInTheirSlotAndCopiesUpToANul)
{
    const struct {
        testsupport::Arguments arguments;
        int position;
        std::string copy;
        std::string slot;
    } cases[] = {
        {{Argument::Number(12), Argument::Number(1)}, 1, "12", "12"},
        {{Argument::Number(10.5)}, 1, "10.5", "10.5"},
        {{Argument::Number(-0.25)}, 1, "-0.25", "-0.25"},
        {{Argument::Number(1.0 / 3.0)}, 1, "0.33333333333333", "0.33333333333333"},
        {{Argument::String("x"), Argument::Number(3)}, 2, "3", "3"},
        {{Argument::String("Arial")}, 1, "Arial", "Arial"},
        {{Argument::String(std::string("ab\0cd", 5))}, 1, "ab", std::string("ab\0cd", 5)},
        {{Argument::String("")}, 1, "", ""},
    };
    ScriptState state;
    lua_State* L = state.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        Seen = StringArgumentRecord();
        Seen.position = c.position;
        // lua_pcall expects the function below its arguments, so it is pushed first. Each argument
        // then goes through the global "Argument", from which lua_getglobal pushes it in order.
        lua_pushcclosure(L, CallRequireStringArgument, 0);
        for (const Argument& argument : c.arguments)
            testsupport::SetGlobal(state, "Argument", argument), lua_getglobal(L, "Argument");
        ASSERT_EQ(lua_pcall(L, static_cast<int>(c.arguments.size()), 0, 0), 0) << lua_tostring(L, -1);
        ASSERT_NE(Seen.copy, nullptr);
        EXPECT_EQ(std::string(Seen.copy), c.copy);
        EXPECT_EQ(Seen.slotType, LUA_TSTRING);
        ASSERT_NE(Seen.slotText, nullptr);
        EXPECT_EQ(std::string(Seen.slotText, Seen.slotLength), c.slot);
        // A block of its own from the C run-time's heap, for the caller to free.
        EXPECT_NE(static_cast<const char*>(Seen.copy), Seen.slotText);
        // _msize works on blocks of the C run-time's heap. The block must hold the copy and its
        // NUL: at least 3 bytes for "ab".
        EXPECT_GE(_msize(Seen.copy), c.copy.size() + 1);
        std::free(Seen.copy);
    }
}

TEST_F(ErrorReport, RequireStringArgumentRejectsOtherTypesNamingThePosition)
{
    const struct {
        testsupport::Arguments arguments;
        int position;
        const char* error;
    } cases[] = {
        {{Argument::Nil(), Argument::Number(12)}, 1, "Argument 1 must be a string."},
        {{Argument::String("Arial"), Argument::Boolean(true)}, 2, "Argument 2 must be a string."},
        {{Argument::EmptyTable()}, 1, "Argument 1 must be a string."},
        {{Argument::TableWithMetatable()}, 1, "Argument 1 must be a string."},
        {{Argument::CFunction(CallRequireStringArgument)}, 1, "Argument 1 must be a string."},
        {{Argument::String("Arial")}, 2, "Argument 2 must be a string."},  // no such argument
    };
    const long metamethodCalls = testsupport::CountingMetamethodCalls();
    ScriptState state;
    // With no formatter to be found under Debug, the plain message itself is the error, so it can
    // be compared directly.
    testsupport::SetDebugField(state, Argument::Nil());
    lua_State* L = state.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Seen = StringArgumentRecord();
        Seen.position = c.position;
        lua_pushcclosure(L, CallRequireStringArgument, 0);
        for (const Argument& argument : c.arguments)
            testsupport::SetGlobal(state, "Argument", argument), lua_getglobal(L, "Argument");
        // Each call must fail, leaving its message on top of the stack. The last case asks for
        // position 2 with one argument given: an absent argument is rejected with the same message
        // as one of the wrong type.
        ASSERT_NE(lua_pcall(L, static_cast<int>(c.arguments.size()), 0, 0), 0);
        EXPECT_STREQ(lua_tostring(L, -1), c.error);
        EXPECT_EQ(Seen.copy, nullptr);
        lua_settop(L, 0);
    }
    // The table with a metatable must be rejected by its type alone, without a metamethod being
    // asked to turn it into a string.
    EXPECT_EQ(testsupport::CountingMetamethodCalls(), metamethodCalls);
}
