// Memory across many calls of Glyphtrove.Show by each route: after a
// warm-up, rejected calls and confirmed and cancelled dialogs leave the
// process heaps and the state's memory where they were. One test body runs
// the phases of the table, the dialogs by each route.
//
// The counts are options: --memory-rejected (100000 by default) and
// --memory-dialogs (200 of each kind by default, since each dialog takes
// tens of milliseconds under Wine; 10000 on demand). With --memory-report
// FILE the figures are appended to FILE as markdown rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog_driver.h"
#include "lua_arguments.h"
#include "reliability.h"
#include "script_state.h"
#include "show_route.h"
#include "test_support.h"
#include "window_lock.h"

namespace {

using glyphhost::CallOutcome;
using glyphhost::Value;
using reliability::options;
using testsupport::Argument;
using testsupport::Route;

// The two figures: bytes in the process heaps, and the state's memory in KB
// after its garbage is collected.
struct Figures {
    size_t heapBytes = 0;
    int luaKilobytes = 0;
};

Figures Measure(lua_State* L)
{
    Figures f;
    f.luaKilobytes = testsupport::CollectGarbage(L);  // the state's memory lives in a process heap too
    f.heapBytes = testsupport::HeapBytesInUse();
    return f;
}

// ---- the figures move ---------------------------------------------------

// Anchors count strings of length bytes each in the registry under key, built
// inside the state (length 0: removes the anchor).
struct Anchor {
    const char* key;
    int count;
    size_t length;
};

int ProtectedAnchor(lua_State* L)
{
    const Anchor* anchor = static_cast<const Anchor*>(lua_touserdata(L, 1));
    lua_pushstring(L, anchor->key);
    if (anchor->count == 0) {
        lua_pushnil(L);
    } else {
        lua_newtable(L);
        for (int i = 1; i <= anchor->count; i++) {
            lua_pushfstring(L, "%d:", i);  // a string of its own for each
            size_t have = lua_strlen(L, -1);
            while (have * 2 <= anchor->length) {
                lua_pushvalue(L, -1);
                lua_concat(L, 2);
                have *= 2;
            }
            lua_rawseti(L, -2, i);
        }
    }
    lua_settable(L, LUA_REGISTRYINDEX);
    return 0;
}

void AnchorStrings(lua_State* L, const char* key, int count, size_t length)
{
    Anchor anchor = {key, count, length};
    ASSERT_EQ(lua_cpcall(L, ProtectedAnchor, &anchor), 0);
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

class MemoryFigures : public testing::TestWithParam<Route> {};

}  // namespace

// Both figures move on a deliberate allocation, and come back when it goes;
// and they see what a formatter keeps on each rejected call by the route.
TEST_P(MemoryFigures, SeeWhatIsKept)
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

    // One long string, and many short ones, which fill the string table.
    glyphhost::ScriptState state;
    lua_State* L = state.get();
    for (const Anchor& kept : {Anchor{"reliability.long", 1, Size}, Anchor{"reliability.short", 2000, 16}}) {
        SCOPED_TRACE(kept.key);
        const int before = testsupport::CollectGarbage(L);
        AnchorStrings(L, kept.key, kept.count, kept.length);
        const int anchored = testsupport::CollectGarbage(L);
        EXPECT_GE(anchored, before + 40);
        EXPECT_GE(anchored, before + static_cast<int>(kept.count * kept.length / 1024));
        AnchorStrings(L, kept.key, 0, 0);
        EXPECT_LE(testsupport::CollectGarbage(L), anchored - 40);
    }

    ASSERT_EQ(testsupport::RegisterShow(state, GetParam()), 1);
    testsupport::SetGlobal(state, "Kept", Argument::EmptyTable());
    state.SetFormatter(KeepingFormatter);
    KeptCount = 0;
    auto rejected = [&](int count) {
        for (int i = 0; i < count; i++)
            testsupport::CallShow(state, {});
    };
    rejected(100);
    const Figures before = Measure(L);
    rejected(1000);
    const Figures after = Measure(L);
    EXPECT_GE(after.heapBytes, before.heapBytes + 1000 * 256);
    EXPECT_GE(after.luaKilobytes, before.luaKilobytes + 20);
    for (int i = 0; i < KeptCount && i < 2000; i++)
        std::free(KeptBlocks[i]);
}

INSTANTIATE_TEST_SUITE_P(InProcess, MemoryFigures, testing::Values(Route::InProcess));
INSTANTIATE_TEST_SUITE_P(ThroughModule, MemoryFigures, testing::Values(Route::ThroughModule));

// ---- no growth, phase by phase --------------------------------------------

namespace {

struct Phase {
    const char* id;     // in the test's name
    const char* name;   // in the report
    int warmUp;         // calls before the first reading
    bool dialog;        // false: calls rejected before any dialog
    bool confirm;
    long long Count() const { return dialog ? options.memoryDialogs : options.memoryRejected; }
};

const Phase Phases[] = {
    {"RejectedCalls", "rejected calls", 2000, false, false},
    {"ConfirmedDialogs", "confirmed dialogs", 20, true, true},
    {"CancelledDialogs", "cancelled dialogs", 20, true, false},
};

// Each rejected for a reason of its own: too few arguments, a face that is no string.
const testsupport::Arguments RejectedCalls[] = {
    {},
    {Argument::String("Arial")},
    {Argument::Nil(), Argument::Number(12)},
    {Argument::EmptyTable(), Argument::Number(12)},
};

void Report(const std::string& phase, long long calls, const Figures& before, const Figures& after,
            double seconds)
{
    const long long heapGrowth = static_cast<long long>(after.heapBytes) - static_cast<long long>(before.heapBytes);
    const int luaGrowth = after.luaKilobytes - before.luaKilobytes;
    std::printf("memory: %s, %lld calls in %.1f s: heaps %zu -> %zu bytes (%+lld), Lua %d -> %d KB (%+d)\n",
                phase.c_str(), calls, seconds, before.heapBytes, after.heapBytes, heapGrowth, before.luaKilobytes,
                after.luaKilobytes, luaGrowth);
    if (options.memoryReport.empty())
        return;
    FILE* out = std::fopen(testsupport::WindowsPath(options.memoryReport).c_str(), "a");
    if (out == nullptr)
        return;
    std::fprintf(out, "| %s | %lld | %zu | %zu | %+lld | %d | %d | %+d | %.1f s |\n", phase.c_str(), calls,
                 before.heapBytes, after.heapBytes, heapGrowth, before.luaKilobytes, after.luaKilobytes,
                 luaGrowth, seconds);
    std::fclose(out);
}

struct MemoryCase {
    Route route;
    const Phase* phase;
};

class MemoryTest : public testing::TestWithParam<MemoryCase> {
protected:
    glyphhost::ScriptState state;

    void SetUp() override { ASSERT_EQ(testsupport::RegisterShow(state, GetParam().route), 1); }

    // Runs count calls of the phase; false when one did not end as the phase expects.
    bool Calls(long long count)
    {
        const Phase& phase = *GetParam().phase;
        const testsupport::Arguments dialog = {Argument::String("Arial"), Argument::Number(12)};
        bool asExpected = true;
        for (long long i = 0; i < count; i++) {
            const CallOutcome outcome = testsupport::CallShow(state, phase.dialog ? dialog : RejectedCalls[i % 4]);
            if (!phase.dialog)
                asExpected &= outcome.status == CallOutcome::Status::Raised;
            else
                asExpected &= outcome.status == CallOutcome::Status::Returned && outcome.results.size() == 1 &&
                              outcome.results[0].type == (phase.confirm ? Value::Type::Table : Value::Type::Nil);
        }
        return asExpected;
    }
};

std::string MemoryCaseName(const testing::TestParamInfo<MemoryCase>& info)
{
    return info.param.phase->id;
}

}  // namespace

// Every dialog disables a window of this thread and enables it again.
TEST_P(MemoryTest, PhaseLeavesHeapsAndStateMemoryWhereTheyWere)
{
    const Phase& phase = *GetParam().phase;
    const std::string label = std::string(phase.name) + ", " +
                              (GetParam().route == Route::InProcess ? "in process" : "through the module");
    dialogdriver::Answer answer;
    answer.confirm = phase.confirm;
    dialogdriver::ScopedAnswer driver(answer);
    HWND owner = testsupport::CreateTopWindow("owner");
    HWND other = testsupport::CreateTopWindow("disabled during each dialog");
    ASSERT_TRUE(testsupport::MakeForeground(owner));

    EXPECT_TRUE(Calls(phase.warmUp)) << "warm-up";  // what Wine and the C run-time keep after the first calls
    const Figures before = Measure(state.get());
    const DWORD started = GetTickCount();
    EXPECT_TRUE(Calls(phase.Count()));
    const double seconds = (GetTickCount() - started) / 1000.0;
    const Figures after = Measure(state.get());
    Report(label, phase.Count(), before, after, seconds);

    EXPECT_LE(after.heapBytes, before.heapBytes) << "heaps grew by " << (after.heapBytes - before.heapBytes) << " bytes";
    EXPECT_LE(after.luaKilobytes, before.luaKilobytes);
    EXPECT_EQ(driver.dialogsAnswered(), phase.dialog ? phase.warmUp + phase.Count() : 0);
    EXPECT_EQ(driver.observed().error, "");
    EXPECT_TRUE(IsWindowEnabled(other));
    if (GetParam().route == Route::InProcess)
        EXPECT_EQ(DisabledWindowList, nullptr);
    DestroyWindow(other);
    DestroyWindow(owner);
}

// The rejected calls run once, through the module as a host makes them: they
// end before the chooser, whose structures are what the route in process adds.
INSTANTIATE_TEST_SUITE_P(InProcess, MemoryTest,
                         testing::Values(MemoryCase{Route::InProcess, &Phases[1]},
                                         MemoryCase{Route::InProcess, &Phases[2]}),
                         MemoryCaseName);
INSTANTIATE_TEST_SUITE_P(ThroughModule, MemoryTest,
                         testing::Values(MemoryCase{Route::ThroughModule, &Phases[0]},
                                         MemoryCase{Route::ThroughModule, &Phases[1]},
                                         MemoryCase{Route::ThroughModule, &Phases[2]}),
                         MemoryCaseName);
