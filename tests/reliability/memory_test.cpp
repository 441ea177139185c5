// Memory across many calls through the DLL and the host stand-in: after a
// warm-up, rejected calls and confirmed and cancelled dialogs leave the
// process heaps and the state's memory at their baseline.
//
// The counts are options: --memory-rejected (100000 by default) and
// --memory-dialogs (200 confirmed and 200 cancelled by default, since each
// dialog takes tens of milliseconds under Wine; 10000 on demand). With
// --memory-report FILE the figures are appended to FILE as markdown rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "plugin_module.h"
#include "reliability.h"
#include "script_state.h"
#include "test_support.h"

namespace {

using reliability::options;

// Anchors a string of length bytes in the registry under key, built by
// doubling inside the state.
void AnchorString(lua_State* L, const char* key, size_t length)
{
    lua_pushstring(L, key);
    lua_pushstring(L, "z");
    size_t have = 1;
    while (have * 2 <= length) {
        lua_pushvalue(L, -1);
        lua_concat(L, 2);
        have *= 2;
    }
    lua_settable(L, LUA_REGISTRYINDEX);
}

void ReleaseAnchor(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    lua_pushnil(L);
    lua_settable(L, LUA_REGISTRYINDEX);
}

struct Figures {
    std::string phase;
    long long calls = 0;
    size_t heapBefore = 0, heapAfter = 0;
    int luaBefore = 0, luaAfter = 0;
    double seconds = 0;
};

std::vector<Figures> Reported;

void Report(const Figures& f)
{
    const long long heapGrowth = static_cast<long long>(f.heapAfter) - static_cast<long long>(f.heapBefore);
    std::printf("memory: %s, %lld calls in %.1f s: heaps %zu -> %zu bytes (%+lld), Lua %d -> %d KB (%+d)\n",
                f.phase.c_str(), f.calls, f.seconds, f.heapBefore, f.heapAfter, heapGrowth, f.luaBefore,
                f.luaAfter, f.luaAfter - f.luaBefore);
    if (options.memoryReport.empty())
        return;
    FILE* out = std::fopen(testsupport::WindowsPath(options.memoryReport).c_str(), "a");
    if (out == nullptr)
        return;
    std::fprintf(out, "| %s | %lld | %zu | %zu | %+lld | %d | %d | %+d | %.1f s |\n", f.phase.c_str(), f.calls,
                 f.heapBefore, f.heapAfter, heapGrowth, f.luaBefore, f.luaAfter, f.luaAfter - f.luaBefore,
                 f.seconds);
    std::fclose(out);
}

class MemoryTest : public ::testing::Test {
protected:
    glyphhost::PluginModule module{testsupport::ModulePath()};
    glyphhost::ScriptState state;

    void SetUp() override { ASSERT_EQ(state.RegisterActions(module), 1); }

    // Runs calls() after warmUp(), between two readings of both figures.
    template <typename Warm, typename Calls>
    Figures Measure(const char* phase, long long count, Warm warmUp, Calls calls)
    {
        warmUp();
        Figures f;
        f.phase = phase;
        f.calls = count;
        f.luaBefore = state.CollectAndCountKilobytes();
        f.heapBefore = testsupport::HeapBytesInUse();
        const DWORD started = GetTickCount();
        calls();
        f.seconds = (GetTickCount() - started) / 1000.0;
        f.luaAfter = state.CollectAndCountKilobytes();
        f.heapAfter = testsupport::HeapBytesInUse();
        Report(f);
        return f;
    }

    // Too few arguments and a face that is no string, alternately; false
    // when a call did not raise.
    bool Rejected(long long count)
    {
        const std::vector<glyphhost::Value> tooFew = {glyphhost::Value::String("Arial")};
        const std::vector<glyphhost::Value> notAString = {glyphhost::Value::EmptyTable(), glyphhost::Value::Number(12)};
        bool allRaised = true;
        for (long long i = 0; i < count; i++)
            allRaised &= state.CallShow(i % 2 ? tooFew : notAString).status == glyphhost::CallOutcome::Status::Raised;
        return allRaised;
    }

    // Dialogs answered by the driver that is alive; false when one did not
    // give the expected kind of result.
    bool Dialogs(int count, bool confirm)
    {
        const std::vector<glyphhost::Value> arguments = {glyphhost::Value::String("Arial"), glyphhost::Value::Number(12)};
        bool allAnswered = true;
        for (int i = 0; i < count; i++) {
            const glyphhost::CallOutcome outcome = state.CallShow(arguments);
            allAnswered &= outcome.status == glyphhost::CallOutcome::Status::Returned && outcome.results.size() == 1 &&
                           outcome.results[0].type == (confirm ? glyphhost::Value::Type::Table : glyphhost::Value::Type::Nil);
        }
        return allAnswered;
    }

    // --memory-dialogs dialogs, all confirmed or all cancelled, leave both
    // figures where they were.
    void ExpectNoGrowthOverDialogs(bool confirm)
    {
        dialogdriver::Answer answer;
        answer.confirm = confirm;
        dialogdriver::ScopedAnswer driver(answer);
        bool answered = true;
        const Figures f = Measure(
            confirm ? "confirmed dialogs" : "cancelled dialogs", options.memoryDialogs,
            [&] { answered &= Dialogs(20, confirm); }, [&] { answered &= Dialogs(options.memoryDialogs, confirm); });
        EXPECT_TRUE(answered);
        EXPECT_EQ(driver.observed().error, "");
        EXPECT_LE(f.heapAfter, f.heapBefore) << f.phase << ": heaps grew by " << (f.heapAfter - f.heapBefore) << " bytes";
        EXPECT_LE(f.luaAfter, f.luaBefore) << f.phase;
    }
};

}  // namespace

// Both figures move on a deliberate allocation, and come back when it goes.
TEST_F(MemoryTest, FiguresSeeADeliberateAllocation)
{
    const size_t Size = 256 * 1024;
    const size_t heap = testsupport::HeapBytesInUse();
    void* block = std::malloc(Size);
    std::memset(block, 1, Size);
    EXPECT_GE(testsupport::HeapBytesInUse(), heap + Size);
    std::free(block);
    EXPECT_LT(testsupport::HeapBytesInUse(), heap + Size);

    // Leaks are small blocks: a thousand of 8 bytes are seen too.
    static void* volatile small[1000];
    const size_t beforeSmall = testsupport::HeapBytesInUse();
    for (void* volatile& p : small)
        p = std::malloc(8);
    EXPECT_GE(testsupport::HeapBytesInUse(), beforeSmall + 8000);
    for (void* volatile& p : small)
        std::free(p);
    EXPECT_LE(testsupport::HeapBytesInUse(), beforeSmall);

    lua_State* L = state.get();
    const int before = state.CollectAndCountKilobytes();
    AnchorString(L, "reliability.probe", Size);
    EXPECT_GE(state.CollectAndCountKilobytes(), before + 256);
    ReleaseAnchor(L, "reliability.probe");
    EXPECT_LT(state.CollectAndCountKilobytes(), before + 256);
}

TEST_F(MemoryTest, RejectedCallsLeaveNoGrowth)
{
    bool raised = true;
    const Figures f = Measure(
        "rejected calls", options.memoryRejected, [&] { raised &= Rejected(2000); },
        [&] { raised &= Rejected(options.memoryRejected); });
    EXPECT_TRUE(raised);
    EXPECT_LE(f.heapAfter, f.heapBefore) << "heaps grew by " << (f.heapAfter - f.heapBefore) << " bytes";
    EXPECT_LE(f.luaAfter, f.luaBefore);
}

// The dialogs confirmed and the dialogs cancelled are measured apart, each
// after a warm-up of its own.
TEST_F(MemoryTest, ConfirmedDialogsLeaveNoGrowth)
{
    ExpectNoGrowthOverDialogs(true);
}

TEST_F(MemoryTest, CancelledDialogsLeaveNoGrowth)
{
    ExpectNoGrowthOverDialogs(false);
}
