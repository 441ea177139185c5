// Rejected calls through the real module keep nothing: neither in the
// process heaps nor in the Lua state's memory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin_module.h"
#include "script_state.h"
#include "test_support.h"

using glyphhost::CallOutcome;
using glyphhost::PluginModule;
using glyphhost::ScriptState;
using glyphhost::Value;

namespace {

struct Figures {
    size_t heapBytes;
    int luaKilobytes;
};

Figures Measure(const ScriptState& state)
{
    const int kilobytes = state.CollectAndCountKilobytes();
    return {testsupport::HeapBytesInUse(), kilobytes};
}

// A formatter that keeps something on every call: a heap block, and a
// string of its own in the state's global table Kept.
void* KeptBlocks[2000];
int KeptCount;

int KeepingFormatter(lua_State* L)
{
    if (KeptCount < 2000)
        KeptBlocks[KeptCount] = std::malloc(256);
    KeptCount++;
    lua_pushstring(L, "Kept");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushfstring(L, "%s, kept as number %d", lua_tostring(L, 1), KeptCount);
    lua_rawseti(L, -2, KeptCount);
    lua_pushstring(L, "kept");
    return 1;
}

class RejectedCallLeak : public ::testing::Test {
protected:
    PluginModule module{testsupport::ModulePath()};
    ScriptState state;
    // Each rejected for a reason of its own.
    const std::vector<Value> calls[4] = {
        {},
        {Value::String("Arial")},
        {Value::Nil(), Value::Number(12)},
        {Value::EmptyTable(), Value::Number(12)},
    };

    void SetUp() override { ASSERT_EQ(state.RegisterActions(module), 1); }

    void RejectedCalls(int count)
    {
        for (int i = 0; i < count; i++) {
            const CallOutcome outcome = state.CallShow(calls[i % 4]);
            if (outcome.status != CallOutcome::Status::Raised) {
                ADD_FAILURE() << "call " << i << " was not rejected";
                return;
            }
        }
    }
};

}  // namespace

TEST_F(RejectedCallLeak, BothFiguresSeeWhatAFormatterKeeps)
{
    state.SetGlobal("Kept", Value::EmptyTable());
    state.SetFormatter(KeepingFormatter);
    RejectedCalls(100);
    const Figures before = Measure(state);
    RejectedCalls(1000);
    const Figures after = Measure(state);
    EXPECT_GE(after.heapBytes, before.heapBytes + 1000 * 256);
    EXPECT_GE(after.luaKilobytes, before.luaKilobytes + 20);
    for (int i = 0; i < KeptCount && i < 2000; i++)
        std::free(KeptBlocks[i]);
}

TEST_F(RejectedCallLeak, HundredThousandRejectedCallsKeepNothing)
{
    RejectedCalls(1000);
    const Figures before = Measure(state);
    RejectedCalls(100000);
    const Figures after = Measure(state);
    EXPECT_EQ(after.heapBytes, before.heapBytes);
    EXPECT_EQ(after.luaKilobytes, before.luaKilobytes);
}
