// The Show action by either route, with the real dialog answered by the
// driver: how its arguments reach the dialog, the table it returns, and its
// owner and window lock. ChooseFontA is watched through the route's import
// table, so that the preset is seen as the dialog received it.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <float.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dialog_driver.h"
#include "lua_arguments.h"
#include "script_state.h"
#include "show_action.h"
#include "show_route.h"
#include "test_support.h"

using dialogdriver::Answer;
using dialogdriver::Cancel;
using dialogdriver::Pick;
using dialogdriver::ScopedAnswer;
using dialogdriver::Style;
using glyphhost::CallOutcome;
using glyphhost::Value;
using testsupport::Argument;
using testsupport::Route;

namespace {

const double Infinity = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

LONG HeightFor(int points)
{
    return points == 0 ? 0 : -MulDiv(points, testsupport::DisplayDpi(), 72);
}

testsupport::Arguments Args(const char* face, double size)
{
    return {Argument::String(face), Argument::Number(size)};
}

// The one result of a call that returned, or a Nil value with a failure.
Value OneResult(const CallOutcome& outcome)
{
    EXPECT_EQ(outcome.status, CallOutcome::Status::Returned) << glyphhost::FormatValue(outcome.error);
    EXPECT_EQ(outcome.results.size(), 1u);
    return outcome.results.empty() ? Value() : outcome.results[0];
}

class ShowAction : public testing::TestWithParam<Route> {
protected:
    void SetUp() override
    {
        testsupport::SpyOnChooser(GetParam());
        ASSERT_EQ(testsupport::RegisterShow(state, GetParam()), 1);
        testsupport::LastChooserCall = testsupport::ChooserCall();
    }

    CallOutcome Show(const testsupport::Arguments& arguments) { return testsupport::CallShow(state, arguments); }

    glyphhost::ScriptState state;
};

}  // namespace

TEST(ShowFormat, RoundToPointSizeHalvesToEvenAndOutOfRangeToIntMin)
{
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

    // A host may run with the processor's floating-point exceptions
    // unmasked, where an invalid operation (a conversion out of range, for
    // one) ends it: no case performs one, and each gives the same answer.
    // A NaN cannot reach the action there, since making one is itself an
    // invalid operation, and comparing it is one too.
    const size_t count = sizeof cases / sizeof cases[0];
    int unmasked[count];
    _clearfp();
    const unsigned int previous = _controlfp(0, 0);
    _controlfp(previous & ~(_EM_INVALID | _EM_OVERFLOW | _EM_ZERODIVIDE), _MCW_EM);
    for (size_t i = 0; i < count; i++)
        unmasked[i] = std::isnan(cases[i].size) ? cases[i].points : RoundToPointSize(cases[i].size);
    const unsigned int status = _statusfp();
    _controlfp(previous, _MCW_EM);
    _clearfp();
    // _statusfp's flags are at the places of the mask bits
    EXPECT_EQ(status & (_EM_INVALID | _EM_OVERFLOW | _EM_ZERODIVIDE), 0u) << std::hex << status;
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(unmasked[i], cases[i].points) << std::hexfloat << cases[i].size;
}

TEST(ShowFormat, FormatColourHexIsRedGreenBlueInUpperCase)
{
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
        char out[8];
        std::memset(out, 'x', sizeof out);
        EXPECT_STREQ(FormatColourHex(c.colour, out), c.hex);
        EXPECT_EQ(out[7], 'x') << "nothing written past the seventh byte";
    }
}

TEST_P(ShowAction, SizeReachesTheChooserRoundedOrAsTheSentinel)
{
    struct Case {
        const char* name;
        Argument size;
        int points;
    } cases[] = {
        {"10.5", Argument::Number(10.5), 10},
        {"11.5", Argument::Number(11.5), 12},
        {"10.6", Argument::Number(10.6), 11},
        {"-12", Argument::Number(-12), -12},
        {"\"14\"", Argument::String("14"), 14},
        {"nil", Argument::Nil(), 0},
        {"a table", Argument::EmptyTable(), 0},
        {"\"abc\"", Argument::String("abc"), 0},
        {"1e20", Argument::Number(1e20), INT_MIN},
        {"infinity", Argument::Number(Infinity), INT_MIN},
        {"NaN", Argument::Number(NaN), INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAnswer driver(Cancel());
        const CallOutcome outcome = Show({Argument::String("Liberation Sans"), c.size});
        EXPECT_EQ(OneResult(outcome).type, Value::Type::Nil);
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        EXPECT_EQ(testsupport::LastChooserCall.font.lfHeight, HeightFor(c.points));
        EXPECT_STREQ(testsupport::LastChooserCall.font.lfFaceName, "Liberation Sans");
    }
    EXPECT_EQ(HeightFor(INT_MIN), 1) << "MulDiv's -1 for a result that does not fit";
}

// What the dialog shows for a preset: the face, the rounded size, the
// effects and the colour black.
TEST_P(ShowAction, DialogIsPresetWithTheRoundedSize)
{
    struct Case {
        Argument size;
        const char* shown;
    } cases[] = {
        {Argument::Number(10.5), "10"},
        {Argument::Number(11.5), "12"},
        {Argument::String("14"), "14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ScopedAnswer driver(Cancel());
        EXPECT_EQ(OneResult(Show({Argument::String("DejaVu Sans"), c.size})).type, Value::Type::Nil);
        EXPECT_EQ(driver.observed().face, "DejaVu Sans");
        EXPECT_EQ(driver.observed().size, c.shown);
        EXPECT_TRUE(driver.observed().effectsShown);
        EXPECT_EQ(driver.observed().colour, RGB(0, 0, 0));
    }
}

TEST_P(ShowAction, FaceMayBeANumberAndArgumentsPastTheSecondAreIgnored)
{
    {
        ScopedAnswer driver(Cancel());
        EXPECT_EQ(OneResult(Show({Argument::Number(12), Argument::Number(10)})).type, Value::Type::Nil);
        EXPECT_STREQ(testsupport::LastChooserCall.font.lfFaceName, "12");
        EXPECT_EQ(testsupport::LastChooserCall.font.lfHeight, HeightFor(10));
    }
    {
        ScopedAnswer driver(Cancel());
        const CallOutcome outcome = Show({Argument::String("DejaVu Sans"), Argument::Number(12),
                                          Argument::String("Liberation Serif"), Argument::Number(30)});
        EXPECT_EQ(OneResult(outcome).type, Value::Type::Nil);
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        EXPECT_STREQ(testsupport::LastChooserCall.font.lfFaceName, "DejaVu Sans");
        EXPECT_EQ(testsupport::LastChooserCall.font.lfHeight, HeightFor(12));
    }
}

TEST_P(ShowAction, BadArgumentsRaiseBeforeAnyDialogOpens)
{
    struct Case {
        const char* name;
        testsupport::Arguments arguments;
        const char* message;
    } cases[] = {
        {"no arguments", {}, "2 arguments required."},
        {"one argument", {Argument::String("Liberation Sans")}, "2 arguments required."},
        {"nil face", {Argument::Nil(), Argument::Number(12)}, "Argument 1 must be a string."},
        {"table face", {Argument::EmptyTable(), Argument::Number(12)}, "Argument 1 must be a string."},
        {"boolean face", {Argument::Boolean(true), Argument::Number(12)}, "Argument 1 must be a string."},
    };
    // No formatter: the errors are the action's own messages.
    testsupport::SetDebugField(state, Argument::Nil());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAnswer driver(Cancel());
        const CallOutcome outcome = Show(c.arguments);
        ASSERT_EQ(outcome.status, CallOutcome::Status::Raised);
        EXPECT_EQ(outcome.error.string, c.message);
        EXPECT_EQ(driver.dialogsAnswered(), 0);
        EXPECT_FALSE(driver.observed().opened);
        EXPECT_EQ(testsupport::LastChooserCall.calls, 0);
    }
}

TEST_P(ShowAction, ConfirmedChoiceComesBackAsATableOfElevenKeys)
{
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
        // Each colour component alone, and each style bit without its
        // neighbours, so that a field read from another one shows.
        {"italic maroon", "DejaVu Sans", Style::Italic, 11, false, false, "Maroon", false, true, 0x000080, 128, 0, 0,
         "800000"},
        {"struck-out green", "Liberation Serif", Style::Regular, 16, false, true, "Green", false, false, 0x008000, 0,
         128, 0, "008000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAnswer driver(Pick(c.face, c.style, c.size, c.underline, c.strikeOut, c.colour));
        const Value table = OneResult(Show(Args("Liberation Sans", 12)));
        EXPECT_EQ(driver.observed().error, "");
        ASSERT_EQ(table.type, Value::Type::Table);
        EXPECT_FALSE(table.hasMetatable);
        EXPECT_EQ(table.entries.size(), 11u);

        auto field = [&](const char* key, Value::Type type) {
            const Value* value = table.Field(key);
            EXPECT_TRUE(value != nullptr && value->type == type) << key;
            return value != nullptr && value->type == type ? *value : Value();
        };
        EXPECT_EQ(field("Font", Value::Type::String).string, c.face);
        EXPECT_EQ(field("Size", Value::Type::Number).number, c.size);
        EXPECT_EQ(field("Bold", Value::Type::Boolean).boolean, c.bold);
        EXPECT_EQ(field("Italics", Value::Type::Boolean).boolean, c.italics);
        EXPECT_EQ(field("Underline", Value::Type::Boolean).boolean, c.underline);
        EXPECT_EQ(field("StrikeOut", Value::Type::Boolean).boolean, c.strikeOut);
        EXPECT_EQ(field("ColorDecimal", Value::Type::Number).number, c.decimal);
        EXPECT_EQ(field("ColorRed", Value::Type::Number).number, c.red);
        EXPECT_EQ(field("ColorGreen", Value::Type::Number).number, c.green);
        EXPECT_EQ(field("ColorBlue", Value::Type::Number).number, c.blue);
        EXPECT_EQ(field("ColorHex", Value::Type::String).string, c.hex);
    }
}

TEST_P(ShowAction, CancelGivesExactlyOneNil)
{
    ScopedAnswer driver(Cancel());
    EXPECT_EQ(OneResult(Show(Args("Liberation Sans", 12))).type, Value::Type::Nil);
    EXPECT_EQ(driver.dialogsAnswered(), 1);
}

DWORD WINAPI QuietThread(LPVOID)
{
    return 0;
}

// A thread that starts and ends while the dialog is open (a host's worker,
// say) reaches the module's entry point; the lock keeps its records, and the
// window it disabled is enabled again.
TEST_P(ShowAction, OwnerAndLockWhileTheDialogIsOpen)
{
    HWND a = testsupport::CreateTopWindow("A");
    HWND b = testsupport::CreateTopWindow("B");
    ASSERT_TRUE(testsupport::MakeForeground(b));
    bool aEnabledDuring = true;
    Answer answer = Cancel();
    answer.whileOpen = [&](HWND) {
        aEnabledDuring = IsWindowEnabled(a) != FALSE;
        HANDLE thread = CreateThread(nullptr, 0, QuietThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    };
    {
        ScopedAnswer driver(answer);
        Show(Args("Liberation Sans", 12));
        EXPECT_EQ(driver.observed().owner, b);
    }
    EXPECT_FALSE(aEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    DestroyWindow(a);
    DestroyWindow(b);
}

// The detach step releases the lock's records and changes no window: a
// window disabled for a dialog that is still open when the module is told
// it goes stays disabled.
TEST_P(ShowAction, DetachWhileTheDialogIsOpenLeavesItsWindowsAlone)
{
    if (GetParam() == Route::InProcess)
        GTEST_SKIP() << "the entry point is the module's";
    const HMODULE module = testsupport::BuiltModule().handle();
    auto base = reinterpret_cast<BYTE*>(module);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    auto entry = reinterpret_cast<EntryPoint>(base + nt->OptionalHeader.AddressOfEntryPoint);
    HWND a = testsupport::CreateTopWindow("A");
    HWND b = testsupport::CreateTopWindow("B");
    ASSERT_TRUE(testsupport::MakeForeground(b));
    Answer answer = Cancel();
    answer.whileOpen = [&](HWND) { entry(module, DLL_PROCESS_DETACH, nullptr); };
    {
        ScopedAnswer driver(answer);
        EXPECT_EQ(OneResult(Show(Args("Liberation Sans", 12))).type, Value::Type::Nil);
    }
    EXPECT_FALSE(IsWindowEnabled(a));
    EnableWindow(a, TRUE);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_P(ShowAction, ACallFromInsideTheOpenDialogGivesNilAndLeavesTheFirstAlone)
{
    CallOutcome inner;
    LOGFONTA fontAfterInner = {};
    Answer answer;
    answer.face = "DejaVu Sans";
    answer.style = Style::Bold;
    answer.size = 16;
    answer.colour = "Red";
    answer.whileOpen = [&](HWND) {
        inner = Show(Args("Liberation Serif", 30));
        // The open dialog's own structure, as the refused call left it.
        fontAfterInner = *testsupport::LastChooserCall.fontAddress;
    };
    ScopedAnswer driver(answer);
    const Value outer = OneResult(Show(Args("Liberation Sans", 12)));

    ASSERT_EQ(inner.status, CallOutcome::Status::Returned);
    ASSERT_EQ(inner.results.size(), 1u);
    EXPECT_EQ(inner.results[0].type, Value::Type::Nil);
    EXPECT_STREQ(fontAfterInner.lfFaceName, "Liberation Sans") << "the refused call changed the first's preset";
    EXPECT_EQ(fontAfterInner.lfHeight, HeightFor(12));
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    EXPECT_EQ(driver.observed().error, "") << "no second dialog";
    EXPECT_EQ(testsupport::LastChooserCall.calls, 1);

    ASSERT_EQ(outer.type, Value::Type::Table);
    ASSERT_NE(outer.Field("Font"), nullptr);
    EXPECT_EQ(outer.Field("Font")->string, "DejaVu Sans");
    EXPECT_EQ(outer.Field("Size")->number, 16);
    EXPECT_TRUE(outer.Field("Bold")->boolean);
    EXPECT_EQ(outer.Field("ColorHex")->string, "FF0000");
}

INSTANTIATE_TEST_SUITE_P(InProcess, ShowAction, testing::Values(Route::InProcess));
INSTANTIATE_TEST_SUITE_P(ThroughModule, ShowAction, testing::Values(Route::ThroughModule));
