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
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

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

// The lfHeight expected for a point size: negative, as GDI wants it for a character height, and
// rounded to the nearest pixel by MulDiv. At 96 dpi, 12 points give -16 and 10 points give -13; a
// size of -12 turns into +16.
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

// Runs every test once per route. The state is new for each test, whereas the record of the last
// chooser call is a global that all of them share.
class ShowAction : public testing::TestWithParam<Route> {
protected:
    void SetUp() override
    {
        testsupport::SpyOnChooser(GetParam());
        ASSERT_EQ(testsupport::RegisterShow(state, GetParam()), 1);
        // Clears what an earlier test left, since some tests compare the number of calls with 0 or
        // 1.
        testsupport::LastChooserCall = testsupport::ChooserCall();
    }

    CallOutcome Show(const testsupport::Arguments& arguments) { return testsupport::CallShow(state, arguments); }

    glyphhost::ScriptState state;
};

}  // namespace

namespace {

struct RoundingCase {
    double size;
    int points;
};

const RoundingCase RoundingCases[] = {
    {10.5, 10}, {11.5, 12}, {10.6, 11}, {10.4, 10}, {0.5, 0}, {0.6, 1}, {1.5, 2}, {2.5, 2}, {-0.5, 0},
    {-1.5, -2}, {-2.5, -2}, {-2.6, -3}, {0.49999999999999994, 0}, {1e-300, 0}, {-12, -12},
    // A hair above or below a half: the difference lies past the 24th bit.
    {0x1.5000000000001p+3, 11}, {0x1.4ffffffffffffp+3, 10}, {0x1.7000000000001p+3, 12},
    {0x1.6ffffffffffffp+3, 11}, {0x1.0000080000001p+20, 1048577},
    // A whole number past 24 bits after the rounding up.
    {16777216.6, 16777217}, {2147483646.6, 2147483647},
    {2147483646.5, 2147483646}, {2147483647.4, 2147483647}, {2147483647.5, INT_MIN},
    {2147483648.0, INT_MIN}, {-2147483648.0, INT_MIN}, {-2147483648.5, INT_MIN},
    {-2147483647.5, -2147483648}, {-2147483648.4, INT_MIN}, {1e20, INT_MIN}, {-1e20, INT_MIN},
    {Infinity, INT_MIN}, {-Infinity, INT_MIN}, {NaN, INT_MIN},
};
const size_t RoundingCaseCount = sizeof RoundingCases / sizeof RoundingCases[0];

// The floating-point state of the thread as the processor holds it: the
// x87's control word (rounding, precision, exception masks) and the SSE
// unit's control and status register.
struct FloatingPointState {
    unsigned short x87;
    unsigned mxcsr;
};

FloatingPointState CurrentFloatingPointState()
{
    FloatingPointState state;
    __asm__ volatile("fnstcw %0" : "=m"(state.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
    return state;
}

// Sets state, with no exception pending that an unmasked one would raise.
void SetFloatingPointState(const FloatingPointState& state)
{
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(state.x87));
    __asm__ volatile("ldmxcsr %0" : : "m"(state.mxcsr));
}

// The x87's status flags of an invalid operation, a division by zero and an overflow.
unsigned short X87RaisedFlags()
{
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status & 0x0D;
}

// The control bits are as the host set them; the SSE unit's status flags may differ.
void ExpectStateKept(const FloatingPointState& set, const FloatingPointState& after)
{
    EXPECT_EQ(after.x87, set.x87) << std::hex << "x87 control word 0x" << after.x87 << ", set 0x" << set.x87;
    EXPECT_EQ(after.mxcsr & ~0x3Fu, set.mxcsr) << std::hex << "SSE control 0x" << after.mxcsr << ", set 0x"
                                                << set.mxcsr;
}

struct HostFloatingPoint {
    std::string name;
    FloatingPointState state;
    bool unmasked;  // invalid operation, division by zero and overflow
};

enum class Rounding { ToNearest, Down, Up, TowardZero };
enum class Precision { Bits24 = 0, Bits53 = 2, Bits64 = 3 };  // the x87's precision control

// A state a host may run with: the rounding mode (of the x87 and of the SSE
// unit), the x87's precision and the exceptions masked, or the invalid
// operation, division by zero and overflow unmasked.
HostFloatingPoint HostState(Rounding rounding, Precision precision, bool unmasked = false)
{
    static const char* const RoundingNames[] = {"to nearest", "down", "up", "toward zero"};
    const unsigned mode = static_cast<unsigned>(rounding);
    const unsigned bits = static_cast<unsigned>(precision);
    HostFloatingPoint host;
    host.name = std::string("rounding ") + RoundingNames[mode] + ", " +
                (precision == Precision::Bits24 ? "24" : precision == Precision::Bits53 ? "53" : "64") + " bits" +
                (unmasked ? ", exceptions unmasked" : "");
    // 0x40 is a reserved bit that reads as set.
    host.state.x87 = static_cast<unsigned short>(0x40 | (mode << 10) | (bits << 8) | (unmasked ? 0x3F & ~0x0D : 0x3F));
    host.state.mxcsr = (mode << 13) | (unmasked ? 0x1F80 & ~0x680 : 0x1F80);
    host.unmasked = unmasked;
    return host;
}

// Every combination: Direct3D, for one, sets the x87 to 24 bits in the
// process it runs in.
std::vector<HostFloatingPoint> HostFloatingPointStates()
{
    std::vector<HostFloatingPoint> states;
    for (Rounding rounding : {Rounding::ToNearest, Rounding::Down, Rounding::Up, Rounding::TowardZero})
        for (Precision precision : {Precision::Bits24, Precision::Bits53, Precision::Bits64})
            for (bool unmasked : {false, true})
                states.push_back(HostState(rounding, precision, unmasked));
    return states;
}

}  // namespace

TEST(ShowFormat, RoundToPointSizeHalvesToEvenAndOutOfRangeToIntMin)
{
    for (const RoundingCase& c : RoundingCases)
        EXPECT_EQ(RoundToPointSize(c.size), c.points) << std::hexfloat << c.size;
}

// The answers do not depend on the floating-point state a host left the
// thread in, and the state is the host's again afterwards. Where the
// exceptions are unmasked an invalid operation (a conversion out of range,
// for one) ends the host: no case performs one. A NaN cannot reach the
// action there, since making one is itself an invalid operation, and
// comparing it is one too.
TEST(ShowFormat, RoundToPointSizeIsTheSameInEveryFloatingPointStateAndKeepsIt)
{
    const FloatingPointState original = CurrentFloatingPointState();
    for (const HostFloatingPoint& host : HostFloatingPointStates()) {
        SCOPED_TRACE(host.name);
        int points[RoundingCaseCount];
        SetFloatingPointState(host.state);
        for (size_t i = 0; i < RoundingCaseCount; i++)
            points[i] = host.unmasked && std::isnan(RoundingCases[i].size) ? RoundingCases[i].points
                                                                          : RoundToPointSize(RoundingCases[i].size);
        const FloatingPointState after = CurrentFloatingPointState();
        const unsigned short raised = X87RaisedFlags();
        SetFloatingPointState(original);

        ExpectStateKept(host.state, after);
        if (host.unmasked) {
            EXPECT_EQ(raised, 0) << "an unmasked exception is pending";
        }
        for (size_t i = 0; i < RoundingCaseCount; i++)
            EXPECT_EQ(points[i], RoundingCases[i].points) << std::hexfloat << RoundingCases[i].size;
    }
}

TEST(ShowFormat, FormatColourHexIsRedGreenBlueInUpperCase)
{
    // A COLORREF holds red in its lowest byte, then green, then blue. 0xAB123456 therefore has red
    // 56, green 34 and blue 12, which reads "563412" with red first.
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
        // Six digits and the terminator fill bytes 0 to 6. The filler makes a write to byte 7
        // visible.
        std::memset(out, 'x', sizeof out);
        EXPECT_STREQ(FormatColourHex(c.colour, out), c.hex);
        EXPECT_EQ(out[7], 'x') << "nothing written past the seventh byte";
    }
}

TEST_P(ShowAction, SizeReachesTheChooserRoundedOrAsTheSentinel)
{
    // A string that reads as a number counts as one, and what cannot be converted counts as 0. The
    // sizes out of range arrive as INT_MIN, for which HeightFor gives 1, so those three rows
    // expect a height of 1.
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
        // Made anew for each case, so the count of answered dialogs is per call.
        ScopedAnswer driver(Cancel());
        const CallOutcome outcome = Show({Argument::String("Liberation Sans"), c.size});
        EXPECT_EQ(OneResult(outcome).type, Value::Type::Nil);
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        EXPECT_EQ(testsupport::LastChooserCall.font.lfHeight, HeightFor(c.points));
        EXPECT_STREQ(testsupport::LastChooserCall.font.lfFaceName, "Liberation Sans");
    }
    EXPECT_EQ(HeightFor(INT_MIN), 1) << "MulDiv's -1 for a result that does not fit";
}

// The size reaches the chooser rounded alike whatever floating-point state
// the host runs its scripts in, and the state is the host's again when the
// action returns.
TEST_P(ShowAction, SizeReachesTheChooserAlikeInTheHostsFloatingPointState)
{
    const RoundingCase cases[] = {{10.5, 10}, {0x1.5000000000001p+3, 11}, {11.5, 12}, {10.6, 11}};
    // Each rounding mode and precision once, the exceptions masked: Wine's
    // dialog code runs in the host's state too.
    const HostFloatingPoint states[] = {
        HostState(Rounding::ToNearest, Precision::Bits24), HostState(Rounding::Down, Precision::Bits64),
        HostState(Rounding::Up, Precision::Bits53), HostState(Rounding::TowardZero, Precision::Bits24)};
    const FloatingPointState original = CurrentFloatingPointState();
    for (const HostFloatingPoint& host : states) {
        SCOPED_TRACE(host.name);
        for (const RoundingCase& c : cases) {
            ScopedAnswer driver(Cancel());
            SetFloatingPointState(host.state);
            const CallOutcome outcome = Show({Argument::String("Liberation Sans"), Argument::Number(c.size)});
            const FloatingPointState after = CurrentFloatingPointState();
            SetFloatingPointState(original);
            EXPECT_EQ(OneResult(outcome).type, Value::Type::Nil);
            EXPECT_EQ(testsupport::LastChooserCall.font.lfHeight, HeightFor(c.points)) << std::hexfloat << c.size;
            ExpectStateKept(host.state, after);
        }
    }
}

// What the dialog shows for a preset: the face, the rounded size, the
// effects and the colour black.
TEST_P(ShowAction, DialogIsPresetWithTheRoundedSize)
{
    // 10.5 and 11.5 together rule out other ways of rounding: truncation would show 11 for the
    // second, and rounding halves up would show 11 for the first.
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
        // Lua converts numbers to strings on request, so the number 12 is a valid face name, "12".
        ScopedAnswer driver(Cancel());
        EXPECT_EQ(OneResult(Show({Argument::Number(12), Argument::Number(10)})).type, Value::Type::Nil);
        EXPECT_STREQ(testsupport::LastChooserCall.font.lfFaceName, "12");
        EXPECT_EQ(testsupport::LastChooserCall.font.lfHeight, HeightFor(10));
    }
    {
        ScopedAnswer driver(Cancel());
        // The extra arguments are themselves a plausible face and size. Reading from the end of
        // the argument list would show up as Liberation Serif at 30 points.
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
    // The count is checked before the types, so a lone valid face still gets the message about two
    // arguments. Numbers are missing from the bad faces because they are accepted as text.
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
        // No dialog is expected, but if one opened by mistake, this would cancel it instead of
        // leaving the test waiting for a user.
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
    // ColorDecimal is the COLORREF as a number, with blue in the high byte, while ColorHex puts
    // red first. Blue is thus 255 * 65536 = 16711680 next to "0000FF", and maroon is 0x000080 next
    // to "800000".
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
        // No row picks size 12, so a result that merely echoed the preset would fail.
        const Value table = OneResult(Show(Args("Liberation Sans", 12)));
        EXPECT_EQ(driver.observed().error, "");
        ASSERT_EQ(table.type, Value::Type::Table);
        EXPECT_FALSE(table.hasMetatable);
        EXPECT_EQ(table.entries.size(), 11u);

        // A missing key or a wrong type is reported here and yields a default Value, so the checks
        // below can read a member without meeting a null pointer.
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
    // OneResult also requires exactly one result, which tells an explicit nil from a call that
    // returns nothing.
    EXPECT_EQ(OneResult(Show(Args("Liberation Sans", 12))).type, Value::Type::Nil);
    EXPECT_EQ(driver.dialogsAnswered(), 1);
}

// The action's own copy of the face goes on both outcomes: after calls that
// cancel and calls that confirm, the C run-time's heap (the blocks of the
// program, of the module and of the state) holds no more than before.
TEST_P(ShowAction, KeepsNoMemoryFromCallToCall)
{
    lua_State* L = state.get();
    // The figure sees ten blocks of 16 bytes kept, and given back.
    void* kept[10];
    const size_t beforeKept = testsupport::CrtHeapBytesInUse();
    for (void*& block : kept)
        block = std::malloc(16);
    EXPECT_GE(testsupport::CrtHeapBytesInUse(), beforeKept + 160);
    for (void* block : kept)
        std::free(block);
    EXPECT_LE(testsupport::CrtHeapBytesInUse(), beforeKept);

    Answer confirm;  // OK, with the preset as it stands
    const struct {
        const char* name;
        Answer answer;
        Value::Type result;
    } outcomes[] = {{"cancelled", Cancel(), Value::Type::Nil}, {"confirmed", confirm, Value::Type::Table}};
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        ScopedAnswer driver(outcome.answer);
        auto calls = [&](int count) {
            for (int i = 0; i < count; i++)
                EXPECT_EQ(OneResult(Show(Args("Liberation Sans", 12))).type, outcome.result);
        };
        calls(3);  // what Wine and the C run-time keep after the first dialogs
        testsupport::CollectGarbage(L);
        const size_t before = testsupport::CrtHeapBytesInUse();
        calls(10);
        testsupport::CollectGarbage(L);
        const size_t after = testsupport::CrtHeapBytesInUse();
        EXPECT_LE(after, before) << "the heap grew by " << (after - before) << " bytes over 10 calls";
        EXPECT_EQ(driver.dialogsAnswered(), 13);
    }
}

// Does no work, because its start and its end are what matter: Windows notifies loaded modules of
// both through their entry points.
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
    // B is brought to the front so that it is the window expected as the dialog's owner, which
    // leaves A as a bystander for the lock to disable.
    ASSERT_TRUE(testsupport::MakeForeground(b));
    // Starts as true, so the test also fails if the callback never runs.
    bool aEnabledDuring = true;
    Answer answer = Cancel();
    answer.whileOpen = [&](HWND) {
        // Has to be read while the dialog is open, since the window is enabled again by the time
        // Show returns.
        aEnabledDuring = IsWindowEnabled(a) != FALSE;
        HANDLE thread = CreateThread(nullptr, 0, QuietThread, nullptr, 0, nullptr);
        // Waiting for the thread to end places both of its notifications within the time the
        // dialog is open.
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

namespace {

// The action of the module as it is loaded: a test of its entry point runs
// by that route alone.
class ShowActionOfTheModule : public ShowAction {};

}  // namespace

// The detach step releases the lock's records and changes no window: a
// window disabled for a dialog that is still open when the module is told
// it goes stays disabled.
TEST_P(ShowActionOfTheModule, DetachWhileTheDialogIsOpenLeavesItsWindowsAlone)
{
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
    // Zeroed, so that the comparison with the first preset fails if the callback never gets to
    // copy the font.
    LOGFONTA fontAfterInner = {};
    Answer answer;
    // The chosen face and size differ from both presets, 12 points for the outer call and 30 for
    // the inner, so the outer table can only come from this answer.
    answer.face = "DejaVu Sans";
    answer.style = Style::Bold;
    answer.size = 16;
    answer.colour = "Red";
    answer.whileOpen = [&](HWND) {
        // A second Show on the same state while the first has not returned yet.
        inner = Show(Args("Liberation Serif", 30));
        // The open dialog's own structure, as the refused call left it.
        fontAfterInner = *testsupport::LastChooserCall.fontAddress;
    };
    ScopedAnswer driver(answer);
    const Value outer = OneResult(Show(Args("Liberation Sans", 12)));

    // The refused call counts as a normal return with one nil, just like a cancelled dialog, and
    // not as an error.
    ASSERT_EQ(inner.status, CallOutcome::Status::Returned);
    ASSERT_EQ(inner.results.size(), 1u);
    EXPECT_EQ(inner.results[0].type, Value::Type::Nil);
    EXPECT_STREQ(fontAfterInner.lfFaceName, "Liberation Sans") << "the refused call changed the first's preset";
    EXPECT_EQ(fontAfterInner.lfHeight, HeightFor(12));
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    EXPECT_EQ(driver.observed().error, "") << "no second dialog";
    // One call in total means that the inner Show was turned away before it reached ChooseFontA.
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
INSTANTIATE_TEST_SUITE_P(ThroughModule, ShowActionOfTheModule, testing::Values(Route::ThroughModule));
