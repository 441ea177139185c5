// The Show action, called from a Lua state with the chooser linked in: how
// its arguments reach the dialog, and the table it returns.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "chooser_support.h"
#include "dialog_driver.h"
#include "error_report.h"
#include "font_chooser.h"
#include "lua_call.h"
#include "show_action.h"

using dialogdriver::Answer;
using dialogdriver::Pick;
using dialogdriver::ScopedAnswer;
using dialogdriver::Style;
using showtest::Arg;
using showtest::CallShow;
using showtest::ShowResult;

namespace {

const double Infinity = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

class ShowAction : public testing::Test {
protected:
    void SetUp() override { InitErrorText(); }
    showtest::State state;
    // Initialised from state, so it must stay declared after it.
    lua_State* L = state.get();
};

// What the chooser held while the dialog was open.
struct Preset {
    // The starting values match no expected preset, so a dialog that never opened cannot pass for
    // one with height 0 or an empty face.
    LONG height = 0x7777;
    char face[LF_FACESIZE] = "(not seen)";
};

// The callback keeps a reference to preset, so preset must outlive the driver that holds the
// answer. The tests declare preset first, which destroys it last.
Answer CancelAndRecord(Preset& preset)
{
    Answer answer;
    answer.confirm = false;
    // Copies the global structure while the dialog is still open, before the dialog's end or a
    // later run can change it.
    answer.whileOpen = [&preset](HWND) {
        preset.height = ChooserFont.lfHeight;
        std::memcpy(preset.face, ChooserFont.lfFaceName, LF_FACESIZE);
    };
    return answer;
}

int Dpi()
{
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int dpi = GetDeviceCaps(display, LOGPIXELSY);
    DeleteDC(display);
    return dpi;
}

// The expected lfHeight, negative because Windows then takes it as character height without
// internal leading. At 96 dpi 12 points give -(12 * 96 / 72) = -16, and 10 points give 13.33,
// rounded to -13. Zero stays 0, which leaves the size to the dialog.
LONG HeightFor(int points)
{
    return points == 0 ? 0 : -MulDiv(points, Dpi(), 72);
}

}  // namespace

// INT_MIN is both the mark for a value that does not fit and a real result: -2147483648.4 rounds
// to it within range, while 1e20, the infinities and NaN have no int value.
TEST(ShowFormat, RoundToPointSizeHalvesToEvenAndOutOfRangeToIntMin)
{
    // Ties go to the even neighbour: 10.5 to 10, 11.5 to 12. 2147483647.5 would go to 2147483648,
    // one past INT_MAX, and so gives INT_MIN. 0.49999999999999994 catches rounding done by adding
    // 0.5 and cutting, since that sum is already 1.0 in a double.
    struct Case {
        double size;
        int points;
    } cases[] = {
        {10.5, 10}, {11.5, 12}, {10.6, 11}, {10.4, 10}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0},
        {-1.5, -2}, {-2.5, -2}, {-2.6, -3}, {0.49999999999999994, 0}, {1e-300, 0}, {-12, -12},
        {2147483646.5, 2147483646}, {2147483647.4, 2147483647}, {2147483647.5, INT_MIN},
        {2147483648.0, INT_MIN}, {-2147483648.0, INT_MIN}, {-2147483648.5, INT_MIN},
        {-2147483647.5, -2147483648}, {-2147483648.4, INT_MIN}, {1e20, INT_MIN}, {-1e20, INT_MIN},
        {Infinity, INT_MIN}, {-Infinity, INT_MIN}, {NaN, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToPointSize(c.size), c.points) << std::hexfloat << c.size;
}

TEST(ShowFormat, FormatColourHexIsRedGreenBlueInUpperCase)
{
    // A COLORREF keeps red in its lowest byte, so the text reverses the byte order: 0xAB123456 has
    // red 56, green 34 and blue 12, hence "563412".
    struct Case {
        COLORREF colour;
        const char* hex;
    } cases[] = {
        {RGB(0, 0, 0), "000000"},
        {RGB(255, 255, 255), "FFFFFF"},
        {RGB(8, 128, 10), "08800A"},
        {RGB(255, 0, 128), "FF0080"},
        {RGB(0, 0, 255), "0000FF"},
        {0xAB123456, "563412"},  // the top byte is no colour
    };
    for (const Case& c : cases) {
        // Six digits and the terminator take seven bytes; the eighth is there to show a write past
        // them.
        char out[8];
        std::memset(out, 'x', sizeof out);
        EXPECT_STREQ(FormatColourHex(c.colour, out), c.hex);
        EXPECT_EQ(out[7], 'x') << "nothing written past the seventh byte";
    }
}

TEST_F(ShowAction, SizeReachesTheChooserRoundedOrAsTheSentinel)
{
    // A string that reads as a number counts as that number. The nil, table and "abc" rows raise
    // no error but arrive as size 0, so the preset has height 0.
    struct Case {
        const char* name;
        Arg size;
        int points;
    } cases[] = {
        {"10.5", Arg::Num(10.5), 10},
        {"11.5", Arg::Num(11.5), 12},
        {"10.6", Arg::Num(10.6), 11},
        {"-12", Arg::Num(-12), -12},
        {"\"14\"", Arg::Str("14"), 14},
        {"nil", Arg::None(), 0},
        {"a table", Arg::EmptyTable(), 0},
        {"\"abc\"", Arg::Str("abc"), 0},
        {"1e20", Arg::Num(1e20), INT_MIN},
        {"infinity", Arg::Num(Infinity), INT_MIN},
        {"NaN", Arg::Num(NaN), INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preset preset;
        // Must be in place before CallShow, which returns only after the dialog has been answered.
        // It is made anew for each case, so the count of dialogs starts again.
        ScopedAnswer driver(CancelAndRecord(preset));
        const Arg args[] = {Arg::Str("Liberation Sans"), c.size};
        const ShowResult result = CallShow(L, args, 2);
        ASSERT_EQ(result.status, 0) << result.error;
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        EXPECT_EQ(preset.height, HeightFor(c.points));
        EXPECT_STREQ(preset.face, "Liberation Sans");
        EXPECT_EQ(result.results, 1);
        EXPECT_EQ(result.firstType, LUA_TNIL);
    }
    // Checks the helper itself: MulDiv returns -1 on overflow and the minus sign makes it 1, the
    // height the three INT_MIN rows are compared with.
    EXPECT_EQ(HeightFor(INT_MIN), 1) << "MulDiv's -1 for a result that does not fit";
}

TEST_F(ShowAction, FaceMayBeANumberAndArgumentsPastTheSecondAreIgnored)
{
    {
        Preset preset;
        ScopedAnswer driver(CancelAndRecord(preset));
        // Two different numbers, so that swapped arguments would show: 12 becomes the face text
        // "12" and 10 the size.
        const Arg args[] = {Arg::Num(12), Arg::Num(10)};
        const ShowResult result = CallShow(L, args, 2);
        ASSERT_EQ(result.status, 0) << result.error;
        EXPECT_STREQ(preset.face, "12");
        EXPECT_EQ(preset.height, HeightFor(10));
    }
    {
        Preset preset;
        ScopedAnswer driver(CancelAndRecord(preset));
        // The third and fourth values differ from the first two, so either would show in the
        // preset if it were used.
        const Arg args[] = {Arg::Str("DejaVu Sans"), Arg::Num(12), Arg::Str("Liberation Serif"), Arg::Num(30)};
        const ShowResult result = CallShow(L, args, 4);
        ASSERT_EQ(result.status, 0) << result.error;
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        EXPECT_STREQ(preset.face, "DejaVu Sans");
        EXPECT_EQ(preset.height, HeightFor(12));
        EXPECT_EQ(result.results, 1);
        EXPECT_EQ(result.firstType, LUA_TNIL);
    }
}

TEST_F(ShowAction, BadArgumentsRaiseBeforeAnyDialogOpens)
{
    // count is separate from args because an argument left out is not the same as nil: with count
    // 1 the second Arg is never pushed, while the "nil face" row pushes a real nil. Only a string
    // or a number will do as the face, so true is refused too.
    struct Case {
        const char* name;
        Arg args[2];
        int count;
        const char* message;
    } cases[] = {
        {"no arguments", {}, 0, "2 arguments required."},
        {"one argument", {Arg::Str("Liberation Sans")}, 1, "2 arguments required."},
        {"nil face", {Arg::None(), Arg::Num(12)}, 2, "Argument 1 must be a string."},
        {"table face", {Arg::EmptyTable(), Arg::Num(12)}, 2, "Argument 1 must be a string."},
        {"boolean face", {Arg::Bool(true), Arg::Num(12)}, 2, "Argument 1 must be a string."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing should need this answer; it is there to cancel a dialog that opens after all,
        // and to count it.
        ScopedAnswer driver(Answer{false});
        const ShowResult result = CallShow(L, c.args, c.count);
        EXPECT_NE(result.status, 0);
        EXPECT_STREQ(result.error, c.message);
        EXPECT_EQ(driver.dialogsAnswered(), 0);
        EXPECT_FALSE(driver.observed().opened);
    }
}

TEST_F(ShowAction, ConfirmedChoiceComesBackAsATableOfElevenKeys)
{
    // decimal is the COLORREF as a number, so its bytes run opposite to hex: blue is 255 * 65536 =
    // 16711680 but "0000FF", and olive is 128 + 128 * 256 = 0x008080 but "808000".
    struct Case {
        const char* name;
        const char* face;
        Style style;
        int size;
        bool underline, strikeOut;
        const char* colour;
        bool bold, italics;
        double decimal, red, green, blue;
        const char* hex;
    } cases[] = {
        {"bold italic, underlined, struck out, blue", "DejaVu Sans", Style::BoldItalic, 14, true, true, "Blue",
         true, true, 16711680, 0, 0, 255, "0000FF"},
        {"black regular", "Liberation Serif", Style::Regular, 10, false, false, "Black", false, false, 0, 0, 0, 0,
         "000000"},
        {"bold olive", "Liberation Sans", Style::Bold, 20, false, true, "Olive", true, false, 0x008080, 128, 128, 0,
         "808000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAnswer driver(Pick(c.face, c.style, c.size, c.underline, c.strikeOut, c.colour));
        // The preset size of 12 is in none of the cases, so a table built from the preset instead
        // of the choice would fail.
        const Arg args[] = {Arg::Str("Liberation Sans"), Arg::Num(12)};
        const ShowResult result = CallShow(L, args, 2);
        ASSERT_EQ(result.status, 0) << result.error;
        EXPECT_EQ(driver.observed().error, "");
        ASSERT_EQ(result.results, 1);
        ASSERT_EQ(result.firstType, LUA_TTABLE);
        // The checks below look up eleven different keys, so together with this count they also
        // rule out an extra one.
        EXPECT_EQ(result.keys, 11);
        EXPECT_EQ(result.otherKeys, 0);

        auto text = [&](const char* key) {
            const showtest::Field* f = result.Get(key);
            EXPECT_TRUE(f != nullptr && f->type == LUA_TSTRING) << key;
            return std::string(f != nullptr && f->type == LUA_TSTRING ? f->text : "");
        };
        auto number = [&](const char* key) {
            const showtest::Field* f = result.Get(key);
            EXPECT_TRUE(f != nullptr && f->type == LUA_TNUMBER) << key;
            return f != nullptr && f->type == LUA_TNUMBER ? f->number : -1.0;
        };
        auto boolean = [&](const char* key) {
            const showtest::Field* f = result.Get(key);
            EXPECT_TRUE(f != nullptr && f->type == LUA_TBOOLEAN) << key;
            return f != nullptr && f->type == LUA_TBOOLEAN && f->boolean;
        };
        EXPECT_EQ(text("Font"), c.face);
        EXPECT_EQ(number("Size"), c.size);
        EXPECT_EQ(boolean("Bold"), c.bold);
        EXPECT_EQ(boolean("Italics"), c.italics);
        EXPECT_EQ(boolean("Underline"), c.underline);
        EXPECT_EQ(boolean("StrikeOut"), c.strikeOut);
        EXPECT_EQ(number("ColorDecimal"), c.decimal);
        EXPECT_EQ(number("ColorRed"), c.red);
        EXPECT_EQ(number("ColorGreen"), c.green);
        EXPECT_EQ(number("ColorBlue"), c.blue);
        EXPECT_EQ(text("ColorHex"), c.hex);
    }
}

TEST_F(ShowAction, CancelGivesExactlyOneNil)
{
    ScopedAnswer driver(Answer{false});
    const Arg args[] = {Arg::Str("Liberation Sans"), Arg::Num(12)};
    const ShowResult result = CallShow(L, args, 2);
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    // The count tells a returned nil from no return value at all, which would give 0 results and
    // leave firstType at LUA_TNONE.
    EXPECT_EQ(result.results, 1);
    EXPECT_EQ(result.firstType, LUA_TNIL);
}

TEST_F(ShowAction, ACallFromInsideTheOpenDialogGivesNilAndLeavesTheFirstAlone)
{
    ShowResult inner;
    LOGFONTA fontAfterInner = {};
    Answer answer;
    answer.face = "DejaVu Sans";
    answer.style = Style::Bold;
    answer.size = 16;
    answer.colour = "Red";
    // Runs while the outer CallShow is still waiting, on the same Lua state. The results are kept
    // in variables declared before the driver and checked after the outer call has returned.
    answer.whileOpen = [&](HWND) {
        const Arg args[] = {Arg::Str("Liberation Serif"), Arg::Num(30)};
        inner = CallShow(L, args, 2);
        // Taken after the inner call but before the outer dialog is confirmed, because the
        // confirmed choice then replaces the preset in this structure.
        fontAfterInner = ChooserFont;
    };
    ScopedAnswer driver(answer);
    const Arg args[] = {Arg::Str("Liberation Sans"), Arg::Num(12)};
    const ShowResult outer = CallShow(L, args, 2);

    EXPECT_EQ(inner.status, 0) << inner.error;
    EXPECT_EQ(inner.results, 1);
    EXPECT_EQ(inner.firstType, LUA_TNIL);
    EXPECT_STREQ(fontAfterInner.lfFaceName, "Liberation Sans") << "the refused call changed the first's preset";
    EXPECT_EQ(fontAfterInner.lfHeight, HeightFor(12));
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    EXPECT_EQ(driver.observed().error, "") << "no second dialog";

    // The outer call must still deliver its own choice in full, with neither the inner call's face
    // nor its size of 30.
    ASSERT_EQ(outer.status, 0) << outer.error;
    ASSERT_EQ(outer.firstType, LUA_TTABLE);
    ASSERT_NE(outer.Get("Font"), nullptr);
    EXPECT_STREQ(outer.Get("Font")->text, "DejaVu Sans");
    EXPECT_EQ(outer.Get("Size")->number, 16);
    EXPECT_TRUE(outer.Get("Bold")->boolean);
    EXPECT_STREQ(outer.Get("ColorHex")->text, "FF0000");
}
