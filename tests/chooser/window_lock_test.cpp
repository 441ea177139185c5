// The dialog's owner and the thread window lock, with windows of this
// thread, of another thread and of another process.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "build_info.h"
#include "chooser_support.h"
#include "dialog_driver.h"
#include "font_chooser.h"
#include "test_support.h"
#include "window_lock.h"

using choosertest::HelperProcess;
using choosertest::LockRecords;
using choosertest::OwnWindows;
using choosertest::RunChooser;
using choosertest::WindowThread;
using testsupport::CreateTopWindow;
using testsupport::MakeForeground;
using dialogdriver::Answer;
using dialogdriver::Cancel;

namespace {

using Records = std::vector<std::pair<DWORD, HWND>>;

// A test that stops half-way must not leave records to the next one.
class WindowLock : public testing::Test {
protected:
    void TearDown() override { ReleaseDisabledWindowList(); }
};

}  // namespace

TEST_F(WindowLock, DisablesOnlyThisThreadsOtherVisibleEnabledWindows)
{
    OwnWindows own;
    HWND a = own.Add(CreateTopWindow("A"));
    HWND b = own.Add(CreateTopWindow("B"));
    HWND hidden = own.Add(CreateTopWindow("hidden", 0));
    HWND disabled = own.Add(CreateTopWindow("disabled", WS_VISIBLE | WS_DISABLED));
    WindowThread other;
    HWND otherThread = other.CreateTopWindow("other thread");
    HelperProcess helper;
    HWND otherProcess = helper.window();
    ASSERT_TRUE(IsWindow(otherProcess)) << "the helper process gave no window";
    ASSERT_TRUE(MakeForeground(b));
    for (HWND window : {a, b, otherThread, otherProcess})
        ASSERT_TRUE(IsWindowVisible(window) && IsWindowEnabled(window));

    struct During {
        bool a, b, hidden, disabled, otherThread, otherProcess, created;
        Records records;
        HWND created_window = nullptr;
    } during = {};
    Answer answer = Cancel();
    answer.whileOpen = [&](HWND) {
        during.a = IsWindowEnabled(a);
        during.b = IsWindowEnabled(b);
        during.hidden = IsWindowEnabled(hidden);
        during.disabled = IsWindowEnabled(disabled);
        during.otherThread = IsWindowEnabled(otherThread);
        during.otherProcess = IsWindowEnabled(otherProcess);
        during.records = LockRecords();
        // A window made while the dialog is open is left alone.
        during.created_window = CreateTopWindow("made during the dialog");
        testsupport::PumpMessages();
        during.created = IsWindowEnabled(during.created_window);
    };
    const auto run = RunChooser(answer, "Liberation Sans", 12, CF_EFFECTS);
    own.Add(during.created_window);
    ASSERT_TRUE(run.opened);
    EXPECT_EQ(run.seen.error, "");

    EXPECT_EQ(run.seen.owner, b);
    EXPECT_EQ(run.request.hwndOwner, b);
    EXPECT_FALSE(during.a);
    EXPECT_FALSE(during.b) << "the modal dialog disables its owner";
    EXPECT_TRUE(during.hidden);
    EXPECT_FALSE(during.disabled);
    EXPECT_TRUE(during.otherThread);
    EXPECT_TRUE(during.otherProcess);
    EXPECT_TRUE(during.created);
    // Of the test's windows only A is recorded. Wine may give the thread a
    // visible window of its own (seen once under load); the lock rightly
    // takes that too, so it is only reported.
    Records ours;
    for (const auto& record : during.records) {
        if (record.second == a || record.second == b || record.second == hidden ||
            record.second == disabled || record.second == otherThread || record.second == otherProcess) {
            ours.push_back(record);
        } else {
            char cls[64] = "";
            GetClassNameA(record.second, cls, sizeof cls);
            std::printf("note: the lock also took a window of class \"%s\"\n", cls);
            EXPECT_EQ(record.first, GetCurrentThreadId());
        }
    }
    EXPECT_EQ(ours, (Records{{GetCurrentThreadId(), a}}));

    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    EXPECT_TRUE(IsWindowEnabled(hidden));
    EXPECT_FALSE(IsWindowEnabled(disabled)) << "lock-off enables only what lock-on disabled";
    EXPECT_TRUE(IsWindowEnabled(otherThread));
    EXPECT_TRUE(IsWindowEnabled(otherProcess));
    EXPECT_TRUE(IsWindowEnabled(during.created_window));
    EXPECT_EQ(DisabledWindowList, nullptr);
    other.Run([&] { DestroyWindow(otherThread); });
}

TEST_F(WindowLock, OwnerIsTheForegroundWindowOfThisProcess)
{
    OwnWindows own;
    HWND mine = own.Add(CreateTopWindow("this thread"));
    WindowThread other;
    HWND otherThread = other.CreateTopWindow("other thread");
    HelperProcess helper;
    ASSERT_TRUE(IsWindow(helper.window()));

    struct Case {
        const char* name;
        HWND foreground;
        HWND owner;
    } cases[] = {
        {"this thread", mine, mine},
        {"another thread of this process", otherThread, otherThread},
        {"another process", helper.window(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeForeground(c.foreground));
        const auto run = RunChooser(Cancel(), "Liberation Sans", 12, CF_EFFECTS);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.request.hwndOwner, c.owner);
        EXPECT_EQ(run.seen.owner, c.owner);
        EXPECT_EQ(DisabledWindowList, nullptr);
        EXPECT_TRUE(IsWindowEnabled(c.foreground));
    }
    other.Run([&] { DestroyWindow(otherThread); });
}

TEST_F(WindowLock, LockOffOnOneThreadKeepsTheOtherThreadsRecordsInOrder)
{
    OwnWindows own;
    WindowThread x, y;
    HWND front = own.Add(CreateTopWindow("front"));
    ASSERT_TRUE(MakeForeground(front));
    HWND x1 = x.CreateTopWindow("x1"), x2 = x.CreateTopWindow("x2");
    HWND y1 = y.CreateTopWindow("y1"), y2 = y.CreateTopWindow("y2");
    ASSERT_TRUE(MakeForeground(front));
    const DWORD xid = x.id(), yid = y.id();

    x.Run([] { SetThreadWindowLock(1); });
    y.Run([] { SetThreadWindowLock(1); });
    HWND x3 = x.CreateTopWindow("x3");
    ASSERT_TRUE(MakeForeground(front));
    x.Run([] { SetThreadWindowLock(1); });  // records x3 only: x1 and x2 are disabled already

    const Records all = LockRecords();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], std::make_pair(xid, x3));
    Records yRecords, xRecords;
    for (const auto& record : all)
        (record.first == yid ? yRecords : xRecords).push_back(record);
    ASSERT_EQ(yRecords.size(), 2u);
    EXPECT_EQ(xRecords.size(), 3u);
    for (HWND window : {x1, x2, x3, y1, y2})
        EXPECT_FALSE(IsWindowEnabled(window));

    // This thread has no records: its lock-off changes nothing.
    SetThreadWindowLock(0);
    EXPECT_EQ(LockRecords(), all);

    x.Run([] { SetThreadWindowLock(0); });
    EXPECT_EQ(LockRecords(), yRecords) << "y's records, in their order, with intact links";
    for (HWND window : {x1, x2, x3})
        EXPECT_TRUE(IsWindowEnabled(window));
    for (HWND window : {y1, y2})
        EXPECT_FALSE(IsWindowEnabled(window));

    y.Run([] { SetThreadWindowLock(0); });
    EXPECT_EQ(DisabledWindowList, nullptr);
    for (HWND window : {y1, y2})
        EXPECT_TRUE(IsWindowEnabled(window));

    x.Run([&] { DestroyWindow(x1), DestroyWindow(x2), DestroyWindow(x3); });
    y.Run([&] { DestroyWindow(y1), DestroyWindow(y2); });
}

TEST_F(WindowLock, SecondLockOnRecordsNothingNewAndOneLockOffEnablesAll)
{
    OwnWindows own;
    HWND front = own.Add(CreateTopWindow("front"));
    HWND w1 = own.Add(CreateTopWindow("w1")), w2 = own.Add(CreateTopWindow("w2"));
    ASSERT_TRUE(MakeForeground(front));
    SetThreadWindowLock(1);
    const Records first = LockRecords();
    EXPECT_EQ(first.size(), 2u);
    SetThreadWindowLock(1);
    EXPECT_EQ(LockRecords(), first);
    SetThreadWindowLock(0);
    EXPECT_EQ(DisabledWindowList, nullptr);
    EXPECT_TRUE(IsWindowEnabled(w1));
    EXPECT_TRUE(IsWindowEnabled(w2));
    EXPECT_TRUE(IsWindowEnabled(front));
}

// Every record is given back: by lock-off, which enables its window, and by
// the release at unload, which empties the list, empty or not, and touches no
// window. The C run-time's heap is weighed with nothing else running between
// the figures; it first shows the records lock-on made.
TEST_F(WindowLock, LockOffAndTheReleaseAtUnloadGiveEveryRecordBack)
{
    OwnWindows own;
    HWND front = own.Add(CreateTopWindow("front"));
    HWND w1 = own.Add(CreateTopWindow("w1")), w2 = own.Add(CreateTopWindow("w2"));
    ASSERT_TRUE(MakeForeground(front));
    ReleaseDisabledWindowList();
    EXPECT_EQ(DisabledWindowList, nullptr);

    const size_t before = testsupport::CrtHeapBytesInUse();
    SetThreadWindowLock(1);
    const size_t locked = testsupport::CrtHeapBytesInUse();
    SetThreadWindowLock(0);
    const size_t unlocked = testsupport::CrtHeapBytesInUse();
    SetThreadWindowLock(1);
    const size_t lockedAgain = testsupport::CrtHeapBytesInUse();
    ReleaseDisabledWindowList();
    const size_t released = testsupport::CrtHeapBytesInUse();

    EXPECT_GE(locked, before + 2 * sizeof(DisabledWindowRecord)) << "lock-on recorded w1 and w2";
    EXPECT_EQ(unlocked, before) << "lock-off kept records";
    EXPECT_EQ(lockedAgain, locked);
    EXPECT_EQ(released, before) << "the release at unload kept records";
    EXPECT_EQ(DisabledWindowList, nullptr);
    EXPECT_FALSE(IsWindowEnabled(w1)) << "the release at unload enabled a window";
    EXPECT_FALSE(IsWindowEnabled(w2)) << "the release at unload enabled a window";
    EnableWindow(w1, TRUE);
    EnableWindow(w2, TRUE);
}

// A recorded window is destroyed and its handle value is given to a new
// window of another thread; lock-off must leave that window alone. Wine's
// window handles are a table index plus a 16-bit generation, the table is
// shared with menus, and freed entries are reused last-freed first. Menus,
// much cheaper to make than windows, first take whatever was freed after the
// recorded window (they are kept until the end), then walk the recorded
// window's entry through its generations up to the one before the recorded
// handle; the window made next gets the recorded value. The walk takes a
// fixed number of menus, about 65 500, whatever the machine's load; when the
// handle does not come back the test fails and says how far it got.
TEST_F(WindowLock, LockOffLeavesAWindowThatGotARecordedHandleAlone)
{
    OwnWindows own;
    HWND front = own.Add(CreateTopWindow("front"));
    HWND recorded = own.Add(CreateTopWindow("recorded"));
    ASSERT_TRUE(MakeForeground(front));
    WindowThread other;
    auto makeWindow = [] {
        return CreateWindowA("STATIC", "", WS_POPUP | WS_DISABLED, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr,
                             nullptr);
    };
    other.Run([&] { DestroyWindow(makeWindow()); });  // the thread's first window brings its own extras

    SetThreadWindowLock(1);
    ASSERT_EQ(LockRecords(), (Records{{GetCurrentThreadId(), recorded}}));
    DestroyWindow(recorded);

    HWND reused = nullptr;
    std::string failure;
    int menus = 0;
    DWORD took = 0;
    other.Run([&] {
        const DWORD start = GetTickCount();
        const UINT_PTR target = reinterpret_cast<UINT_PTR>(recorded);
        const UINT_PTR index = target & 0xFFFF, generation = target >> 16;
        // The entries freed after the recorded window's are taken and held,
        // so that the walk's menus get the recorded window's entry.
        std::vector<HMENU> held;
        UINT_PTR value = 0;
        for (;;) {
            HMENU menu = CreatePopupMenu();
            menus++;
            value = reinterpret_cast<UINT_PTR>(menu);
            if ((value & 0xFFFF) == index) {
                DestroyMenu(menu);
                break;
            }
            held.push_back(menu);
            if (held.size() == 64) {
                char text[160];
                std::snprintf(text, sizeof text, "64 menus after the window's end took other entries (the last %#lx),"
                              " none the recorded handle's index %#lx", static_cast<unsigned long>(value),
                              static_cast<unsigned long>(index));
                failure = text;
                break;
            }
        }
        // Generations run from 1 to 0xFFFE; corrected below if Wine counts otherwise.
        UINT_PTR before = index | ((generation > 1 ? generation - 1 : 0xFFFE) << 16);
        UINT_PTR previous = value;
        const int walk = 3 * 0x10000;  // three rounds of every generation
        for (int step = 0; failure.empty() && step < walk; step++) {
            if (previous == before) {
                HWND window = makeWindow();
                if (window == recorded) {
                    reused = window;
                    break;
                }
                DestroyWindow(window);
            }
            HMENU menu = CreatePopupMenu();
            menus++;
            value = reinterpret_cast<UINT_PTR>(menu);
            DestroyMenu(menu);
            if ((value & 0xFFFF) != index) {
                char text[160];
                std::snprintf(text, sizeof text, "the recorded handle's entry %#lx was taken by another object after "
                              "%d menus (a menu got %#lx)", static_cast<unsigned long>(index), menus,
                              static_cast<unsigned long>(value));
                failure = text;
            } else if (value == target) {
                before = previous;  // the generation before it, as seen
            }
            previous = value;
        }
        if (reused == nullptr && failure.empty())
            failure = "the handle did not come back in " + std::to_string(walk) + " generations";
        for (HMENU menu : held)
            DestroyMenu(menu);
        took = GetTickCount() - start;
    });
    if (reused == nullptr) {
        SetThreadWindowLock(0);
        FAIL() << "no window got the recorded handle " << recorded << ": " << failure << " (" << menus
               << " menus, " << took << " ms)";
    }
    std::printf("the handle came back after %d menus (%lu ms)\n", menus, static_cast<unsigned long>(took));
    ASSERT_FALSE(IsWindowEnabled(reused));

    SetThreadWindowLock(0);
    EXPECT_FALSE(IsWindowEnabled(reused)) << "a window of another thread under a recorded handle was enabled";
    EXPECT_EQ(DisabledWindowList, nullptr);
    other.Run([&] { DestroyWindow(reused); });
}

namespace {

void* __cdecl NoMemory(size_t)
{
    return nullptr;
}

}  // namespace

// No memory for a record: the window is left enabled, since no record could
// enable it again.
TEST_F(WindowLock, NoMemoryForARecordLeavesTheWindowEnabled)
{
    OwnWindows own;
    HWND front = own.Add(CreateTopWindow("front"));
    HWND other = own.Add(CreateTopWindow("other"));
    ASSERT_TRUE(MakeForeground(front));
    void* const real = testsupport::PatchImport(nullptr, GLYPHTROVE_CRT_DLL, "malloc", reinterpret_cast<void*>(NoMemory));
    ASSERT_NE(real, nullptr);
    const BOOL goOn = DisableThreadWindow(other, 1);
    testsupport::PatchImport(nullptr, GLYPHTROVE_CRT_DLL, "malloc", real);
    EXPECT_TRUE(goOn);
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_EQ(DisabledWindowList, nullptr);
}
