// Memory and Windows resources across many calls by each route: after a
// warm-up, rejected calls, confirmed and cancelled dialogs, help calls and
// metadata queries leave the C run-time's heap, the state's memory, the
// process's GDI objects, windows and kernel handles, and the module's find
// handles where they were. One test body runs the phases of the table.
//
// The counts are options: --memory-rejected (100000 by default; the
// metadata queries as many, the help calls a twentieth, since each asks the
// file system) and --memory-dialogs (200 of each kind by default, since each
// dialog takes tens of milliseconds under Wine; 10000 on demand). With
// --memory-report FILE the figures are appended to FILE as markdown rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <shellapi.h>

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

// Find handles the module opened and has not closed, counted by a spy on
// its imports: a search for a plain path holds no kernel handle under Wine.
int OpenFinds;

template <typename Function>
Function Kernel32(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

HANDLE WINAPI FindFirstFileSpy(LPCSTR path, LPWIN32_FIND_DATAA found)
{
    static const auto real = Kernel32<decltype(&FindFirstFileA)>("FindFirstFileA");
    HANDLE search = real(path, found);
    if (search != INVALID_HANDLE_VALUE)
        OpenFinds++;
    return search;
}

BOOL WINAPI FindCloseSpy(HANDLE search)
{
    static const auto real = Kernel32<decltype(&FindClose)>("FindClose");
    const BOOL closed = real(search);
    if (closed)
        OpenFinds--;
    return closed;
}

// Routes importer's (NULL: the program's) find calls through the spy while it lives.
class FindSpy {
public:
    explicit FindSpy(HMODULE importer) : importer_(importer)
    {
        // NULL: the program's own imports.
        first_ = testsupport::PatchImport(importer, "kernel32.dll", "FindFirstFileA",
                                          reinterpret_cast<void*>(FindFirstFileSpy));
        close_ = testsupport::PatchImport(importer, "kernel32.dll", "FindClose", reinterpret_cast<void*>(FindCloseSpy));
    }
    ~FindSpy()
    {
        if (first_ != nullptr)
            testsupport::PatchImport(importer_, "kernel32.dll", "FindFirstFileA", first_);
        if (close_ != nullptr)
            testsupport::PatchImport(importer_, "kernel32.dll", "FindClose", close_);
    }
    FindSpy(const FindSpy&) = delete;
    FindSpy& operator=(const FindSpy&) = delete;
    bool installed() const { return first_ != nullptr && close_ != nullptr; }

private:
    HMODULE importer_;
    void* first_;
    void* close_;
};

// The figures: bytes in the C run-time's heap, the state's memory in KB
// after its garbage is collected, the process's Windows resources and the
// find handles left open.
struct Figures {
    size_t heapBytes = 0;
    int luaKilobytes = 0;
    testsupport::ResourceCounts resources;
    int openFinds = 0;
};

Figures Measure(lua_State* L)
{
    Figures f;
    f.luaKilobytes = testsupport::CollectGarbage(L);  // the state's memory lives in the heap too
    f.heapBytes = testsupport::CrtHeapBytesInUse();
    f.resources = testsupport::CountResources();
    f.openFinds = OpenFinds;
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

// A formatter that keeps something on every call: a heap block of 32 bytes,
// and a string of its own in the state's global table Kept.
void* KeptBlocks[2000];
int KeptCount;

int KeepingFormatter(lua_State* L)
{
    if (KeptCount < 2000)
        KeptBlocks[KeptCount] = std::malloc(32);
    KeptCount++;
    lua_pushstring(L, "Kept");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushfstring(L, "%s, kept as number %d", lua_tostring(L, 1), KeptCount);
    lua_rawseti(L, -2, KeptCount);
    lua_pushstring(L, "kept");
    return 1;
}

class MemoryFigures : public testing::TestWithParam<Route> {};

DWORD WINAPI StartedThread(LPVOID started)
{
    SetEvent(started);
    return 0;
}

}  // namespace

// Every figure moves on a deliberate allocation or a resource kept, and
// comes back when it goes; the heap figure stays when Wine's bookkeeping
// grows (a new thread's first run); and the figures see what a formatter
// keeps on each rejected call by the route.
TEST_P(MemoryFigures, SeeWhatIsKept)
{
    const size_t Size = 256 * 1024;
    const size_t heap = testsupport::CrtHeapBytesInUse();
    void* block = std::malloc(Size);
    std::memset(block, 1, Size);
    EXPECT_GE(testsupport::CrtHeapBytesInUse(), heap + Size);
    std::free(block);
    EXPECT_LT(testsupport::CrtHeapBytesInUse(), heap + Size);

    // Leaks are small blocks: a thousand of 8 bytes are seen too.
    static void* volatile small[1000];
    const size_t beforeSmall = testsupport::CrtHeapBytesInUse();
    for (void* volatile& p : small)
        p = std::malloc(8);
    EXPECT_GE(testsupport::CrtHeapBytesInUse(), beforeSmall + 8000);
    for (void* volatile& p : small)
        std::free(p);
    EXPECT_LE(testsupport::CrtHeapBytesInUse(), beforeSmall);

    // A thread that first runs between two readings.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, StartedThread, started, CREATE_SUSPENDED, nullptr);
    const size_t beforeThread = testsupport::CrtHeapBytesInUse();
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(testsupport::CrtHeapBytesInUse(), beforeThread);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(started);

    // A device context, a window and an event kept, each counted, and given back.
    testsupport::ExpectResourceCountsMove();

    // The spy counts a search left open, and its close.
    {
        FindSpy spy(nullptr);
        ASSERT_TRUE(spy.installed());
        const int before = OpenFinds;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(testsupport::ModulePath().c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(OpenFinds, before + 1);
        FindClose(search);
        EXPECT_EQ(OpenFinds, before);
    }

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
    EXPECT_GE(after.heapBytes, before.heapBytes + 1000 * 32);
    EXPECT_GE(after.luaKilobytes, before.luaKilobytes + 20);
    for (int i = 0; i < KeptCount && i < 2000; i++)
        std::free(KeptBlocks[i]);
}

INSTANTIATE_TEST_SUITE_P(InProcess, MemoryFigures, testing::Values(Route::InProcess));
INSTANTIATE_TEST_SUITE_P(ThroughModule, MemoryFigures, testing::Values(Route::ThroughModule));

// ---- no growth, phase by phase --------------------------------------------

namespace {

enum class Kind { Rejected, Dialog, Help, Metadata };

struct Phase {
    const char* id;     // in the test's name
    const char* name;   // in the report
    Kind kind;
    int warmUp;         // calls before the first reading
    bool confirm;       // dialogs: confirmed, or cancelled
    long long Count() const
    {
        switch (kind) {
        case Kind::Dialog: return options.memoryDialogs;
        case Kind::Help: return options.memoryRejected / 20;
        default: return options.memoryRejected;
        }
    }
};

const Phase Phases[] = {
    {"RejectedCalls", "rejected calls", Kind::Rejected, 2000, false},
    {"ConfirmedDialogs", "confirmed dialogs", Kind::Dialog, 20, true},
    {"CancelledDialogs", "cancelled dialogs", Kind::Dialog, 20, false},
    {"HelpCalls", "help calls", Kind::Help, 100, false},
    {"MetadataQueries", "metadata queries", Kind::Metadata, 1000, false},
};

// Each rejected for a reason of its own: too few arguments, a face that is no string.
const testsupport::Arguments RejectedCalls[] = {
    {},
    {Argument::String("Arial")},
    {Argument::Nil(), Argument::Number(12)},
    {Argument::EmptyTable(), Argument::Number(12)},
};

std::string Change(long long before, long long after)
{
    char text[64];
    std::snprintf(text, sizeof text, "%lld -> %lld (%+lld)", before, after, after - before);
    return text;
}

void Report(const std::string& phase, long long calls, const Figures& before, const Figures& after,
            double seconds)
{
    const std::string columns[] = {
        Change(static_cast<long long>(before.heapBytes), static_cast<long long>(after.heapBytes)),
        Change(before.luaKilobytes, after.luaKilobytes),
        Change(before.resources.gdiObjects, after.resources.gdiObjects),
        Change(before.resources.windows, after.resources.windows),
        Change(before.resources.kernelHandles, after.resources.kernelHandles),
        Change(before.openFinds, after.openFinds),
    };
    std::printf("memory: %s, %lld calls in %.1f s: heap %s bytes, Lua %s KB, GDI objects %s, windows %s, "
                "kernel handles %s, open finds %s\n",
                phase.c_str(), calls, seconds, columns[0].c_str(), columns[1].c_str(), columns[2].c_str(),
                columns[3].c_str(), columns[4].c_str(), columns[5].c_str());
    if (options.memoryReport.empty())
        return;
    FILE* out = std::fopen(testsupport::WindowsPath(options.memoryReport).c_str(), "a");
    if (out == nullptr)
        return;
    std::fprintf(out, "| %s | %lld | %s | %s | %s | %s | %s | %s | %.1f s |\n", phase.c_str(), calls,
                 columns[0].c_str(), columns[1].c_str(), columns[2].c_str(), columns[3].c_str(), columns[4].c_str(),
                 columns[5].c_str(), seconds);
    std::fclose(out);
}

struct MemoryCase {
    Route route;
    const Phase* phase;
};

// Stands in for the shell in the help calls: nothing is opened.
int ShellCalls;

HINSTANCE WINAPI ShellExecuteStub(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT)
{
    ShellCalls++;
    return reinterpret_cast<HINSTANCE>(42);
}

class MemoryTest : public testing::TestWithParam<MemoryCase> {
protected:
    glyphhost::ScriptState state;
    testsupport::TempFolder helpFolder;  // holds the help file
    testsupport::TempFolder emptyFolder;

    void SetUp() override
    {
        ASSERT_EQ(testsupport::RegisterShow(state, GetParam().route), 1);
        helpFolder.WriteFile("Glyphtrove_Help.htm", "<html></html>");
    }

    // Runs count calls of the phase; false when one did not end as the phase expects.
    bool Calls(long long count)
    {
        switch (GetParam().phase->kind) {
        case Kind::Help: return HelpCalls(count);
        case Kind::Metadata: return MetadataQueries(count);
        default: return ShowCalls(count);
        }
    }

    bool ShowCalls(long long count)
    {
        const Phase& phase = *GetParam().phase;
        const bool dialog = phase.kind == Kind::Dialog;
        const testsupport::Arguments arguments = {Argument::String("Arial"), Argument::Number(12)};
        bool asExpected = true;
        for (long long i = 0; i < count; i++) {
            const CallOutcome outcome = testsupport::CallShow(state, dialog ? arguments : RejectedCalls[i % 4]);
            if (!dialog)
                asExpected &= outcome.status == CallOutcome::Status::Raised;
            else
                asExpected &= outcome.status == CallOutcome::Status::Returned && outcome.results.size() == 1 &&
                              outcome.results[0].type == (phase.confirm ? Value::Type::Table : Value::Type::Nil);
        }
        return asExpected;
    }

    // A folder with the help file (shown), one without (not shown), by both exports in turn.
    bool HelpCalls(long long count)
    {
        const glyphhost::ModuleExports& e = testsupport::BuiltModule().exports();
        bool asExpected = true;
        for (long long i = 0; i < count; i++) {
            const bool present = i % 2 == 0;
            const char* folder = (present ? helpFolder : emptyFolder).path().c_str();
            const int shown = i % 4 < 2 ? e.irPlg_ShowHelpForPlugin(folder, nullptr)
                                        : e.irPlg_ShowHelpForAction("Glyphtrove.Show", folder, nullptr);
            asExpected &= shown == (present ? 1 : 0);
        }
        return asExpected;
    }

    // Each of the five queries, with room for its text and without.
    bool MetadataQueries(long long count)
    {
        const glyphhost::ModuleExports& e = testsupport::BuiltModule().exports();
        const glyphhost::ModuleExports::Query queries[] = {e.irPlg_GetPluginName, e.irPlg_GetPluginVersion,
                                                           e.irPlg_GetAuthorInfo, e.irPlg_GetPluginActionXML,
                                                           e.irPlg_GetLuaVersion};
        static char buffer[4096];
        bool asExpected = true;
        for (long long i = 0; i < count; i++) {
            const glyphhost::ModuleExports::Query query = queries[i % 5];
            asExpected &= (i / 5) % 2 == 0 ? query(buffer, sizeof buffer) > 0 : query(buffer, 1) == -1;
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
TEST_P(MemoryTest, PhaseLeavesMemoryAndResourcesWhereTheyWere)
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
    // Through the module: its find calls counted, its shell calls stubbed.
    const bool throughModule = GetParam().route == Route::ThroughModule;
    const HMODULE module = throughModule ? testsupport::BuiltModule().handle() : nullptr;
    FindSpy finds(module);
    ASSERT_TRUE(finds.installed() || !throughModule);
    void* const shell = throughModule ? testsupport::PatchImport(module, "shell32.dll", "ShellExecuteA",
                                                                 reinterpret_cast<void*>(ShellExecuteStub))
                                      : nullptr;
    ASSERT_TRUE(shell != nullptr || !throughModule);
    ShellCalls = 0;

    EXPECT_TRUE(Calls(phase.warmUp)) << "warm-up";  // what Wine and the C run-time keep after the first calls
    const Figures before = Measure(state.get());
    const DWORD started = GetTickCount();
    EXPECT_TRUE(Calls(phase.Count()));
    const double seconds = (GetTickCount() - started) / 1000.0;
    const Figures after = Measure(state.get());
    Report(label, phase.Count(), before, after, seconds);
    if (throughModule)
        testsupport::PatchImport(module, "shell32.dll", "ShellExecuteA", shell);

    EXPECT_LE(after.heapBytes, before.heapBytes) << "the heap grew by " << (after.heapBytes - before.heapBytes)
                                                 << " bytes";
    EXPECT_LE(after.luaKilobytes, before.luaKilobytes);
    EXPECT_LE(after.resources.gdiObjects, before.resources.gdiObjects) << "GDI objects";
    EXPECT_LE(after.resources.windows, before.resources.windows) << "windows";
    EXPECT_LE(after.resources.kernelHandles, before.resources.kernelHandles) << "kernel handles";
    EXPECT_EQ(after.openFinds, before.openFinds) << "find handles the module left open";
    EXPECT_EQ(ShellCalls, phase.kind == Kind::Help ? (phase.warmUp + phase.Count() + 1) / 2 : 0);
    EXPECT_EQ(driver.dialogsAnswered(), phase.kind == Kind::Dialog ? phase.warmUp + phase.Count() : 0);
    EXPECT_EQ(driver.observed().error, "");
    EXPECT_TRUE(IsWindowEnabled(other));
    if (GetParam().route == Route::InProcess) {
        EXPECT_EQ(DisabledWindowList, nullptr);
    }
    DestroyWindow(other);
    DestroyWindow(owner);
}

// The rejected calls, the help calls and the metadata queries run once,
// through the module as a host makes them: they end before the chooser, or
// never reach it, whose structures are what the route in process adds.
INSTANTIATE_TEST_SUITE_P(InProcess, MemoryTest,
                         testing::Values(MemoryCase{Route::InProcess, &Phases[1]},
                                         MemoryCase{Route::InProcess, &Phases[2]}),
                         MemoryCaseName);
INSTANTIATE_TEST_SUITE_P(ThroughModule, MemoryTest,
                         testing::Values(MemoryCase{Route::ThroughModule, &Phases[0]},
                                         MemoryCase{Route::ThroughModule, &Phases[1]},
                                         MemoryCase{Route::ThroughModule, &Phases[2]},
                                         MemoryCase{Route::ThroughModule, &Phases[3]},
                                         MemoryCase{Route::ThroughModule, &Phases[4]}),
                         MemoryCaseName);
