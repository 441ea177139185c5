// Row 2: the thread window lock over 1 to 1000 windows, against EnumWindows
// and EnableWindow doing the same, bare and with the lock's own queries, and
// how both grow per added window.
#include "bench_rows.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "test_support.h"
#include "window_lock.h"

namespace bench {

namespace {

// Measures locking and unlocking a thread's windows at four window counts, against a plain
// EnumWindows and EnableWindow cycle. For each count it creates the windows on the calling thread,
// checks that both sides disable and re-enable them, times the two cycles with Compare, reports
// the row and destroys the windows. The medians are kept as points, from which the cost of each
// added window is worked out at the end and attached to the last reported row.
const char LockWindowClass[] = "GlyphtroveBenchWindow";

// Creates unowned popups, which are top-level and so visible to EnumWindows. They form a grid of
// 40 per line, 12 pixels apart and 10 wide, so none overlap: window 45 sits at (60, 12). They are
// shown without activation to leave the foreground window alone, since the baseline exempts that
// one. If a creation fails, the list comes back short.
std::vector<HWND> CreateLockWindows(int count)
{
    std::vector<HWND> windows;
    for (int i = 0; i < count; i++) {
        HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, LockWindowClass, "",
                                      WS_POPUP, (i % 40) * 12, (i / 40) * 12, 10, 10, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        if (window == nullptr) {
            Fail("CreateWindowEx failed at window " + std::to_string(i));
            break;
        }
        ShowWindow(window, SW_SHOWNOACTIVATE);
        windows.push_back(window);
    }
    testsupport::PumpMessages();
    return windows;
}

int CountDisabled(const std::vector<HWND>& windows)
{
    int disabled = 0;
    for (HWND window : windows)
        disabled += IsWindowEnabled(window) ? 0 : 1;
    return disabled;
}

// The bare baseline: find the thread's visible windows with EnumWindows
// (the foreground one excepted, as the lock does), disable them, enable
// them again.
struct BareLock {
    DWORD thread;
    HWND foreground;
    HWND* found;
    int count;
    int capacity;
};

// A window is disabled only if there is room to record it, so whatever was disabled can be enabled
// again from found. It returns TRUE in each case, because FALSE would end the enumeration early.
BOOL CALLBACK BareDisable(HWND window, LPARAM value)
{
    BareLock* lock = reinterpret_cast<BareLock*>(value);
    if (GetWindowThreadProcessId(window, nullptr) == lock->thread && window != lock->foreground &&
        IsWindowVisible(window) && lock->count < lock->capacity) {
        EnableWindow(window, FALSE);
        lock->found[lock->count++] = window;
    }
    return TRUE;
}

void BareLockCycle(BareLock& lock)
{
    lock.count = 0;
    // Read again in each cycle, as the foreground window may change between cycles.
    lock.foreground = GetForegroundWindow();
    EnumWindows(BareDisable, reinterpret_cast<LPARAM>(&lock));
    for (int i = 0; i < lock.count; i++)
        EnableWindow(lock.found[i], TRUE);
}

// The baseline with the lock's queries: the same tests per window, in the
// same order (the thread, visible, enabled, not the foreground window, asked
// for each window), and at release the same checks per window (the thread,
// IsWindow, the window's thread), the windows in a fixed array instead of
// the lock's list: what is left between the two is the list itself.
struct QueriedLock {
    DWORD thread;
    HWND* found;
    int count;
    int capacity;
};

BOOL CALLBACK QueriedDisable(HWND window, LPARAM value)
{
    QueriedLock* lock = reinterpret_cast<QueriedLock*>(value);
    const DWORD thread = GetCurrentThreadId();
    if (GetWindowThreadProcessId(window, nullptr) == thread && IsWindowVisible(window) &&
        IsWindowEnabled(window) && window != GetForegroundWindow() && lock->count < lock->capacity) {
        lock->found[lock->count++] = window;
        EnableWindow(window, FALSE);
    }
    return TRUE;
}

void QueriedLockOn(QueriedLock& lock)
{
    lock.count = 0;
    EnumWindows(QueriedDisable, reinterpret_cast<LPARAM>(&lock));
}

void QueriedLockOff(QueriedLock& lock)
{
    for (int i = lock.count - 1; i >= 0; i--) {
        HWND window = lock.found[i];
        if (lock.thread == GetCurrentThreadId() && IsWindow(window) &&
            GetWindowThreadProcessId(window, nullptr) == lock.thread)
            EnableWindow(window, TRUE);
    }
}

void QueriedLockCycle(QueriedLock& lock)
{
    QueriedLockOn(lock);
    QueriedLockOff(lock);
}

struct LockPoint {
    int windows;
    Result result;
    size_t row;  // its place in Results
};

}  // namespace

void BenchWindowLock(const Options& options)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = LockWindowClass;
    RegisterClassA(&windowClass);

    std::vector<LockPoint> points;
    for (int n : {1, 10, 100, 1000}) {
        const std::vector<HWND> windows = CreateLockWindows(n);
        std::vector<HWND> found(n + 64);
        BareLock bare = {GetCurrentThreadId(), nullptr, found.data(), 0, static_cast<int>(found.size())};
        QueriedLock queried = {GetCurrentThreadId(), found.data(), 0, static_cast<int>(found.size())};

        // Every side must disable exactly the n windows, and enable them again.
        SetThreadWindowLock(1);
        if (CountDisabled(windows) != n)
            Fail("the lock disabled " + std::to_string(CountDisabled(windows)) + " of " +
                 std::to_string(n) + " windows");
        SetThreadWindowLock(0);
        if (CountDisabled(windows) != 0)
            Fail("the lock left windows disabled");
        bare.count = 0;
        bare.foreground = GetForegroundWindow();
        EnumWindows(BareDisable, reinterpret_cast<LPARAM>(&bare));
        if (bare.count != n || CountDisabled(windows) != n)
            Fail("the baseline disabled " + std::to_string(bare.count) + " of " + std::to_string(n));
        for (int i = 0; i < bare.count; i++)
            EnableWindow(bare.found[i], TRUE);
        QueriedLockOn(queried);
        if (queried.count != n || CountDisabled(windows) != n)
            Fail("the baseline with the lock's queries disabled " + std::to_string(queried.count) + " of " +
                 std::to_string(n));
        QueriedLockOff(queried);
        if (CountDisabled(windows) != 0)
            Fail("the baseline with the lock's queries left windows disabled");

        // Short pairs, many of them, about the same work at every n: a pair
        // of a third of --reps x 200 window cycles, as many pairs as make
        // --runs x --reps x 200 cycles, and never fewer than --runs.
        const int ops = std::max(1, options.reps * 200 / (3 * n));
        const int pairs = std::max(options.runs, options.runs * options.reps * 200 / (ops * n));
        auto lock = [] {
            SetThreadWindowLock(1);
            SetThreadWindowLock(0);
        };
        auto bareCycle = [&] { BareLockCycle(bare); };
        auto queriedCycle = [&] { QueriedLockCycle(queried); };
        const Rounds rounds = TimeRounds(pairs, ops, std::max(1, 20 / n), {lock, bareCycle, queriedCycle});
        Result result = CompareSides(rounds, 0, 1);
        Result againstQueries = CompareSides(rounds, 0, 2);
        Result queries = CompareSides(rounds, 2, 1);
        testsupport::PumpMessages();
        if (CountDisabled(windows) != 0)
            Fail("windows left disabled after the lock benchmark");

        char row[64], side[96];
        std::snprintf(row, sizeof row, "2. Window lock, N = %d", n);
        const char* plural = n == 1 ? "" : "s";
        std::snprintf(side, sizeof side, "SetThreadWindowLock(1) + (0) over %d window%s", n, plural);
        char sideB[128];
        std::snprintf(sideB, sizeof sideB,
                      "EnumWindows + EnableWindow(FALSE), then EnableWindow(TRUE), %d window%s", n, plural);
        Report(result, row, side, sideB, 1.10);
        const size_t bareRow = Results.size() - 1;
        char sideQ[256];
        std::snprintf(sideQ, sizeof sideQ,
                      "EnumWindows with the lock's four tests + EnableWindow(FALSE), then its three checks + "
                      "EnableWindow(TRUE), %d window%s, in an array",
                      n, plural);
        char rowQ[64];
        std::snprintf(rowQ, sizeof rowQ, "2. Window lock against its queries, N = %d", n);
        Report(againstQueries, rowQ, side, sideQ, 0);
        std::snprintf(rowQ, sizeof rowQ, "2. The lock's queries, N = %d", n);
        Report(queries, rowQ, sideQ, sideB, 0);
        points.push_back({n, Results[bareRow], bareRow});

        for (HWND window : windows)
            DestroyWindow(window);
        testsupport::PumpMessages();
    }

    // Growth: the cost of each added window between consecutive N, for both
    // sides, as a ratio to the 10 -> 100 step. A linear lock keeps every step
    // near 1; a quadratic one grows tenfold per step.
    std::vector<double> slopesA, slopesB;
    for (size_t i = 1; i < points.size(); i++) {
        const double added = points[i].windows - points[i - 1].windows;
        slopesA.push_back((points[i].result.medianA - points[i - 1].result.medianA) / added);
        slopesB.push_back((points[i].result.medianB - points[i - 1].result.medianB) / added);
    }
    if (slopesA.size() < 2)
        return;
    std::string growthA, growthB;
    for (size_t i = 0; i < slopesA.size(); i++) {
        char piece[64];
        std::snprintf(piece, sizeof piece, "%s%d->%d: %.2f", i ? ", " : "", points[i].windows,
                      points[i + 1].windows, slopesA[1] > 0 ? slopesA[i] / slopesA[1] : 0);
        growthA += piece;
        std::snprintf(piece, sizeof piece, "%s%d->%d: %.2f", i ? ", " : "", points[i].windows,
                      points[i + 1].windows, slopesB[1] > 0 ? slopesB[i] / slopesB[1] : 0);
        growthB += piece;
    }
    const double added = points.back().windows - points.front().windows;
    const double slopeA = (points.back().result.medianA - points.front().result.medianA) / added;
    const double slopeB = (points.back().result.medianB - points.front().result.medianB) / added;
    char slope[128];
    std::snprintf(slope, sizeof slope, "cost per window over 1->1000, lock/baseline: %.3f",
                  slopeB > 0 ? slopeA / slopeB : 0);
    std::printf("   growth per added window (relative to the 10->100 step): lock %s; baseline %s; %s\n",
                growthA.c_str(), growthB.c_str(), slope);
    Results[points.back().row].note = "cost per added window, relative to the 10->100 step: lock " + growthA +
                          "; baseline " + growthB + "; " + slope;
}

}  // namespace bench
