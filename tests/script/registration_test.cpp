// irPlg_Action_RegisterActions through the real module: the global table
// Glyphtrove = { Show = ShowDialog }.
#include <gtest/gtest.h>

#include "lua_arguments.h"
#include "plugin_module.h"
#include "script_state.h"
#include "show_route.h"

using glyphhost::CallOutcome;
using glyphhost::PluginModule;
using glyphhost::ScriptState;
using glyphhost::Value;
using testsupport::Argument;

namespace {

int Unrelated(lua_State*)
{
    return 0;
}

class Registration : public ::testing::Test {
protected:
    const PluginModule& module = testsupport::BuiltModule();
    ScriptState state;
    // Initialised from state, so it has to be declared after it.
    lua_State* L = state.get();

    // Glyphtrove is a table with exactly one entry, Show, the module's ShowDialog.
    void ExpectActionTable(const Value& table)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. It still keeps the
        // checks below from indexing an empty list of entries.
        ASSERT_EQ(table.type, Value::Type::Table);
        EXPECT_FALSE(table.hasMetatable);
        ASSERT_EQ(table.entries.size(), 1u);
        EXPECT_EQ(table.entries[0].first.type, Value::Type::String);
        EXPECT_EQ(table.entries[0].first.string, "Show");
        EXPECT_EQ(table.entries[0].second.type, Value::Type::Function);
        EXPECT_EQ(table.entries[0].second.cfunction, module.exports().ShowDialog);
    }
};

}  // namespace

TEST_F(Registration, StoresATableWithShowOnlyAndKeepsTheStack)
{
    // Three values of different types lie on the stack beforehand, so that a registration which
    // pops, overwrites or leaves behind a value shows in the checks on the top and on each slot.
    lua_pushnumber(L, 7);
    lua_pushstring(L, "keep");
    lua_newtable(L);
    EXPECT_EQ(state.RegisterActions(module), 1);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tonumber(L, 1), 7);
    EXPECT_STREQ(lua_tostring(L, 2), "keep");
    EXPECT_EQ(lua_type(L, 3), LUA_TTABLE);
    ExpectActionTable(testsupport::GetGlobal(state, "Glyphtrove"));
}

TEST_F(Registration, ReplacesAPreviousGlobalOfAnyType)
{
    // Only its address is used; being static, it outlives the state that holds the pointer.
    static int LightTarget;
    // Compared with a second reading at the end and not with zero, so calls counted earlier do not
    // matter.
    const long metamethodCalls = testsupport::CountingMetamethodCalls();
    const struct {
        const char* name;
        Argument previous;
    } cases[] = {
        {"number", Argument::Number(5)},
        {"string", Argument::String("Glyphtrove")},
        {"boolean", Argument::Boolean(false)},
        {"table", Argument::EmptyTable()},
        {"table with a metatable", Argument::TableWithMetatable()},
        {"function", Argument::CFunction(Unrelated)},
        {"light userdata", Argument::LightUserdata(&LightTarget)},
        {"userdata with a metatable", Argument::UserdataWithMetatable()},
        {"nil", Argument::Nil()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SetGlobal(state, "Glyphtrove", c.previous);
        // Kept under another name to see that registration leaves it alone.
        lua_getglobal(L, "Glyphtrove");
        // The second name also keeps the old value reachable. It cannot be collected and its
        // address reused, which is what makes the pointer comparison below mean something.
        lua_setglobal(L, "Previous");
        const Value before = testsupport::GetGlobal(state, "Previous");

        EXPECT_EQ(state.RegisterActions(module), 1);
        EXPECT_EQ(lua_gettop(L), 0);
        const Value now = testsupport::GetGlobal(state, "Glyphtrove");
        ExpectActionTable(now);
        const Value after = testsupport::GetGlobal(state, "Previous");
        EXPECT_EQ(glyphhost::FormatValue(after), glyphhost::FormatValue(before));
        if (before.type == Value::Type::Table) {
            // Registration has to make a table of its own, even where a table was already there to
            // be filled.
            EXPECT_NE(now.pointer, before.pointer);
        }
    }
    EXPECT_EQ(testsupport::CountingMetamethodCalls(), metamethodCalls);
}

TEST_F(Registration, SecondCallMakesANewTableAndTheOldShowStillWorks)
{
    ASSERT_EQ(state.RegisterActions(module), 1);
    lua_getglobal(L, "Glyphtrove");
    // Holds on to the first table once the global is overwritten; both are alive when their
    // pointers are compared.
    lua_setglobal(L, "First");
    ASSERT_EQ(state.RegisterActions(module), 1);

    const Value first = testsupport::GetGlobal(state, "First");
    const Value second = testsupport::GetGlobal(state, "Glyphtrove");
    ExpectActionTable(first);
    ExpectActionTable(second);
    EXPECT_NE(first.pointer, second.pointer);

    for (const char* table : {"First", "Glyphtrove"}) {
        // Called without arguments, so a working Show is known by its own complaint about the
        // count, with the host formatter's prefix in front.
        const CallOutcome outcome = testsupport::Call(state, table, "Show", {});
        ASSERT_EQ(outcome.status, CallOutcome::Status::Raised) << table;
        EXPECT_EQ(outcome.error.string, "glyphhost syntax error: 2 arguments required.") << table;
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

namespace {

// A host's __newindex on its globals: records each key it is asked to set,
// then sets it.
std::string NewGlobals;

int RecordingNewIndex(lua_State* L)
{
    NewGlobals += lua_tostring(L, 2);
    NewGlobals += ";";
    // Lua passes the table, key and value at 1, 2 and 3, and lua_rawset takes the last two from
    // the top. A plain lua_settable would find the key still absent and call this handler again
    // without end.
    lua_rawset(L, 1);
    return 0;
}

}  // namespace

// The registration is an ordinary assignment: a host that watches its
// globals through a metatable sees Glyphtrove being set.
TEST_F(Registration, GoesThroughTheMetamethodsOfTheGlobals)
{
    // __newindex fires only for keys the table does not have yet, and Glyphtrove is not set in a
    // fresh state.
    lua_newtable(L);
    lua_pushstring(L, "__newindex");
    lua_pushcclosure(L, RecordingNewIndex, 0);
    lua_settable(L, -3);
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    // The string outlives a single test, so keys from an earlier run would spoil the exact
    // comparison below.
    NewGlobals.clear();

    EXPECT_EQ(state.RegisterActions(module), 1);
    EXPECT_EQ(NewGlobals, "Glyphtrove;");
    ExpectActionTable(testsupport::GetGlobal(state, "Glyphtrove"));
    EXPECT_EQ(lua_gettop(L), 0);
}
