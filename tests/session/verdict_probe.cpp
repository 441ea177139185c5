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
    dialogdriver::Answer answer;
    answer.confirm = false;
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
