// The font chooser's preset and result, with the system dialog answered by
// the driver; the module's structures are read while the dialog is open.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "chooser_support.h"
#include "dialog_driver.h"
#include "font_chooser.h"
#include "test_support.h"

using choosertest::ChooserRun;
using choosertest::RunChooser;
using dialogdriver::Answer;
using dialogdriver::Cancel;
using dialogdriver::Style;

namespace {

using CreateDCAFunction = HDC(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, const DEVMODEA*);
CreateDCAFunction RealCreateDCA;
int CreateDCACalls;
// Each call asks for the display as Windows names it: the driver "DISPLAY" and
// no device, port or mode.
bool DisplayAskedAsWindowsNamesIt = true;
bool NoDisplay;  // true: every call fails, as with no display device

HDC WINAPI CountingCreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode)
{
    CreateDCACalls++;
    if (NoDisplay)
        return nullptr;
    DisplayAskedAsWindowsNamesIt &= driver != nullptr && lstrcmpA(driver, "DISPLAY") == 0 && device == nullptr &&
                                    port == nullptr && mode == nullptr;
    return RealCreateDCA(driver, device, port, mode);
}

// Counts the calls of gdi32!CreateDCA made through the test program's import
// table, which is the module code's too: it is linked into the program. The
// counting function stays in the table (it forwards every call).
bool CountCreateDCA()
{
    static const bool installed = [] {
        RealCreateDCA = reinterpret_cast<CreateDCAFunction>(testsupport::PatchImport(
            nullptr, "gdi32.dll", "CreateDCA", reinterpret_cast<void*>(CountingCreateDCA)));
        return RealCreateDCA != nullptr;
    }();
    CreateDCACalls = 0;
    return installed;
}

}  // namespace

TEST(ChooserPreset, HeightFromThePointSizeAtTheDisplayResolution)
{
    // testsupport::DisplayDpi is compiled apart from this file, so each call
    // of it goes through the import table, where the counter sees it.
    const int dpi = testsupport::DisplayDpi();
    ASSERT_EQ(dpi, 96) << "the expected heights below are for 96 dpi";
    ASSERT_TRUE(CountCreateDCA());
    ASSERT_EQ(CreateDCACalls, 0);
    testsupport::DisplayDpi();
    ASSERT_EQ(CreateDCACalls, 1) << "the counter sees the program's own calls";

    struct Case {
        int points;
        LONG height;
        int deviceContexts;
    } cases[] = {
        {12, -16, 1},
        {11, -15, 1},
        {10, -13, 1},
        {-12, 16, 1},
        {0, 0, 0},
        // MulDiv gives -1 when the result does not fit in 32 bits.
        {INT_MAX, 1, 1},
        {INT_MIN, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        CountCreateDCA();
        const ChooserRun run = RunChooser(Cancel(), "Liberation Sans", c.points, CF_EFFECTS);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.font.lfHeight, c.height);
        EXPECT_EQ(CreateDCACalls, c.deviceContexts);
        EXPECT_EQ(run.seen.error, "");
    }
    EXPECT_TRUE(DisplayAskedAsWindowsNamesIt);
    // No display device context: no height, the dialog's own default.
    NoDisplay = true;
    const ChooserRun noDisplay = RunChooser(Cancel(), "Liberation Sans", 12, CF_EFFECTS);
    NoDisplay = false;
    ASSERT_TRUE(noDisplay.opened);
    EXPECT_EQ(noDisplay.font.lfHeight, 0);
    // The dialog shows the size that the height stands for.
    EXPECT_EQ(RunChooser(Cancel(), "Liberation Sans", 12, CF_EFFECTS).seen.size, "12");
}

TEST(ChooserPreset, OwnFlagsAreAlwaysAdded)
{
    struct Case {
        DWORD extra;
        DWORD flags;
        bool effectsShown;
    } cases[] = {
        {CF_EFFECTS, 0x143, true},
        {0, 0x43, false},
        {CF_SCREENFONTS, 0x43, false},
        {CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT, 0x43, false},
        {0x43 | CF_EFFECTS, 0x143, true},
        {CF_EFFECTS | CF_NOSCRIPTSEL, 0x800143, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const ChooserRun run = RunChooser(Cancel(), "Liberation Sans", 12, c.extra);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.request.Flags, c.flags);
        EXPECT_EQ(run.seen.effectsShown, c.effectsShown);
        EXPECT_EQ(run.request.lStructSize, sizeof(CHOOSEFONTA));
        EXPECT_EQ(run.request.lpLogFont, &ChooserFont);
    }
}

TEST(ChooserPreset, InitialColourIsSelected)
{
    struct Case {
        bool given;
        COLORREF colour;
        COLORREF rgbColors;
        COLORREF selected;
    } cases[] = {
        {false, 0, 0, RGB(0, 0, 0)},
        {true, RGB(128, 0, 128), RGB(128, 0, 128), RGB(128, 0, 128)},
        {true, RGB(0, 0, 255), RGB(0, 0, 255), RGB(0, 0, 255)},
        {true, RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // A run with another colour first, so that nothing stays from it.
        RunChooser(Cancel(), "Liberation Sans", 12, CF_EFFECTS, RGB(0, 128, 128), true);
        const ChooserRun run = RunChooser(Cancel(), "Liberation Sans", 12, CF_EFFECTS, c.colour, c.given);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.request.rgbColors, c.rgbColors);
        EXPECT_EQ(run.seen.colour, c.selected);
    }
}

TEST(ChooserPreset, FaceNameIsCutTo31Characters)
{
    const std::string exact(31, 'F');
    const std::string longer = std::string(31, 'G') + "overflowing the field";
    const ChooserRun shortRun = RunChooser(Cancel(), "A", 12, CF_EFFECTS);
    const ChooserRun exactRun = RunChooser(Cancel(), exact.c_str(), 12, CF_EFFECTS);
    const ChooserRun longRun = RunChooser(Cancel(), longer.c_str(), 12, CF_EFFECTS);

    EXPECT_EQ(std::string(exactRun.font.lfFaceName), exact);
    EXPECT_EQ(std::string(longRun.font.lfFaceName), longer.substr(0, 31));
    EXPECT_EQ(longRun.font.lfFaceName[31], '\0');
    for (const ChooserRun* run : {&exactRun, &longRun}) {
        EXPECT_EQ(run->font.lfPitchAndFamily, 0);
        EXPECT_EQ(run->font.lfQuality, 0);
        EXPECT_EQ(run->font.lfHeight, -16);
        // What follows the structure in memory is as in a run with a short name.
        ASSERT_FALSE(run->afterFont.empty());
        EXPECT_EQ(run->afterFont, shortRun.afterFont);
    }
    EXPECT_EQ(std::string(shortRun.font.lfFaceName), "A");
    // A NULL face leaves the field empty.
    const ChooserRun noFace = RunChooser(Cancel(), nullptr, 12, CF_EFFECTS);
    ASSERT_TRUE(noFace.opened);
    EXPECT_EQ(std::string(noFace.font.lfFaceName), "");
}

TEST(ChooserResult, AConfirmedChoiceAndACancelledRunAfterIt)
{
    Answer pick;
    pick.face = "DejaVu Sans";
    pick.style = Style::BoldItalic;
    pick.size = 14;
    pick.underline = true;
    pick.strikeOut = true;
    pick.colour = "Blue";
    const ChooserRun chosen = RunChooser(pick, "Liberation Sans", 12, CF_EFFECTS);
    ASSERT_TRUE(chosen.confirmed) << chosen.seen.error;
    EXPECT_EQ(chosen.seen.error, "");
    char face[LF_FACESIZE];
    FaceName(face);
    EXPECT_STREQ(face, "DejaVu Sans");
    EXPECT_EQ(PointSize(), 14);
    EXPECT_EQ(StyleFlags(), unsigned(StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut));
    EXPECT_EQ(Colour(), RGB(0, 0, 255));
    // The dialog adds bits of its own (TrueType, screen font), which are not style.
    EXPECT_NE(ChooserRequest.nFontType & ~(BOLD_FONTTYPE | ITALIC_FONTTYPE), 0);

    const ChooserRun cancelled = RunChooser(Cancel(), "Liberation Serif", 10, CF_EFFECTS);
    EXPECT_FALSE(cancelled.confirmed);
    FaceName(face);
    EXPECT_STREQ(face, "Liberation Serif");
    EXPECT_EQ(StyleFlags(), 0u);
    EXPECT_EQ(Colour(), RGB(0, 0, 0));
    EXPECT_EQ(ChooserFont.lfHeight, -13);
    // The dialog sets the weight of the style it shows; no trace of the choice.
    EXPECT_EQ(ChooserFont.lfWeight, FW_NORMAL);
    EXPECT_EQ(ChooserFont.lfItalic, 0);
    EXPECT_EQ(ChooserFont.lfUnderline, 0);
    EXPECT_EQ(ChooserFont.lfStrikeOut, 0);
}

TEST(ChooserResult, AccessorsReadTheStructures)
{
    // PointSize: tenths of a point, truncated.
    struct SizeCase {
        INT tenths;
        int points;
    } sizes[] = {{105, 10}, {119, 11}, {120, 12}, {9, 0}, {-105, -10}};
    for (const SizeCase& c : sizes) {
        ChooserRequest.iPointSize = c.tenths;
        EXPECT_EQ(PointSize(), c.points) << c.tenths;
    }

    // StyleFlags: bold and italic from nFontType, everything else of it dropped.
    struct StyleCase {
        WORD fontType;
        BYTE underline, strikeOut;
        unsigned flags;
    } styles[] = {
        {0, 0, 0, 0},
        {BOLD_FONTTYPE, 0, 0, 0x100},
        {ITALIC_FONTTYPE | SCREEN_FONTTYPE, 0, 0, 0x200},
        {BOLD_FONTTYPE | ITALIC_FONTTYPE | SIMULATED_FONTTYPE | PRINTER_FONTTYPE | SCREEN_FONTTYPE, 1, 0, 0x304},
        {REGULAR_FONTTYPE, 0, 1, 0x8},
        {0xFFFF, 1, 1, 0x30C},
        {0x4, 0xFF, 0x02, 0xC},
    };
    for (const StyleCase& c : styles) {
        ChooserRequest.nFontType = c.fontType;
        ChooserFont.lfUnderline = c.underline;
        ChooserFont.lfStrikeOut = c.strikeOut;
        EXPECT_EQ(StyleFlags(), c.flags) << std::hex << c.fontType;
    }

    for (COLORREF colour : {RGB(0, 0, 0), RGB(1, 2, 3), RGB(255, 255, 255), COLORREF(0x02FF00FF)}) {
        ChooserRequest.rgbColors = colour;
        EXPECT_EQ(Colour(), colour);
    }
}
