// glyphtrove_bench: what the module adds around the Windows calls it makes,
// measured against the bare calls side by side in one run.
//
// Every row times an operation A (through the module) and a baseline B (the
// bare Windows or C calls doing the same visible work), interleaved A B A B,
// each sample being `ops` repetitions timed with QueryPerformanceCounter after
// a warm-up. The result of a row is the ratio of the medians, with the range
// of the per-pair ratios A[i]/B[i]; absolute times are given only as context.
//
//   glyphtrove_bench [--runs N] [--reps N] [--smoke] [--markdown FILE] [--module PATH]
//
// --runs: pairs per row. --reps: repetitions per sample of the slowest row
// (the font dialog); faster rows multiply it by a fixed factor, shown in the
// table. --smoke: tiny counts, to show that everything still runs.
// The exit status is non-zero when an operation did not do what it should
// (a dialog not answered, a window not disabled); a missed target is reported,
// not failed.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "test_support.h"
#include "lua_c_api.h"
#include "plugin_module.h"
#include "script_state.h"
#include "window_lock.h"

namespace {

// ---- options ----------------------------------------------------------------

struct Options {
    int runs = 31;
    int reps = 4;
    bool smoke = false;
    std::string markdown;
    std::string module;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: glyphtrove_bench [--runs N] [--reps N] [--smoke] [--markdown FILE] "
                 "[--module PATH]\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    bool runsGiven = false, repsGiven = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "glyphtrove_bench: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--runs") {
            const char* v = value("--runs");
            if (v == nullptr || (options.runs = std::atoi(v)) < 1)
                return false;
            runsGiven = true;
        } else if (arg == "--reps") {
            const char* v = value("--reps");
            if (v == nullptr || (options.reps = std::atoi(v)) < 1)
                return false;
            repsGiven = true;
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else if (arg == "--markdown") {
            const char* v = value("--markdown");
            if (v == nullptr)
                return false;
            options.markdown = v;
        } else if (arg == "--module") {
            const char* v = value("--module");
            if (v == nullptr)
                return false;
            options.module = v;
        } else {
            return false;
        }
    }
    if (options.smoke) {
        if (!runsGiven)
            options.runs = 3;
        if (!repsGiven)
            options.reps = 1;
    }
    return true;
}

// A Unix path (/x/y) in the Wine drive form Z:\x\y; others unchanged.
std::string WindowsPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string ExeFolder()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path = exe;
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string DefaultModulePath()
{
    const char* env = std::getenv("GLYPHTROVE_MODULE");
    if (env != nullptr && *env != '\0')
        return WindowsPath(env);
    return ExeFolder() + "..\\plugin\\Glyphtrove.lmd";  // the build tree's layout
}

// ---- failures ---------------------------------------------------------------

int Failures;

void Fail(const std::string& what)
{
    if (Failures++ < 20)
        std::fprintf(stderr, "glyphtrove_bench: FAILED: %s\n", what.c_str());
}

// ---- timing -----------------------------------------------------------------

double TickSeconds;

double Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * TickSeconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result {
    std::string row;     // short name of the row
    std::string sideA;   // what A is
    std::string sideB;   // what B is
    double target = 0;   // A/B must stay at or below; 0: no target
    int runs = 0;
    int ops = 0;         // repetitions per sample
    double medianA = 0;  // seconds per operation
    double medianB = 0;
    double ratio = 0;    // medianA / medianB
    double pairMin = 0;
    double pairMax = 0;
    std::string note;
};

// Times a and b, interleaved, after `warmup` untimed calls of each.
template <typename A, typename B>
Result Compare(const Options& options, int ops, int warmup, A&& a, B&& b)
{
    for (int i = 0; i < warmup; i++) {
        a();
        b();
    }
    std::vector<double> timesA, timesB, pairs;
    for (int run = 0; run < options.runs; run++) {
        const double t0 = Now();
        for (int k = 0; k < ops; k++)
            a();
        const double t1 = Now();
        for (int k = 0; k < ops; k++)
            b();
        const double t2 = Now();
        timesA.push_back((t1 - t0) / ops);
        timesB.push_back((t2 - t1) / ops);
        pairs.push_back(timesB.back() > 0 ? timesA.back() / timesB.back() : 0);
    }
    Result result;
    result.runs = options.runs;
    result.ops = ops;
    result.medianA = Median(timesA);
    result.medianB = Median(timesB);
    result.ratio = result.medianB > 0 ? result.medianA / result.medianB : 0;
    result.pairMin = *std::min_element(pairs.begin(), pairs.end());
    result.pairMax = *std::max_element(pairs.begin(), pairs.end());
    return result;
}

std::vector<Result> Results;

void Report(Result result, const char* row, const char* sideA, const char* sideB, double target)
{
    result.row = row;
    result.sideA = sideA;
    result.sideB = sideB;
    result.target = target;
    std::printf("%-34s ratio %6.3f  pairs %6.3f-%6.3f  A %10.3f us  B %10.3f us  (%d x %d)%s\n",
                row, result.ratio, result.pairMin, result.pairMax, result.medianA * 1e6,
                result.medianB * 1e6, result.runs, result.ops,
                target > 0 ? (result.ratio <= target ? "  target met" : "  TARGET MISSED") : "");
    std::fflush(stdout);
    Results.push_back(result);
}

// Lets the window manager's and the driver's posted messages through between
// samples, so that none piles up in the thread's queue.
void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// ---- row 1: the action around the dialog ------------------------------------

// A face every test machine has (scripts/setup installs it), so that the
// dialog opens on the preset and not on a fallback.
const char PresetFace[] = "Liberation Sans";
const int PresetPoints = 12;

void BenchDialog(const Options& options, glyphhost::PluginModule& module)
{
    glyphhost::ScriptState state;
    if (state.RegisterActions(module) != 1)
        Fail("irPlg_Action_RegisterActions did not return 1");
    const std::vector<glyphhost::Value> arguments = {glyphhost::Value::String(PresetFace),
                                                     glyphhost::Value::Number(PresetPoints)};

    // The bare call: the same flags and preset, prepared once; the LOGFONT is
    // reset before every call because the dialog writes the choice into it.
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTA preset = {};
    std::strcpy(preset.lfFaceName, PresetFace);
    preset.lfHeight = -MulDiv(PresetPoints, GetDeviceCaps(display, LOGPIXELSY), 72);
    DeleteDC(display);
    const HWND owner = testsupport::ProcessForegroundWindow();
    LOGFONTA font;
    CHOOSEFONTA request;

    dialogdriver::Answer answer;
    answer.confirm = true;
    dialogdriver::ScopedAnswer driver(answer);

    int moduleCalls = 0, bareCalls = 0;
    auto throughModule = [&] {
        const glyphhost::CallOutcome outcome = state.CallShow(arguments);
        moduleCalls++;
        if (outcome.status != glyphhost::CallOutcome::Status::Returned || outcome.results.size() != 1 ||
            outcome.results[0].type != glyphhost::Value::Type::Table)
            Fail("Glyphtrove.Show did not return a table");
        PumpMessages();
    };
    auto bare = [&] {
        font = preset;
        std::memset(&request, 0, sizeof request);
        request.lStructSize = sizeof request;
        request.hwndOwner = owner;
        request.lpLogFont = &font;
        request.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
        bareCalls++;
        if (!ChooseFontA(&request))
            Fail("the bare ChooseFontA was not confirmed");
        PumpMessages();
    };
    Result result = Compare(options, options.reps, 2, throughModule, bare);
    if (driver.dialogsAnswered() != moduleCalls + bareCalls)
        Fail("the driver answered " + std::to_string(driver.dialogsAnswered()) + " dialogs of " +
             std::to_string(moduleCalls + bareCalls));
    if (!driver.observed().error.empty())
        Fail("dialog driver: " + driver.observed().error);
    if (driver.observed().face != PresetFace || driver.observed().size != std::to_string(PresetPoints))
        Fail("the dialog opened on \"" + driver.observed().face + "\" " + driver.observed().size +
             ", not on the preset");
    result.note = "preset \"" + driver.observed().face + "\" " + driver.observed().size + " pt";
    Report(result, "1. Show around the font dialog",
           "Glyphtrove.Show(\"Liberation Sans\", 12) through the host stand-in, answered OK at once",
           "ChooseFontA, Flags 0x143, same LOGFONT preset, answered OK at once", 1.05);
}

// ---- row 2: the thread window lock ------------------------------------------

const char LockWindowClass[] = "GlyphtroveBenchWindow";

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
    PumpMessages();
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
    lock.foreground = GetForegroundWindow();
    EnumWindows(BareDisable, reinterpret_cast<LPARAM>(&lock));
    for (int i = 0; i < lock.count; i++)
        EnableWindow(lock.found[i], TRUE);
}

struct LockPoint {
    int windows;
    Result result;
};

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

        // Both sides must disable exactly the n windows, and enable them again.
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

        // About the same work per sample at every n.
        const int ops = std::max(1, options.reps * 200 / n);
        auto lock = [] {
            SetThreadWindowLock(1);
            SetThreadWindowLock(0);
        };
        auto baseline = [&] { BareLockCycle(bare); };
        Result result = Compare(options, ops, std::max(1, 20 / n), lock, baseline);
        PumpMessages();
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
        points.push_back({n, Results.back()});

        for (HWND window : windows)
            DestroyWindow(window);
        PumpMessages();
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
    Results.back().note = "cost per added window, relative to the 10->100 step: lock " + growthA +
                          "; baseline " + growthB + "; " + slope;
}

// ---- row 3: the metadata queries --------------------------------------------

// Keeps the compiler from dropping or merging the copies into buffer.
inline void Clobber(void* p)
{
    asm volatile("" : : "r"(p) : "memory");
}

void BenchMetadata(const Options& options, glyphhost::PluginModule& module)
{
    struct Query {
        const char* row;
        const char* side;
        glyphhost::ModuleExports::Query query;
    };
    const glyphhost::ModuleExports& exports = module.exports();
    const Query queries[] = {
        {"3. irPlg_GetPluginName", "irPlg_GetPluginName(buffer, 4096)", exports.irPlg_GetPluginName},
        {"3. irPlg_GetPluginVersion", "irPlg_GetPluginVersion(buffer, 4096)", exports.irPlg_GetPluginVersion},
        {"3. irPlg_GetAuthorInfo", "irPlg_GetAuthorInfo(buffer, 4096)", exports.irPlg_GetAuthorInfo},
        {"3. irPlg_GetPluginActionXML", "irPlg_GetPluginActionXML(buffer, 4096)", exports.irPlg_GetPluginActionXML},
        {"3. irPlg_GetLuaVersion", "irPlg_GetLuaVersion(buffer, 4096)", exports.irPlg_GetLuaVersion},
    };
    static char buffer[4096];
    for (const Query& q : queries) {
        // The same bytes, copied once from the module, for the baseline.
        static char text[4096];
        const int length = q.query(text, sizeof text);
        if (length < 0) {
            Fail(std::string(q.row) + " refused a 4096-byte buffer");
            continue;
        }
        volatile size_t copySize = static_cast<size_t>(length) + 1;
        volatile int sink = 0;
        const glyphhost::ModuleExports::Query query = q.query;
        auto throughModule = [&] {
            sink = query(buffer, sizeof buffer);
            Clobber(buffer);
        };
        auto bare = [&] {
            std::memcpy(buffer, text, copySize);
            Clobber(buffer);
            sink = length;
        };
        Result result = Compare(options, options.reps * 5000, 1000, throughModule, bare);
        if (std::memcmp(buffer, text, length + 1) != 0)
            Fail(std::string(q.row) + " did not hand out the same bytes");
        result.note = std::to_string(length) + " characters";
        char sideB[64];
        std::snprintf(sideB, sizeof sideB, "memcpy of the same %d + 1 bytes", length);
        Report(result, q.row, q.side, sideB, 2.0);
    }
}

// ---- row 4: a rejected call -------------------------------------------------

const char RejectedMessage[] = "glyphhost syntax error: 2 arguments required.";

// The baseline action: raises a constant error of the same text.
int RaiseConstantError(lua_State* L)
{
    lua_pushstring(L, RejectedMessage);
    lua_error(L);
    return 0;
}

// Calls the function at stack index function with one argument under
// lua_pcall; returns the error text (pointer into the state) or NULL.
const char* CallWithOneArgument(lua_State* L, int function)
{
    const int top = lua_gettop(L);
    lua_pushvalue(L, function);
    lua_pushstring(L, PresetFace);
    const char* error = nullptr;
    if (lua_pcall(L, 1, 1, 0) != 0)
        error = lua_tostring(L, -1);
    lua_settop(L, top);
    return error;  // the text stays interned while an equal string lives
}

void BenchRejectedCall(const Options& options, glyphhost::PluginModule& module)
{
    glyphhost::ScriptState state;
    state.RegisterActions(module);
    lua_State* L = state.get();
    const int base = lua_gettop(L);
    lua_pushstring(L, "Glyphtrove");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "Show");
    lua_gettable(L, -2);
    lua_remove(L, -2);
    const int show = lua_gettop(L);
    lua_pushcclosure(L, RaiseConstantError, 0);
    const int constant = lua_gettop(L);
    lua_pushstring(L, RejectedMessage);  // keeps the message interned for both sides

    const char* a = CallWithOneArgument(L, show);
    const char* b = CallWithOneArgument(L, constant);
    if (a == nullptr || std::strcmp(a, RejectedMessage) != 0)
        Fail(std::string("Glyphtrove.Show(\"Liberation Sans\") raised ") + (a ? a : "nothing"));
    if (b == nullptr || std::strcmp(b, RejectedMessage) != 0)
        Fail("the constant error was not raised");

    auto throughModule = [&] { CallWithOneArgument(L, show); };
    auto bare = [&] { CallWithOneArgument(L, constant); };
    Result result = Compare(options, options.reps * 500, 200, throughModule, bare);
    lua_settop(L, base);
    Report(result, "4. Rejected call (1 argument)",
           "Glyphtrove.Show(\"Liberation Sans\") under lua_pcall: formatted by Debug.GetSyntaxErrorString, raised",
           "a C function raising the same constant text under the same lua_pcall", 0);
}

// ---- row 5: load and unload -------------------------------------------------

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void BenchLoad(const Options& options, const std::string& modulePath)
{
    const std::string emptyPath = ExeFolder() + "GlyphtroveBenchEmpty.lmd";
    if (GetModuleHandleA("Glyphtrove.lmd") != nullptr)
        Fail("the module is still loaded before the load benchmark");
    // The system DLLs the module imports stay loaded, as they are in the host:
    // what is measured is the module's own mapping, fix-ups and DllMain.
    for (const char* dll : {"comctl32.dll", "comdlg32.dll", "gdi32.dll", "user32.dll", "shell32.dll"})
        LoadLibraryA(dll);

    auto cycle = [](const std::string& path) {
        HMODULE handle = LoadLibraryA(path.c_str());
        if (handle == nullptr) {
            Fail("cannot load " + path);
            return;
        }
        FreeLibrary(handle);
    };
    auto throughModule = [&] { cycle(modulePath); };
    auto bare = [&] { cycle(emptyPath); };
    Result result = Compare(options, options.reps * 25, 20, throughModule, bare);
    if (GetModuleHandleA("Glyphtrove.lmd") != nullptr)
        Fail("the module stayed loaded after FreeLibrary");
    char note[128];
    std::snprintf(note, sizeof note, "Glyphtrove.lmd %.1f KB, empty DLL %.1f KB",
                  FileSize(modulePath) / 1024.0, FileSize(emptyPath) / 1024.0);
    result.note = note;
    Report(result, "5. Load and unload",
           "LoadLibraryA + FreeLibrary of Glyphtrove.lmd",
           "LoadLibraryA + FreeLibrary of an empty DLL built the same way", 0);
    std::printf("   %s\n", note);
}

// ---- the table ----------------------------------------------------------------

std::string WineVersion()
{
    typedef const char*(CDECL * VersionFunction)(void);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    VersionFunction version =
        reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return version != nullptr ? std::string("Wine ") + version() : "not Wine";
}

std::string ProcessorName()
{
    char name[128] = "";
    DWORD size = sizeof name;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
        RegCloseKey(key);
    }
    std::string text = name;
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text.empty() ? "unknown" : text;
}

std::string FormatSeconds(double seconds)
{
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

bool WriteMarkdown(const Options& options, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::fprintf(out, "Run of %04d-%02d-%02d %02d:%02d, %s; %lu processors (%s); "
                      "%d pairs per row, --reps %d.\n\n",
                 now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, WineVersion().c_str(),
                 static_cast<unsigned long>(system.dwNumberOfProcessors), ProcessorName().c_str(),
                 options.runs, options.reps);
    std::fprintf(out, "| Row | A (through the module) | B (bare) | Target A/B | Median ratio A/B | "
                      "Pair ratios min-max | Runs x reps | Median A | Median B | Verdict |\n");
    std::fprintf(out, "|---|---|---|---|---|---|---|---|---|---|\n");
    // In the order of the row numbers, whatever order they ran in.
    std::vector<Result> rows = Results;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Result& a, const Result& b) { return a.row.compare(0, 2, b.row, 0, 2) < 0; });
    for (const Result& r : rows) {
        char target[16] = "none";
        if (r.target > 0)
            std::snprintf(target, sizeof target, "<= %.2f", r.target);
        const char* verdict = r.target <= 0 ? "reported" : (r.ratio <= r.target ? "met" : "**not met**");
        std::fprintf(out, "| %s | %s | %s | %s | **%.3f** | %.3f-%.3f | %d x %d | %s | %s | %s |\n",
                     r.row.c_str(), r.sideA.c_str(), r.sideB.c_str(), target, r.ratio, r.pairMin,
                     r.pairMax, r.runs, r.ops, FormatSeconds(r.medianA).c_str(),
                     FormatSeconds(r.medianB).c_str(), verdict);
    }
    std::fprintf(out, "| 6. Lua library | the project's lua50 | the production Lua 5.0.2 | - | "
                      "not measurable here | - | - | - | - | not measured: the production library "
                      "is not available on this machine |\n\n");
    std::fprintf(out, "Notes from the run:\n\n");
    for (const Result& r : rows)
        if (!r.note.empty())
            std::fprintf(out, "- %s: %s\n", r.row.c_str(), r.note.c_str());
    std::fclose(out);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    TickSeconds = 1.0 / static_cast<double>(frequency.QuadPart);
    const std::string modulePath = options.module.empty() ? DefaultModulePath() : WindowsPath(options.module);
    std::printf("glyphtrove_bench: %s, %d pairs per row, --reps %d%s\n", modulePath.c_str(), options.runs,
                options.reps, options.smoke ? " (smoke)" : "");

    try {
        {
            glyphhost::PluginModule module(modulePath);
            BenchDialog(options, module);
            BenchMetadata(options, module);
            BenchRejectedCall(options, module);
        }
        BenchWindowLock(options);
        BenchLoad(options, modulePath);
    } catch (const std::exception& error) {
        Fail(error.what());
    }

    if (!options.markdown.empty() && !WriteMarkdown(options, WindowsPath(options.markdown)))
        Fail("cannot write " + options.markdown);
    if (Failures != 0) {
        std::fprintf(stderr, "glyphtrove_bench: %d failure(s)\n", Failures);
        return 1;
    }
    return 0;
}
