// Compiled into every GoogleTest program (tests/CMakeLists.txt): after the
// program's other static objects are gone (among them the built module,
// whose unload runs its detach), and before the process ends, the program's
// main thread must be its only thread. Wine 8 cannot end a process while
// one of its threads is still starting (tests/gtest-port says how): the
// process is then killed by SIGSEGV, now and then, after all its tests ran.
// A thread a test leaves running is where that begins, so it fails the
// program every time instead, with a line on standard error that
// scripts/wine-run's table takes for a failure:
//   thread check: 1 thread besides the main one still runs at the program's end: 0x0114 (started at verdict_probe.exe+0x1A2B)
// A test waits for the threads it starts.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

namespace {

// Where the thread began: MODULE+OFFSET of its start address, or the bare
// address when no module holds it, or "?" when Wine does not say.
void DescribeStart(DWORD threadId, char* text, size_t size)
{
    std::snprintf(text, size, "?");
    using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (query == nullptr || thread == nullptr) {
        if (thread != nullptr)
            CloseHandle(thread);
        return;
    }
    const int QuerySetWin32StartAddress = 9;
    void* start = nullptr;
    const LONG status = query(thread, QuerySetWin32StartAddress, &start, sizeof start, nullptr);
    CloseHandle(thread);
    if (status != 0 || start == nullptr)
        return;
    HMODULE module = nullptr;
    char path[MAX_PATH];
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(start), &module) &&
        GetModuleFileNameA(module, path, sizeof path) != 0) {
        const char* name = std::strrchr(path, '\\');
        std::snprintf(text, size, "%s+0x%lX", name != nullptr ? name + 1 : path,
                      static_cast<unsigned long>(static_cast<const char*>(start) - reinterpret_cast<const char*>(module)));
    } else {
        std::snprintf(text, size, "0x%p", start);
    }
}

// Writes the thread check's line when threads other than the calling one
// are still in the process.
void CheckLoneThread()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "thread check: the program's threads cannot be listed (error %lu)\n", GetLastError());
        return;
    }
    char others[1024] = "";
    size_t used = 0;
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        count++;
        if (used + 1 >= sizeof others)
            continue;  // the list is full: the count still says how many
        char start[MAX_PATH + 32];
        DescribeStart(entry.th32ThreadID, start, sizeof start);
        const int written = std::snprintf(others + used, sizeof others - used, "%s0x%04lX (started at %s)",
                                          count > 1 ? ", " : "", entry.th32ThreadID, start);
        used = written < 0 || used + written >= sizeof others ? sizeof others - 1 : used + written;
    }
    CloseHandle(snapshot);
    if (count > 0) {
        std::fprintf(stderr, "thread check: %d thread%s besides the main one still run%s at the program's end: %s\n",
                     count, count == 1 ? "" : "s", count == 1 ? "s" : "", others);
        std::fflush(stderr);
    }
}

// Made before every other static object of the program, so destroyed after
// them all.
struct LoneThreadAtExit {
    ~LoneThreadAtExit() { CheckLoneThread(); }
} loneThreadAtExit __attribute__((init_priority(101)));

}  // namespace
