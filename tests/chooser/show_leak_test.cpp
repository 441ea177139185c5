// Many runs of the Show action leave the process heaps and the Lua state's
// memory where they were. --show-runs=N sets the number of dialogs (the
// suite's default keeps the test near a minute; 10000 is the long run).
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chooser_support.h"
#include "dialog_driver.h"
#include "dialog_test_main.h"
#include "error_report.h"
#include "lua_call.h"
#include "test_support.h"
#include "window_lock.h"

using dialogdriver::Answer;
using dialogdriver::ScopedAnswer;
using showtest::Arg;
using showtest::CallShow;
using showtest::ShowResult;

namespace {

const int SuiteRuns = 400;

// Runs the action count times, confirmed and cancelled by turns, each dialog
// answered at once; false when a run did not go as asked.
bool RunMany(lua_State* L, int count)
{
    Answer confirm;
    Answer cancel;
    cancel.confirm = false;
    const Arg args[] = {Arg::Str("Liberation Sans"), Arg::Num(12)};
    for (int i = 0; i < count; i++) {
        const bool confirmed = i % 2 == 0;
        ScopedAnswer driver(confirmed ? confirm : cancel);
        const ShowResult result = CallShow(L, args, 2);
        const bool asAsked = result.status == 0 && result.results == 1 &&
                             result.firstType == (confirmed ? LUA_TTABLE : LUA_TNIL) &&
                             driver.dialogsAnswered() == 1 && driver.observed().error.empty();
        if (!asAsked) {
            ADD_FAILURE() << "run " << i << ": status " << result.status << " " << result.error << ", "
                          << driver.dialogsAnswered() << " dialogs, " << driver.observed().error;
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(ShowLeak, ManyRunsLeaveHeapsAndStateMemoryAsTheyWere)
{
    InitErrorText();
    const int runs = std::atoi(dialogtest::Option("show-runs", std::to_string(SuiteRuns)).c_str());
    ASSERT_GT(runs, 0);
    showtest::State state;
    lua_State* L = state.get();

    // The figures move on a deliberate allocation.
    const size_t heapBefore = testsupport::HeapBytesInUse();
    char* block = static_cast<char*>(std::malloc(100000));
    std::memset(block, 1, 100000);
    EXPECT_GE(testsupport::HeapBytesInUse(), heapBefore + 100000);
    std::free(block);
    EXPECT_LT(testsupport::HeapBytesInUse(), heapBefore + 100000);
    const int luaBefore = state.CollectAndCount();
    showtest::KeepGarbage(L, 2000);
    const int luaKept = state.CollectAndCount();
    EXPECT_GE(luaKept, luaBefore + 40) << "KB";
    showtest::KeepGarbage(L, 0);
    EXPECT_LE(state.CollectAndCount(), luaKept - 40) << "KB";

    // Every run disables a window of this thread and enables it again.
    HWND owner = choosertest::CreateTopWindow("owner");
    HWND other = choosertest::CreateTopWindow("disabled during each dialog");
    ASSERT_TRUE(choosertest::MakeForeground(owner));

    ASSERT_TRUE(RunMany(L, 20));  // warm-up: what Wine and the C run-time keep after the first dialogs
    // The state's memory lives in a process heap too: garbage is collected first.
    const int lua = state.CollectAndCount();
    const size_t heap = testsupport::HeapBytesInUse();
    const DWORD start = GetTickCount();
    ASSERT_TRUE(RunMany(L, runs));
    const DWORD took = GetTickCount() - start;
    const int luaAfter = state.CollectAndCount();
    const size_t heapAfter = testsupport::HeapBytesInUse();
    std::printf("%d dialogs in %lu ms (%.1f ms each); heap %lu -> %lu bytes, Lua state %d -> %d KB\n", runs,
                static_cast<unsigned long>(took), double(took) / runs, static_cast<unsigned long>(heap),
                static_cast<unsigned long>(heapAfter), lua, luaAfter);

    EXPECT_EQ(heapAfter, heap);
    EXPECT_EQ(luaAfter, lua);
    EXPECT_EQ(DisabledWindowList, nullptr);
    EXPECT_TRUE(IsWindowEnabled(other));
    DestroyWindow(other);
    DestroyWindow(owner);
}
