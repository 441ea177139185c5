// A GoogleTest program that ends in each of the ways a test program can, for
// check_verdicts.sh: the harness's own test runs one test of it at a time
// (--gtest_filter) under gtest_verdict.py and reads the verdict. It is no
// test of the module and is not registered as one.
//
// Probe.Waits writes the file GLYPHTROVE_PROBE_READY names (a Windows path)
// with the prefix of its Wine session, then waits until the file
// GLYPHTROVE_PROBE_GO names exists (at most 60 s), so that the harness can
// kill it, end its session or try to, while it runs.
//
// Probe.StartsAWaitingChild starts a second process of this program that runs
// Probe.Waits (with --probe-case=CASE-child, CASE being this one's), and waits
// for it: Wine starts such a child outside the process tree of the program,
// so that the harness can see whether ending a test also ends its children.
// The child says it is ready in the file GLYPHTROVE_PROBE_READY names, and
// waits for GLYPHTROVE_PROBE_GO's name with "-child" after it, which nobody
// makes: a child that outlives the run is still there to be seen.
//
// Probe.LeavesAThreadRunning starts a thread that is still waiting when the
// program ends, which the program's thread check fails. Probe.LeavesWinesLineOpen
// writes, at the program's end, the start of the line with which Wine ends a
// thread that lost its wineserver, and no more, as when the process ends
// between the two writes of that line.
//
// The Writes* and Overflows* tests do what a checking build's checks
// (cmake/Checking.cmake) are there to stop; the harness runs them only in
// a checking build.
#include <windows.h>

#include <commdlg.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog_driver.h"

namespace {

// The access violation is what the probe is for: the checking build's null
// check would end the program one instruction earlier, on an illegal
// instruction, here and in any caller it were inlined into. The pointer is
// read at run time, so that no compiler turns the write into a trap of its
// own or drops it.
volatile int* volatile Nowhere = nullptr;

__attribute__((noinline, no_sanitize("null"))) void WriteNull()
{
    *Nowhere = 1;
}

// Fills count bytes at to: compiled apart from its callers, so that no check
// knows the size of what to points into.
__attribute__((noinline)) void Fill(char* to, size_t count)
{
    for (size_t i = 0; i < count; i++)
        to[i] = 'x';
}

// One byte more than a buffer holds, from a count the compiler cannot see.
volatile size_t OneTooMany = 17;

__attribute__((noinline)) char OverrunALocalArray()
{
    char buffer[16];
    Fill(buffer, OneTooMany);
    return buffer[3];
}

// The value of --probe-case=VALUE on this program's command line.
std::string ProbeCase()
{
    const std::string flag = "--probe-case=";
    for (int i = 1; i < __argc; ++i) {
        const std::string argument = __argv[i];
        if (argument.compare(0, flag.size(), flag) == 0)
            return argument.substr(flag.size());
    }
    return "";
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Fails)
{
    EXPECT_EQ(1, 2) << "a deliberate failure";
}

TEST(Probe, ExitsEarly)
{
    std::exit(0);
}

TEST(Probe, Crashes)
{
    WriteNull();
}

// The fault happens in code the dialog driver runs from its timer, where
// Wine would take it and go on.
TEST(Probe, CrashesInATimerCallback)
{
    dialogdriver::Answer answer = dialogdriver::Cancel();
    answer.whileOpen = [](HWND) { WriteNull(); };
    dialogdriver::ScopedAnswer driver(answer);
    LOGFONTA font = {};
    CHOOSEFONTA request = {};
    request.lStructSize = sizeof request;
    request.lpLogFont = &font;
    request.Flags = CF_SCREENFONTS;
    ChooseFontA(&request);
    ADD_FAILURE() << "the dialog returned after the fault";
}

// Says it has started, then waits for an event that nobody sets.
static DWORD WINAPI WaitForever(void* started)
{
    SetEvent(static_cast<HANDLE>(started));
    return WaitForSingleObject(CreateEventA(nullptr, TRUE, FALSE, nullptr), INFINITE);
}

// The thread has started when the test ends.
TEST(Probe, LeavesAThreadRunning)
{
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForever, started, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(started, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// At the program's end, after GoogleTest's last line, as Wine writes it.
TEST(Probe, LeavesWinesLineOpen)
{
    std::atexit([] {
        std::fprintf(stderr, "wine client error:%lx: ", GetCurrentThreadId());
        std::fflush(stderr);
    });
}

TEST(Probe, WritesPastAHeapBlock)
{
    char* block = static_cast<char*>(std::malloc(OneTooMany - 1));
    ASSERT_NE(block, nullptr);
    Fill(block, OneTooMany);
    std::free(block);
}

TEST(Probe, WritesPastALocalArray)
{
    EXPECT_EQ(OverrunALocalArray(), 'x');
}

TEST(Probe, OverflowsASignedInteger)
{
    volatile int largest = INT_MAX;
    EXPECT_LT(largest + 1, 0);
}

TEST(Probe, Waits)
{
    const std::string ready = Environment("GLYPHTROVE_PROBE_READY");
    const std::string go = Environment("GLYPHTROVE_PROBE_GO");
    ASSERT_FALSE(ready.empty() || go.empty()) << "GLYPHTROVE_PROBE_READY and GLYPHTROVE_PROBE_GO name two files";
    const std::string partial = ready + ".partial";
    FILE* file = std::fopen(partial.c_str(), "w");
    ASSERT_NE(file, nullptr) << partial;
    std::fprintf(file, "%s\n", Environment("WINEPREFIX").c_str());
    std::fclose(file);
    ASSERT_TRUE(MoveFileA(partial.c_str(), ready.c_str())) << ready;
    for (int waited = 0; GetFileAttributesA(go.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20) {
        ASSERT_LT(waited, 60000) << "nobody made " << go;
        Sleep(20);
    }
}

TEST(Probe, StartsAWaitingChild)
{
    char program[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    std::string command = std::string("\"") + program + "\" --gtest_filter=Probe.Waits --probe-case=" +
                          ProbeCase() + "-child";
    const std::string childGo = Environment("GLYPHTROVE_PROBE_GO") + "-child";
    ASSERT_TRUE(SetEnvironmentVariableA("GLYPHTROVE_PROBE_GO", childGo.c_str()));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        << command;
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 70000), WAIT_OBJECT_0) << "the child did not end";
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}
