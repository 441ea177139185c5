// irPlg_Action_RegisterActions through the real module: the global table
// Glyphtrove = { Show = ShowDialog }.
#include <gtest/gtest.h>

#include "host_callbacks.h"
#include "plugin_module.h"
#include "script_state.h"
#include "test_support.h"

using glyphhost::CallOutcome;
using glyphhost::PluginModule;
using glyphhost::ScriptState;
using glyphhost::Value;

namespace {

int Unrelated(lua_State*)
{
    return 0;
}

class Registration : public ::testing::Test {
protected:
    PluginModule module{testsupport::ModulePath()};
    ScriptState state;
    lua_State* L = state.get();

    // Glyphtrove is a table with exactly one entry, Show, the module's ShowDialog.
    void ExpectActionTable(const Value& table)
    {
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
    lua_pushnumber(L, 7);
    lua_pushstring(L, "keep");
    lua_newtable(L);
    EXPECT_EQ(state.RegisterActions(module), 1);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tonumber(L, 1), 7);
    EXPECT_STREQ(lua_tostring(L, 2), "keep");
    EXPECT_EQ(lua_type(L, 3), LUA_TTABLE);
    ExpectActionTable(state.GetGlobal("Glyphtrove"));
}

TEST_F(Registration, ReplacesAPreviousGlobalOfAnyType)
{
    const long metamethodCalls = HostMetamethodCalls();
    const struct {
        const char* name;
        Value previous;
    } cases[] = {
        {"number", Value::Number(5)},
        {"string", Value::String("Glyphtrove")},
        {"boolean", Value::Boolean(false)},
        {"table", Value::EmptyTable()},
        {"table with a metatable", Value::TableWithMetatable()},
        {"function", Value::CFunction(Unrelated)},
        {"light userdata", Value::LightUserdata(const_cast<long*>(&metamethodCalls))},
        {"nil", Value::Nil()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.SetGlobal("Glyphtrove", c.previous);
        // Kept under another name to see that registration leaves it alone.
        lua_getglobal(L, "Glyphtrove");
        lua_setglobal(L, "Previous");
        const Value before = state.GetGlobal("Previous");

        EXPECT_EQ(state.RegisterActions(module), 1);
        EXPECT_EQ(lua_gettop(L), 0);
        const Value now = state.GetGlobal("Glyphtrove");
        ExpectActionTable(now);
        const Value after = state.GetGlobal("Previous");
        EXPECT_EQ(glyphhost::FormatValue(after), glyphhost::FormatValue(before));
        if (before.type == Value::Type::Table)
            EXPECT_NE(now.pointer, before.pointer);
    }
    EXPECT_EQ(HostMetamethodCalls(), metamethodCalls);
}

TEST_F(Registration, SecondCallMakesANewTableAndTheOldShowStillWorks)
{
    ASSERT_EQ(state.RegisterActions(module), 1);
    lua_getglobal(L, "Glyphtrove");
    lua_setglobal(L, "First");
    ASSERT_EQ(state.RegisterActions(module), 1);

    const Value first = state.GetGlobal("First");
    const Value second = state.GetGlobal("Glyphtrove");
    ExpectActionTable(first);
    ExpectActionTable(second);
    EXPECT_NE(first.pointer, second.pointer);

    for (const char* table : {"First", "Glyphtrove"}) {
        const CallOutcome outcome = state.Call(table, "Show", {});
        ASSERT_EQ(outcome.status, CallOutcome::Status::Raised) << table;
        EXPECT_EQ(outcome.error.string, "glyphhost syntax error: 2 arguments required.") << table;
    }
    EXPECT_EQ(lua_gettop(L), 0);
}
