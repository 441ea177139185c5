// The chooser's calls as Windows receives them: spies in the test program's
// import table (the chooser is linked into the program) see the display
// device context, the resolution asked of it, the dialog's parameter block
// and font as ChooseFontA gets them, and each EnableWindow of the lock.
// ChooseFontA's spy can answer in place of the dialog, so that these runs
// take milliseconds; where the real dialog matters, it is shown and answered.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chooser_structures.h"
#include "chooser_support.h"
#include "dialog_driver.h"
#include "font_chooser.h"
#include "test_support.h"
#include "window_lock.h"

using choosertest::ChooserRun;
using choosertest::LockRecords;
using choosertest::RunChooser;
using choosertest::WindowThread;
using dialogdriver::Cancel;
using testsupport::ChooseFontDifferences;
using testsupport::LogFontDifferences;
using Records = std::vector<std::pair<DWORD, HWND>>;

namespace {

// ---- spies ------------------------------------------------------------------

// What the spies record while armed; unarmed they only pass calls on.
struct Spied {
    bool armed = false;
    // Display device contexts made by CreateDCA and not yet deleted, and counts.
    std::set<HDC> liveDCs;
    int created = 0, deleted = 0, strayDeletes = 0;
    // The vertical resolution GetDeviceCaps gives for a live one: not the
    // display's own 96, so that the height shows where the resolution came from.
    int dpi = 120;
    // ChooseFontA: answer with `answer` in place of the dialog when `answering`.
    bool answering = true;
    BOOL answer = FALSE;
    int chooseFontCalls = 0;
    const CHOOSEFONTA* requestAddress = nullptr;
    CHOOSEFONTA request = {};
    LOGFONTA font = {};
    size_t liveDCsAtChooseFont = 0;
    Records lockAtChooseFont;
    // EnableWindow, in the order of the calls.
    std::vector<std::pair<HWND, BOOL>> enables;
};
Spied spied;

decltype(&CreateDCA) RealCreateDCA;
decltype(&GetDeviceCaps) RealGetDeviceCaps;
decltype(&DeleteDC) RealDeleteDC;
decltype(&ChooseFontA) RealChooseFontA;
decltype(&EnableWindow) RealEnableWindow;

HDC WINAPI CreateDCASpy(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode)
{
    HDC dc = RealCreateDCA(driver, device, port, mode);
    if (spied.armed && dc != nullptr) {
        spied.created++;
        spied.liveDCs.insert(dc);
    }
    return dc;
}

int WINAPI GetDeviceCapsSpy(HDC dc, int index)
{
    if (spied.armed && index == LOGPIXELSY && spied.liveDCs.count(dc) != 0)
        return spied.dpi;
    return RealGetDeviceCaps(dc, index);
}

BOOL WINAPI DeleteDCSpy(HDC dc)
{
    if (spied.armed) {
        if (spied.liveDCs.erase(dc) != 0)
            spied.deleted++;
        else
            spied.strayDeletes++;
    }
    return RealDeleteDC(dc);
}

BOOL WINAPI ChooseFontASpy(CHOOSEFONTA* request)
{
    if (!spied.armed)
        return RealChooseFontA(request);
    spied.chooseFontCalls++;
    spied.requestAddress = request;
    spied.request = *request;
    if (request->lpLogFont != nullptr)
        spied.font = *request->lpLogFont;
    spied.liveDCsAtChooseFont = spied.liveDCs.size();
    spied.lockAtChooseFont = LockRecords();
    return spied.answering ? spied.answer : RealChooseFontA(request);
}

BOOL WINAPI EnableWindowSpy(HWND window, BOOL enable)
{
    if (spied.armed)
        spied.enables.emplace_back(window, enable);
    return RealEnableWindow(window, enable);
}

template <typename Function>
bool Spy(const char* dll, const char* name, Function& real, Function spy)
{
    real = reinterpret_cast<Function>(
        testsupport::PatchImport(nullptr, dll, name, reinterpret_cast<void*>(spy)));
    return real != nullptr;
}

// Puts the spies in place once (they stay: unarmed they pass every call
// on) and disarms them, with nothing recorded.
bool SpiesReady()
{
    static const bool installed = Spy("gdi32.dll", "CreateDCA", RealCreateDCA, &CreateDCASpy) &&
                                  Spy("gdi32.dll", "GetDeviceCaps", RealGetDeviceCaps, &GetDeviceCapsSpy) &&
                                  Spy("gdi32.dll", "DeleteDC", RealDeleteDC, &DeleteDCSpy) &&
                                  Spy("comdlg32.dll", "ChooseFontA", RealChooseFontA, &ChooseFontASpy) &&
                                  Spy("user32.dll", "EnableWindow", RealEnableWindow, &EnableWindowSpy);
    spied = Spied();
    return installed;
}

// Arms the spies for its lifetime.
struct Armed {
    Armed() { spied.armed = true; }
    ~Armed() { spied.armed = false; }
};

// The test's windows, and the lock's records given back when it ends, so
// that no test leaves records to the next.
struct OwnWindows : choosertest::OwnWindows {
    ~OwnWindows() { ReleaseDisabledWindowList(); }
};

// A NUL-terminated text in a buffer of exactly its bytes, that ends where
// the process's memory does: reading past it faults.
struct GuardedText {
    explicit GuardedText(const std::string& bytes) : buffer(bytes.size() + 1)
    {
        std::memcpy(buffer.data(), bytes.c_str(), bytes.size() + 1);
    }
    testsupport::GuardedBuffer buffer;
};

}  // namespace

// Each run sets both structures up afresh, whatever an earlier run or the
// dialog left in them (here every byte 0xA5), and ChooseFontA gets exactly
// that: the face up to its first NUL and at most 31 characters, zeros after
// it; the height for the size at the resolution the display DC gives, the DC
// deleted before the dialog opens; the chooser's flags added to the
// caller's; the colour, if given; the owner; the lock on, and off again after
// the dialog, whatever it returned, and the run true for any non-zero answer.
TEST(ChooserPreset, WhatChooseFontAReceives)
{
    ASSERT_TRUE(SpiesReady());
    OwnWindows own;
    HWND front = own.Add(testsupport::CreateTopWindow("front"));
    HWND other = own.Add(testsupport::CreateTopWindow("other"));
    ASSERT_TRUE(testsupport::MakeForeground(front));

    const std::string f31(31, 'F'), g32(32, 'G'), h52 = std::string(31, 'H') + "and 21 characters more";
    struct Case {
        const char* name;
        bool hasFace;
        std::string face;
        std::string faceField;  // lfFaceName up to its NUL
        int points;
        LONG height;  // at 120 pixels per inch
        DWORD extraFlags;
        bool hasColour;
        COLORREF colour;
        DWORD flags;
        COLORREF rgbColors;
        BOOL answer;
        bool confirmed;
    } cases[] = {
        {"the Show action's", true, "Liberation Sans", "Liberation Sans", 12, -20, CF_EFFECTS, false, 0, 0x143, 0, 1,
         true},
        {"no face, no size", false, "", "", 0, 0, 0, false, 0, 0x43, 0, 0, false},
        {"an empty face, black given", true, "", "", 11, -18, 0x43, true, RGB(0, 0, 0), 0x43, 0, 2, true},
        {"31 characters, every flag", true, f31, f31, 10, -17, 0xFFFFFFFF, true, 0x02FF00FF, 0xFFFFFFFF, 0x02FF00FF,
         0, false},
        {"32 characters, a negative size", true, g32, g32.substr(0, 31), -12, 20, 0x80000000, true, RGB(0, 0, 255),
         0x80000043, RGB(0, 0, 255), 1, true},
        {"52 characters, a size past MulDiv", true, h52, h52.substr(0, 31), INT_MAX, 1, CF_EFFECTS, false, 0, 0x143, 0,
         0, false},
        {"a NUL inside the face", true, std::string("Ab\0cdefgh", 9), "Ab", 9, -15, CF_EFFECTS, false, 0, 0x143, 0, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedText face(c.face);
        std::memset(&ChooserFont, 0xA5, sizeof ChooserFont);
        std::memset(&ChooserRequest, 0xA5, sizeof ChooserRequest);
        SpiesReady();
        spied.answer = c.answer;
        bool confirmed;
        {
            Armed armed;
            const char* name = c.hasFace ? face.buffer.data() : nullptr;
            confirmed = c.hasColour ? RunFontChooser(name, c.points, c.extraFlags, c.colour)
                                    : RunFontChooser(name, c.points, c.extraFlags);
        }

        ASSERT_EQ(spied.chooseFontCalls, 1);
        EXPECT_EQ(spied.requestAddress, &ChooserRequest);
        CHOOSEFONTA request = {};
        request.lStructSize = sizeof request;
        request.hwndOwner = front;
        request.lpLogFont = &ChooserFont;
        request.Flags = c.flags;
        request.rgbColors = c.rgbColors;
        EXPECT_EQ(ChooseFontDifferences(request, spied.request), "");
        LOGFONTA font = {};
        font.lfHeight = c.height;
        std::memcpy(font.lfFaceName, c.faceField.c_str(), c.faceField.size());
        EXPECT_EQ(LogFontDifferences(font, spied.font), "");

        EXPECT_EQ(spied.created, c.points != 0 ? 1 : 0) << "display device contexts made";
        EXPECT_EQ(spied.liveDCsAtChooseFont, 0u) << "a display device context was kept while the dialog was open";
        EXPECT_EQ(spied.deleted, spied.created);
        EXPECT_EQ(spied.strayDeletes, 0) << "DeleteDC of a device context the run did not make";

        EXPECT_EQ(spied.lockAtChooseFont, (Records{{GetCurrentThreadId(), other}}));
        EXPECT_EQ(DisabledWindowList, nullptr);
        EXPECT_TRUE(IsWindowEnabled(other));
        EXPECT_EQ(confirmed, c.confirmed);
    }
}

// Every run gives back what it took of Windows: device contexts and other
// GDI objects, windows and kernel handles, for the dialog shown and
// answered, confirmed or cancelled. The counts are first seen to move.
TEST(ChooserResult, RunsKeepNoWindowsObject)
{
    dialogdriver::Answer pick = dialogdriver::Pick("DejaVu Sans", dialogdriver::Style::Bold, 14, true, false, "Red");
    // The first dialog of a process, and the first window of a thread, make
    // what Windows keeps for later ones.
    ASSERT_TRUE(RunChooser(pick, "Liberation Sans", 12, CF_EFFECTS).confirmed);

    testsupport::ExpectResourceCountsMove();
    testsupport::PumpMessages();

    const testsupport::ResourceCounts start = testsupport::CountResources();
    const ChooserRun runs[] = {
        RunChooser(Cancel(), "Liberation Serif", 10, CF_EFFECTS),
        RunChooser(pick, "Liberation Sans", 12, CF_EFFECTS),
        RunChooser(Cancel(), nullptr, 0, 0),
    };
    const testsupport::ResourceCounts end = testsupport::CountResources();
    for (const ChooserRun& run : runs) {
        EXPECT_TRUE(run.opened);
        EXPECT_EQ(run.seen.error, "");
    }
    EXPECT_LE(end.gdiObjects, start.gdiObjects) << "GDI objects kept by 3 runs";
    EXPECT_LE(end.windows, start.windows) << "windows kept by 3 runs";
    EXPECT_LE(end.kernelHandles, start.kernelHandles) << "kernel handles kept by 3 runs";
}

// A run that starts while a dialog of the module is open, from a message
// handler of the dialog's thread or from another thread, is refused and
// changes neither structure under the open dialog; no second dialog opens.
TEST(ChooserResult, ARunWhileTheDialogIsOpenIsRefused)
{
    ASSERT_TRUE(SpiesReady());
    spied.answering = false;  // the real dialog, answered by the driver
    WindowThread other;
    struct Nested {
        bool sameThread = true, otherThread = true;
        std::string fontChanged, requestChanged;
    } nested;
    dialogdriver::Answer answer = Cancel();
    answer.whileOpen = [&](HWND) {
        const LOGFONTA font = ChooserFont;
        const CHOOSEFONTA request = ChooserRequest;
        // A run that got through would not open a dialog here (none would be
        // answered on the other thread): the spy confirms it at once.
        spied.answering = true;
        spied.answer = TRUE;
        nested.sameThread = RunFontChooser("Liberation Mono", 20, CF_EFFECTS, RGB(255, 0, 0));
        other.Run([&] { nested.otherThread = RunFontChooser("DejaVu Sans", 30, 0); });
        nested.fontChanged = LogFontDifferences(font, ChooserFont);
        nested.requestChanged = ChooseFontDifferences(request, ChooserRequest);
    };
    ChooserRun run;
    {
        Armed armed;
        run = RunChooser(answer, "Liberation Sans", 12, CF_EFFECTS);
    }
    ASSERT_TRUE(run.opened);
    EXPECT_FALSE(nested.sameThread);
    EXPECT_FALSE(nested.otherThread);
    EXPECT_EQ(nested.fontChanged, "");
    EXPECT_EQ(nested.requestChanged, "");
    EXPECT_EQ(spied.chooseFontCalls, 1);
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(run.seen.error, "");
    // The refusal ends with the dialog.
    EXPECT_TRUE(RunChooser(dialogdriver::Answer(), "Liberation Sans", 12, CF_EFFECTS).confirmed);
}

// FaceName copies lfFaceName up to its first NUL, 31 characters at most
// when the field has none, always terminated and nothing written past the
// caller's 32 bytes.
TEST(ChooserResult, FaceNameGivesTheFieldUpToItsFirstNul)
{
    const std::string f31(31, 'F'), g32(32, 'G');
    struct Case {
        std::string field;  // lfFaceName's bytes, the rest zero
        std::string face;
    } cases[] = {
        {"", ""},
        {"Arial", "Arial"},
        {std::string("Ab\0cd", 5), "Ab"},
        {f31, f31},
        {g32, g32.substr(0, 31)},
    };
    ChooserRequest.lpLogFont = &ChooserFont;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        std::memset(ChooserFont.lfFaceName, 0, sizeof ChooserFont.lfFaceName);
        std::memcpy(ChooserFont.lfFaceName, c.field.data(), c.field.size());
        testsupport::GuardedBuffer out(LF_FACESIZE);
        std::memset(out.data(), 'x', LF_FACESIZE);
        FaceName(*reinterpret_cast<char(*)[LF_FACESIZE]>(out.data()));
        EXPECT_EQ(std::string(out.data(), strnlen(out.data(), LF_FACESIZE)), c.face);
        EXPECT_LT(strnlen(out.data(), LF_FACESIZE), size_t(LF_FACESIZE)) << "not terminated";
    }
}

// Each window that lock-on disables with EnableWindow(window, FALSE) is
// given EnableWindow(window, TRUE) once by lock-off, in the reverse order,
// and EnableWindow is given nothing else; any non-zero argument turns the
// lock on.
TEST(WindowLockCalls, LockOffEnablesInTheReverseOrderOfLockOn)
{
    ASSERT_TRUE(SpiesReady());
    OwnWindows own;
    HWND front = own.Add(testsupport::CreateTopWindow("front"));
    std::set<HWND> windows;
    for (const char* title : {"w1", "w2", "w3"})
        windows.insert(own.Add(testsupport::CreateTopWindow(title)));
    ASSERT_TRUE(testsupport::MakeForeground(front));

    for (int on : {1, -1, 0x100}) {
        SCOPED_TRACE(on);
        SpiesReady();
        {
            Armed armed;
            SetThreadWindowLock(on);
        }
        const auto disabling = spied.enables;
        const Records records = LockRecords();
        spied.enables.clear();
        {
            Armed armed;
            SetThreadWindowLock(0);
        }
        const auto enabling = spied.enables;

        // The test's three windows among those recorded (Wine may add a
        // window of its own to the thread), the foreground one not.
        std::set<HWND> recorded;
        for (const auto& record : records)
            recorded.insert(record.second);
        for (HWND window : windows)
            EXPECT_EQ(recorded.count(window), 1u) << "a window of the thread was not recorded";
        EXPECT_EQ(recorded.count(front), 0u);
        ASSERT_EQ(recorded.size(), records.size()) << "a window recorded twice";
        // Records stand newest first: disabled in their reverse order,
        // enabled again in theirs.
        std::vector<std::pair<HWND, BOOL>> expectDisabling, expectEnabling;
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            expectDisabling.emplace_back(record->second, FALSE);
        for (const auto& record : records)
            expectEnabling.emplace_back(record.second, TRUE);
        EXPECT_EQ(disabling, expectDisabling);
        EXPECT_EQ(enabling, expectEnabling);
        EXPECT_EQ(DisabledWindowList, nullptr);
    }
}
