// The host's message formatter misbehaving: Debug.GetSyntaxErrorString that
// raises, returns any type, returns texts at and past the 1024-byte limit, or
// replaces Debug while it runs. Each fault is met in-process (the module's
// ShowDialog linked here, with the stack checked) and through the DLL; the
// call after it, with the host's formatter back, must get the right message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "show_action.h"
#include "plugin_module.h"
#include "reliability.h"
#include "script_state.h"
#include "test_support.h"

namespace {

const char TooLong[] = "Formatted error string is too long for buffer.";
const char TooFew[] = "2 arguments required.";
const char NotAString[] = "Argument 1 must be a string.";

// ---- formatters (C functions: nothing with a destructor is alive in them) ----

int RaisesText(lua_State* L)
{
    lua_pushstring(L, "the formatter failed");
    lua_error(L);
    return 0;
}

int RaisesTable(lua_State* L)
{
    lua_newtable(L);
    lua_error(L);
    return 0;
}

int ReturnsNothing(lua_State*) { return 0; }
int ReturnsNil(lua_State* L) { lua_pushnil(L); return 1; }
int ReturnsTrue(lua_State* L) { lua_pushboolean(L, 1); return 1; }
int ReturnsFalse(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int ReturnsNumber(lua_State* L) { lua_pushnumber(L, 42); return 1; }
int ReturnsTable(lua_State* L) { lua_newtable(L); return 1; }
int ReturnsFunction(lua_State* L) { lua_pushcclosure(L, ReturnsNil, 0); return 1; }
int ReturnsLightUserdata(lua_State* L) { lua_pushlightuserdata(L, L); return 1; }
int ReturnsUserdata(lua_State* L) { lua_newuserdata(L, 8); return 1; }
int ReturnsEmptyText(lua_State* L) { lua_pushstring(L, ""); return 1; }
int ReturnsTextWithNul(lua_State* L) { lua_pushlstring(L, "ab\0cd", 5); return 1; }

int ReturnsTwo(lua_State* L)
{
    lua_pushstring(L, "first");
    lua_pushstring(L, "second");
    return 2;
}

void PushRepeated(lua_State* L, size_t length)
{
    // Built by doubling, so that no buffer of the test's own is needed.
    lua_pushstring(L, "y");
    size_t have = 1;
    while (have * 2 <= length) {
        lua_pushvalue(L, -1);
        lua_concat(L, 2);
        have *= 2;
    }
    while (have < length) {
        lua_pushstring(L, "y");
        lua_concat(L, 2);
        have++;
    }
}

int Returns1023(lua_State* L) { PushRepeated(L, 1023); return 1; }
int Returns1024(lua_State* L) { PushRepeated(L, 1024); return 1; }
int ReturnsMegabyte(lua_State* L)
{
    lua_pushstring(L, "y");
    for (int i = 0; i < 20; i++) {
        lua_pushvalue(L, -1);
        lua_concat(L, 2);
    }
    return 1;
}

// Formatters that replace the global Debug while they run, then answer "first".
void SetDebug(lua_State* L, void (*push)(lua_State*))
{
    lua_pushstring(L, "Debug");
    push(L);
    lua_settable(L, LUA_GLOBALSINDEX);
}

void PushDebugWithHostFormatter(lua_State* L)
{
    lua_newtable(L);
    lua_pushstring(L, "GetSyntaxErrorString");
    lua_pushcclosure(L, HostFormatSyntaxError, 0);
    lua_settable(L, -3);
}

int SecondFormatter(lua_State* L)
{
    lua_pushstring(L, "second: ");
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
    return 1;
}

void PushDebugWithSecondFormatter(lua_State* L)
{
    lua_newtable(L);
    lua_pushstring(L, "GetSyntaxErrorString");
    lua_pushcclosure(L, SecondFormatter, 0);
    lua_settable(L, -3);
}

void PushEmptyTable(lua_State* L) { lua_newtable(L); }
void PushNil(lua_State* L) { lua_pushnil(L); }

int ReplacesDebugWithSecond(lua_State* L)
{
    SetDebug(L, PushDebugWithSecondFormatter);
    lua_pushstring(L, "first");
    return 1;
}

int ReplacesDebugWithEmptyTable(lua_State* L)
{
    SetDebug(L, PushEmptyTable);
    lua_pushstring(L, "first");
    return 1;
}

int RemovesDebug(lua_State* L)
{
    SetDebug(L, PushNil);
    lua_pushstring(L, "first");
    return 1;
}

// Replaces Debug and then raises: the formatter's error is dropped.
int ReplacesDebugThenRaises(lua_State* L)
{
    SetDebug(L, PushDebugWithHostFormatter);
    lua_pushstring(L, "the formatter failed");
    lua_error(L);
    return 0;
}

// A table whose __call would format: only a real function may be called.
void PushCallableTable(lua_State* L)
{
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "__call");
    lua_pushcclosure(L, ReturnsNumber, 0);
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
}

// What a rejected call raises, as a rule over its plain message.
struct Expect {
    enum Rule { PlainMessage, Literal, SecondFormatter, HostFormatter } rule;
    std::string text;  // Literal: the message itself
};

const Expect Plain = {Expect::PlainMessage, ""};
Expect Literal(const std::string& text) { return {Expect::Literal, text}; }

struct FormatterCase {
    const char* name;
    glyphhost::Value formatter;  // Debug.GetSyntaxErrorString
    Expect first;                // the first rejected call
    Expect next;                 // the next one, the formatter (or what it left) still in place
};

std::string Hosted(const char* message) { return std::string(HostSyntaxErrorPrefix) + message; }

std::string Message(const Expect& expect, const char* plain)
{
    switch (expect.rule) {
    case Expect::PlainMessage: return plain;
    case Expect::Literal: return expect.text;
    case Expect::SecondFormatter: return std::string("second: ") + plain;
    case Expect::HostFormatter: return Hosted(plain);
    }
    return std::string();
}

std::vector<FormatterCase> Cases()
{
    using glyphhost::Value;
    const Expect second = {Expect::SecondFormatter, ""};
    const Expect host = {Expect::HostFormatter, ""};
    return {
        {"raises a text", Value::CFunction(RaisesText), Plain, Plain},
        {"raises a table", Value::CFunction(RaisesTable), Plain, Plain},
        {"returns nothing", Value::CFunction(ReturnsNothing), Plain, Plain},
        {"returns nil", Value::CFunction(ReturnsNil), Plain, Plain},
        {"returns true", Value::CFunction(ReturnsTrue), Plain, Plain},
        {"returns false", Value::CFunction(ReturnsFalse), Plain, Plain},
        {"returns a number", Value::CFunction(ReturnsNumber), Literal("42"), Literal("42")},
        {"returns a table", Value::CFunction(ReturnsTable), Plain, Plain},
        {"returns a function", Value::CFunction(ReturnsFunction), Plain, Plain},
        {"returns a light userdata", Value::CFunction(ReturnsLightUserdata), Plain, Plain},
        {"returns a full userdata", Value::CFunction(ReturnsUserdata), Plain, Plain},
        // A string is a text, even an empty one: it is raised as it is.
        {"returns the empty text", Value::CFunction(ReturnsEmptyText), Literal(""), Literal("")},
        {"returns a text with a NUL", Value::CFunction(ReturnsTextWithNul), Literal("ab"), Literal("ab")},
        {"returns two values", Value::CFunction(ReturnsTwo), Literal("first"), Literal("first")},
        {"returns 1023 bytes", Value::CFunction(Returns1023), Literal(std::string(1023, 'y')),
         Literal(std::string(1023, 'y'))},
        {"returns 1024 bytes", Value::CFunction(Returns1024), Literal(TooLong), Literal(TooLong)},
        {"returns 1 MB", Value::CFunction(ReturnsMegabyte), Literal(TooLong), Literal(TooLong)},
        {"is a string", Value::String("not a function"), Plain, Plain},
        {"is a callable table", Value::Pushed(PushCallableTable), Plain, Plain},
        {"is missing", Value::Nil(), Plain, Plain},
        {"replaces Debug with another formatter", Value::CFunction(ReplacesDebugWithSecond), Literal("first"), second},
        {"replaces Debug with an empty table", Value::CFunction(ReplacesDebugWithEmptyTable), Literal("first"), Plain},
        {"replaces Debug, then raises", Value::CFunction(ReplacesDebugThenRaises), Plain, host},
    };
}

// One of the two ways to call Glyphtrove.Show with too few arguments or a
// face that is no string.
class Caller {
public:
    virtual ~Caller() = default;
    virtual glyphhost::ScriptState& State() = 0;
    // The raised message, or a description of what went wrong instead.
    virtual std::string TooFewArguments() = 0;
    virtual std::string FaceIsATable() = 0;
};

std::string AsMessage(const reliability::ShowOutcome& outcome)
{
    if (outcome.status == 0)
        return "<returned>";
    if (outcome.values != 1)
        return "<" + std::to_string(outcome.values) + " values left>";
    if (outcome.first.type != glyphhost::Value::Type::String)
        return "<raised " + glyphhost::FormatValue(outcome.first) + ">";
    return outcome.first.string;
}

class InProcessCaller : public Caller {
public:
    glyphhost::ScriptState& State() override { return state_; }
    std::string TooFewArguments() override
    {
        HostArgument face = {};
        face.type = HostArgString;
        face.string = "Arial";
        face.length = 5;
        return Checked(reliability::ProtectedCall(state_.get(), ShowDialog, &face, 1));
    }
    std::string FaceIsATable() override
    {
        HostArgument arguments[2] = {};
        arguments[0].type = HostArgEmptyTable;
        arguments[1].type = HostArgNumber;
        arguments[1].number = 12;
        return Checked(reliability::ProtectedCall(state_.get(), ShowDialog, arguments, 2));
    }

private:
    std::string Checked(const reliability::ShowOutcome& outcome)
    {
        if (lua_gettop(state_.get()) != 0)
            return "<stack moved>";
        return AsMessage(outcome);
    }
    glyphhost::ScriptState state_;
};

class ModuleCaller : public Caller {
public:
    explicit ModuleCaller(const glyphhost::PluginModule& module) { state_.RegisterActions(module); }
    glyphhost::ScriptState& State() override { return state_; }
    std::string TooFewArguments() override { return Checked(state_.CallShow({glyphhost::Value::String("Arial")})); }
    std::string FaceIsATable() override
    {
        return Checked(state_.CallShow({glyphhost::Value::EmptyTable(), glyphhost::Value::Number(12)}));
    }

private:
    std::string Checked(const glyphhost::CallOutcome& call)
    {
        reliability::ShowOutcome outcome;
        outcome.status = call.status == glyphhost::CallOutcome::Status::Returned ? 0 : LUA_ERRRUN;
        outcome.values = outcome.status != 0 ? 1 : static_cast<int>(call.results.size());
        outcome.first = call.error;
        if (call.status == glyphhost::CallOutcome::Status::LookupFailed)
            return "<look-up failed>";
        return AsMessage(outcome);
    }
    glyphhost::ScriptState state_;
};

class FormatterTest : public ::testing::Test {
protected:
    glyphhost::PluginModule module{testsupport::ModulePath()};

    void RunCases(Caller& caller)
    {
        for (const FormatterCase& c : Cases()) {
            SCOPED_TRACE(c.name);
            glyphhost::ScriptState& state = caller.State();
            state.SetDebugField(c.formatter);
            EXPECT_EQ(caller.TooFewArguments(), Message(c.first, TooFew));
            EXPECT_EQ(caller.FaceIsATable(), Message(c.next, NotAString)) << "the next call";

            // The host's formatter back: the right message again.
            state.SetFormatter(HostFormatSyntaxError);
            EXPECT_EQ(caller.TooFewArguments(), Hosted(TooFew)) << "after the fault";
            EXPECT_EQ(caller.FaceIsATable(), Hosted(NotAString)) << "after the fault";
        }
    }
};

}  // namespace

TEST_F(FormatterTest, FaultsInProcess)
{
    InProcessCaller caller;
    RunCases(caller);
}

TEST_F(FormatterTest, FaultsThroughTheModule)
{
    ModuleCaller caller(module);
    RunCases(caller);
}

// Without the global Debug, or with a Debug that is no table, looking up the
// formatter raises Lua's own indexing error; the next call, with the host's
// formatter back, gets the right message.
TEST_F(FormatterTest, DebugThatIsNoTable)
{
    using glyphhost::Value;
    ModuleCaller caller(module);
    const struct {
        Value debug;
        const char* type;
    } cases[] = {{Value::Nil(), "nil"}, {Value::Number(5), "number"}, {Value::String("Debug"), "string"},
                 {Value::Boolean(true), "boolean"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        caller.State().SetGlobal("Debug", c.debug);
        const std::string message = caller.TooFewArguments();
        EXPECT_NE(message.find(std::string("attempt to index a ") + c.type + " value"), std::string::npos) << message;
        caller.State().SetFormatter(HostFormatSyntaxError);
        EXPECT_EQ(caller.TooFewArguments(), Hosted(TooFew));
        EXPECT_EQ(caller.FaceIsATable(), Hosted(NotAString));
    }
}

// A formatter that removes Debug while it runs: its own text stands, the
// next call meets no Debug, and the one after the host's formatter is back
// is right again.
TEST_F(FormatterTest, FormatterThatRemovesDebug)
{
    ModuleCaller caller(module);
    caller.State().SetFormatter(RemovesDebug);
    EXPECT_EQ(caller.TooFewArguments(), "first");
    EXPECT_NE(caller.TooFewArguments().find("attempt to index a nil value"), std::string::npos);
    caller.State().SetFormatter(HostFormatSyntaxError);
    EXPECT_EQ(caller.TooFewArguments(), Hosted(TooFew));
}
