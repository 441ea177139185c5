// Glyphtrove.Show with seeded random argument lists: 0 to 5 arguments of
// every Lua type, the dialog confirmed or cancelled by the driver. Most
// cases go in process, through the script library linked into this program,
// so that its ChooserFont and ChooserRequest can be read and the memory
// around them watched; one case in --module-share goes through the built DLL
// and the host stand-in. Every case must keep the invariants checked in RunCase; a
// failure names the seed and the case, which --seed S --case I replays alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chooser_structures.h"
#include "dialog_driver.h"
#include "error_report.h"
#include "font_chooser.h"
#include "host_callbacks.h"
#include "lua_arguments.h"
#include "reliability.h"
#include "script_state.h"
#include "show_route.h"
#include "test_support.h"
#include "window_lock.h"

namespace {

using reliability::options;
using testsupport::Argument;
using testsupport::LastChooserCall;
using testsupport::Route;
using Kind = testsupport::Argument::Kind;

// splitmix64: small, fast, and every case gets its own stream from (seed, index).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t state_;
};

const int KindCount = static_cast<int>(Kind::UserdataWithMetatable) + 1;

struct Case {
    testsupport::Arguments arguments;
    bool confirm = false;
    bool throughModule = false;
};

const double Two31 = 2147483648.0;

const double NumberPool[] = {
    0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 11.5, 12.0, 12.5, 13.5, 72.0, 1e308, -1e308,
    INFINITY, -INFINITY, NAN, -NAN, Two31, Two31 - 1, Two31 + 1, -Two31, -Two31 - 1, -Two31 + 1,
    Two31 - 0.5, Two31 - 1.5, -Two31 - 0.5, -Two31 + 0.5, -Two31 - 1.5, 12.499999999999998,
    12.500000000000002, 4.9e-324, -4.9e-324, 1e-300, 9007199254740993.0,
    // Sizes whose height -MulDiv(size, 96, 72) is at the edge of a LONG.
    1610612736.0, -1610612736.0, 1610612735.0, -1610612735.0,
};

const std::string& HugeString()
{
    static const std::string huge = [] {
        std::string text(1024 * 1024, 'x');
        for (size_t i = 0; i < text.size(); i++)
            text[i] = static_cast<char>('A' + i % 26);
        return text;
    }();
    return huge;
}

std::string RandomString(Random& random)
{
    static const char* const Pool[] = {
        "Arial", "Liberation Sans", "DejaVu Sans", "Courier New", "Times New Roman", "Liberation Mono",
        "liberation serif", "DejaVu Sans Condensed",
        "12", "12.5", " 13.5 ", "1e3", "0x10", "-0", "nan", "inf", "12abc", "\xC9l\xE9gant",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde",   // 31
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef",  // 32
    };
    switch (random.Below(12)) {
    case 0: return std::string();
    case 1: return HugeString();
    case 2: return std::string(1000, 'W');
    case 3: return std::string("Ari\0al", 6);
    case 4: return std::string("\0Arial", 6);
    case 5: return std::string("12\0.5", 5);
    case 6: {
        // 30 to 33 characters of a real face name followed by more.
        std::string text = "Liberation Sans Narrow Bold Italic Extra";
        return text.substr(0, 30 + random.Below(4));
    }
    case 7: {
        std::string text(random.Below(65), ' ');
        for (char& c : text)
            c = static_cast<char>(1 + random.Below(255));
        return text;
    }
    default: return Pool[random.Below(sizeof Pool / sizeof Pool[0])];
    }
}

double RandomNumber(Random& random)
{
    switch (random.Below(4)) {
    case 0: return random.Unit() * 200 - 100;
    case 1: return static_cast<double>(1 + random.Below(100));
    case 2: return static_cast<int>(random.Below(201)) - 100 + 0.5;
    default: return NumberPool[random.Below(sizeof NumberPool / sizeof NumberPool[0])];
    }
}

int LightTarget;

// A C function that is given as an argument and must never be called.
int NeverCalled(lua_State*)
{
    std::fprintf(stderr, "reliability: a C function given as an argument was called\n");
    std::abort();
    return 0;
}

Argument RandomArgument(Random& random, int position)
{
    Argument argument;
    // The face and the size are mostly strings and numbers, so that most
    // argument lists reach the dialog; every type still comes up everywhere.
    const unsigned roll = random.Below(100);
    if (position == 0)
        argument.kind = roll < 40 ? Kind::String : roll < 65 ? Kind::Number : static_cast<Kind>(random.Below(KindCount));
    else if (position == 1)
        argument.kind = roll < 50 ? Kind::Number : roll < 70 ? Kind::String : static_cast<Kind>(random.Below(KindCount));
    else
        argument.kind = static_cast<Kind>(random.Below(KindCount));
    switch (argument.kind) {
    case Kind::Boolean: argument.boolean = random.Below(2) != 0; break;
    case Kind::Number: argument.number = RandomNumber(random); break;
    case Kind::String: argument.text = RandomString(random); break;
    case Kind::CFunction: argument.function = NeverCalled; break;
    case Kind::LightUserdata: argument.pointer = &LightTarget; break;
    default: break;
    }
    return argument;
}

Case Generate(uint64_t seed, long long index)
{
    Random mixer(seed);
    Random random(mixer.Next() ^ (static_cast<uint64_t>(index) * 0xD1B54A32D192ED03ull));
    Case c;
    const int count = static_cast<int>(random.Below(6));
    for (int i = 0; i < count; i++)
        c.arguments.push_back(RandomArgument(random, i));
    c.confirm = random.Below(2) != 0;
    c.throughModule = random.Below(static_cast<unsigned>(options.moduleShare)) == 0;
    return c;
}

std::string Describe(const Argument& a)
{
    char text[96];
    switch (a.kind) {
    case Kind::Nil: return "nil";
    case Kind::Boolean: return a.boolean ? "true" : "false";
    case Kind::Number: std::snprintf(text, sizeof text, "%.17g", a.number); return text;
    case Kind::String: {
        std::string shown;
        for (size_t i = 0; i < a.text.size() && i < 40; i++) {
            const unsigned char c = a.text[i];
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                shown += static_cast<char>(c);
            } else {
                std::snprintf(text, sizeof text, "\\%u", c);
                shown += text;
            }
        }
        std::snprintf(text, sizeof text, "\" (%zu bytes)", a.text.size());
        return "\"" + shown + (a.text.size() > 40 ? "..." : "") + text;
    }
    case Kind::EmptyTable: return "{}";
    case Kind::TableWithMetatable: return "{} with a metatable";
    case Kind::CFunction: return "a C function";
    case Kind::LightUserdata: return "a light userdata";
    case Kind::Userdata: return "a full userdata";
    case Kind::UserdataWithMetatable: return "a full userdata with a metatable";
    }
    return "?";
}

std::string Describe(const Case& c)
{
    std::string text = "Show(";
    for (size_t i = 0; i < c.arguments.size(); i++)
        text += (i ? ", " : "") + Describe(c.arguments[i]);
    return text + (c.confirm ? ") confirmed" : ") cancelled") + (c.throughModule ? " through the DLL" : " in-process");
}

// ---- the expected outcome ------------------------------------------------

// Lua's own conversions, asked of a scratch state: how a number becomes the
// face text and how a string becomes the size are Lua's affair, not the module's.
void LuaNumberText(lua_State* S, double number, char (&out)[64])
{
    lua_pushnumber(S, number);
    const char* text = lua_tostring(S, -1);
    std::snprintf(out, sizeof out, "%s", text);
    lua_settop(S, 0);
}

double LuaStringNumber(lua_State* S, const char* text, size_t length)
{
    lua_pushlstring(S, text, length);
    const double number = lua_tonumber(S, -1);
    lua_settop(S, 0);
    return number;
}

// The nearest integer, ties to even, INT_MIN when not representable.
int ExpectedPointSize(double size)
{
    if (!std::isfinite(size))
        return INT_MIN;
    const double nearest = std::nearbyint(size);  // the default mode rounds ties to even
    if (nearest < -Two31 || nearest > Two31 - 1)
        return INT_MIN;
    return static_cast<int>(nearest);
}

struct Expected {
    bool rejected = false;
    std::string error;
    std::string face;
    int size = 0;
    LOGFONTA font = {};
};

Expected Expect(const Case& c, lua_State* scratch, int dpi)
{
    Expected e;
    if (c.arguments.size() < 2) {
        e.rejected = true;
        e.error = std::string(HostSyntaxErrorPrefix) + "2 arguments required.";
        return e;
    }
    const Argument& face = c.arguments[0];
    if (face.kind != Kind::String && face.kind != Kind::Number) {
        e.rejected = true;
        e.error = std::string(HostSyntaxErrorPrefix) + "Argument 1 must be a string.";
        return e;
    }
    std::string text = face.text;
    if (face.kind == Kind::Number) {
        char number[64];
        LuaNumberText(scratch, face.number, number);
        text = number;
    }
    text = text.substr(0, text.find('\0'));
    e.face = text.substr(0, LF_FACESIZE - 1);

    const Argument& size = c.arguments[1];
    double points = 0;
    if (size.kind == Kind::Number)
        points = size.number;
    else if (size.kind == Kind::String)
        points = LuaStringNumber(scratch, size.text.data(), size.text.size());
    e.size = ExpectedPointSize(points);

    std::memcpy(e.font.lfFaceName, e.face.c_str(), e.face.size() + 1);
    if (e.size != 0)  // negated as unsigned: -INT_MIN wraps, as it does in the module
        e.font.lfHeight = static_cast<LONG>(0u - static_cast<unsigned>(MulDiv(e.size, dpi, 72)));
    return e;
}

// ---- one case ------------------------------------------------------------

struct Tally {
    long long rejected = 0, dialogs = 0, tables = 0, refused = 0, throughModule = 0, facesShown = 0;
};

class RandomArgumentsRun {
public:
    RandomArgumentsRun() : inProcessWatch_(WatchBegin(), WatchEnd())
    {
        testsupport::RegisterShow(state_, Route::InProcess);
        testsupport::RegisterShow(hosted_, Route::ThroughModule);
        testsupport::SpyOnChooser(Route::InProcess);
        testsupport::SpyOnChooser(Route::ThroughModule);
        dpi_ = testsupport::DisplayDpi();
        HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
        LOGFONTA any = {};
        any.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExA(display, &any, CollectFamily, reinterpret_cast<LPARAM>(&families_), 0);
        DeleteDC(display);
        // Everything from the first to the last of the module's globals is
        // watched but the two structures the dialog fills and ErrorText,
        // which is checked on its own.
        inProcessWatch_.Mask(&ChooserFont, sizeof ChooserFont);
        inProcessWatch_.Mask(&ChooserRequest, sizeof ChooserRequest);
        inProcessWatch_.Mask(ErrorText, ErrorTextSize);
        // A value below every call: the module must neither pop it nor leave anything above it.
        lua_pushstring(state_.get(), "sentinel");
    }

    Tally tally;

    // Empty when the case kept every invariant; else what it broke.
    std::string Run(long long index);

    // Lets the states drop the garbage of the cases so far.
    void Collect()
    {
        testsupport::CollectGarbage(state_.get());
        testsupport::CollectGarbage(hosted_.get());
        testsupport::CollectGarbage(scratch_.get());
    }

private:
    // The module's globals in this program: the chooser's structures and its
    // busy flag, the window lock's list, and the error text with its capacity.
    static const size_t ErrorTextSize = 1024;
    static const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }
    static const unsigned char* WatchBegin()
    {
        return std::min({Bytes(&ChooserFont), Bytes(&ChooserRequest), Bytes(ErrorText), Bytes(&ErrorTextCapacity),
                         Bytes(&DisabledWindowList)});
    }
    static const unsigned char* WatchEnd()
    {
        return std::max({Bytes(&ChooserFont + 1), Bytes(&ChooserRequest + 1), Bytes(ErrorText) + ErrorTextSize,
                         Bytes(&ErrorTextCapacity + 1), Bytes(&DisabledWindowList + 1)});
    }

    std::string CheckDialog(const Case& c, const Expected& e, const glyphhost::Value& result,
                            const dialogdriver::ScopedAnswer& driver);

    static std::string Folded(const char* text)
    {
        std::string folded = text;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    static int CALLBACK CollectFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM families)
    {
        reinterpret_cast<std::set<std::string>*>(families)->insert(Folded(font->lfFaceName));
        return 1;
    }

    std::set<std::string> families_;  // installed families, in lower case
    glyphhost::ScriptState state_;    // in-process calls, with a sentinel below them
    glyphhost::ScriptState hosted_;   // calls through the DLL
    glyphhost::ScriptState scratch_;  // Lua's own conversions
    reliability::MemoryWatch inProcessWatch_;
    std::unique_ptr<reliability::MemoryWatch> moduleWatch_;  // once the DLL's structures are known
    int dpi_ = 96;
};

std::string RandomArgumentsRun::Run(long long index)
{
    const Case c = Generate(options.seed, index);
    const Expected e = Expect(c, scratch_.get(), dpi_);
    LastChooserCall = testsupport::ChooserCall();
    const long metamethodCalls = testsupport::CountingMetamethodCalls();

    dialogdriver::Answer answer;
    answer.confirm = c.confirm;
    std::string problem;
    {
        dialogdriver::ScopedAnswer driver(answer);
        const glyphhost::ScriptState& state = c.throughModule ? hosted_ : state_;
        char errorTextBefore[ErrorTextSize] = {};
        if (c.throughModule) {
            tally.throughModule++;
            if (moduleWatch_)
                moduleWatch_->Take();
        } else {
            inProcessWatch_.Take();
            std::memcpy(errorTextBefore, ErrorText, ErrorTextSize);
        }
        lua_State* L = state.get();
        const int top = lua_gettop(L);
        const glyphhost::CallOutcome outcome = testsupport::CallShow(state, c.arguments);
        if (lua_gettop(L) != top || (!c.throughModule && (lua_type(L, 1) != LUA_TSTRING ||
                                                          std::strcmp(lua_tostring(L, 1), "sentinel") != 0)))
            return "the value below the call was changed or popped";
        if (outcome.status == glyphhost::CallOutcome::Status::LookupFailed)
            return "looking up Glyphtrove.Show failed";
        if (!c.throughModule) {
            const std::string changed = inProcessWatch_.Changes();
            if (!changed.empty())
                return "the module's globals around ChooserFont/ChooserRequest changed: " + changed;
            // A rejected call writes its message and NUL into ErrorText, nothing
            // past them; a dialog leaves ErrorText alone.
            const size_t written = e.rejected ? e.error.size() + 1 : 0;
            if (written > ErrorTextSize ||
                std::memcmp(ErrorText + written, errorTextBefore + written, ErrorTextSize - written) != 0)
                return "ErrorText changed past " + std::to_string(written) + " bytes";
            if (DisabledWindowList != nullptr)
                return "window lock records left behind";
        }

        if (testsupport::CountingMetamethodCalls() != metamethodCalls)
            return "a metamethod of an argument was called";
        const bool raised = outcome.status == glyphhost::CallOutcome::Status::Raised;
        if (!raised && outcome.results.size() != 1)
            return "the call left " + std::to_string(outcome.results.size()) + " values, not one";

        if (e.rejected) {
            tally.rejected++;
            if (!raised)
                return "returned instead of raising \"" + e.error + "\"";
            if (outcome.error.type != glyphhost::Value::Type::String || outcome.error.string != e.error)
                return "raised " + glyphhost::FormatValue(outcome.error) + ", expected \"" + e.error + "\"";
            if (LastChooserCall.calls != 0 || driver.dialogsAnswered() != 0)
                return "a rejected call showed the dialog";
            return std::string();
        }
        tally.dialogs++;
        if (raised)
            return "raised " + glyphhost::FormatValue(outcome.error) + " instead of showing the dialog";
        problem = CheckDialog(c, e, outcome.results[0], driver);
    }
    if (problem.empty() && c.throughModule && moduleWatch_) {
        const std::string changed = moduleWatch_->Changes();
        if (!changed.empty())
            problem = "memory around the DLL's chooser structures changed: " + changed;
    }
    if (c.throughModule && !moduleWatch_ && LastChooserCall.requestAddress != nullptr) {
        // From now on the bytes around the DLL's two structures are watched too.
        const unsigned char* request = reinterpret_cast<const unsigned char*>(LastChooserCall.requestAddress);
        const unsigned char* font = reinterpret_cast<const unsigned char*>(LastChooserCall.fontAddress);
        const unsigned char* low = std::min(request, font) - 1024 - 64;
        const unsigned char* high = std::max(request + sizeof(CHOOSEFONTA), font + sizeof(LOGFONTA)) + 64;
        moduleWatch_.reset(new reliability::MemoryWatch(low, high));
        moduleWatch_->Mask(request, sizeof(CHOOSEFONTA));
        moduleWatch_->Mask(font, sizeof(LOGFONTA));
    }
    return problem;
}

std::string RandomArgumentsRun::CheckDialog(const Case& c, const Expected& e, const glyphhost::Value& result,
                                            const dialogdriver::ScopedAnswer& driver)
{
    const testsupport::ChooserCall& call = LastChooserCall;
    if (call.calls != 1)
        return "ChooseFontA was called " + std::to_string(call.calls) + " times";
    if (driver.dialogsAnswered() != 1)
        return "the driver answered " + std::to_string(driver.dialogsAnswered()) + " dialogs";
    if (!c.throughModule && (call.requestAddress != &ChooserRequest || call.fontAddress != &ChooserFont))
        return "ChooseFontA was not given ChooserRequest and ChooserFont";

    // The preset, as ChooseFontA received it: every member named that differs
    // (the owner is the process's foreground window).
    CHOOSEFONTA request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = call.processForeground;
    request.lpLogFont = const_cast<LOGFONTA*>(call.fontAddress);
    request.Flags = 0x143;
    const std::string requestWrong = testsupport::ChooseFontDifferences(request, call.request);
    if (!requestWrong.empty())
        return "CHOOSEFONT preset wrong: " + requestWrong;
    const std::string fontWrong = testsupport::LogFontDifferences(e.font, call.font);
    if (!fontWrong.empty())
        return "LOGFONT preset wrong: " + fontWrong;

    // What the dialog showed.
    const dialogdriver::Observation& seen = driver.observed();
    if (!seen.opened || !seen.effectsShown)
        return "the dialog did not open with its effects shown";
    if (seen.owner != call.processForeground)
        return "the dialog's owner is not the process's foreground window";
    // A preset that names an installed family is what the dialog shows, with
    // the size the height stands for (the dialog matches names without case).
    if (families_.count(Folded(e.face.c_str())) != 0) {
        tally.facesShown++;
        const LONG height = e.font.lfHeight;
        if (Folded(seen.face.c_str()) != Folded(e.face.c_str()))
            return "the dialog shows the face \"" + seen.face + "\", not \"" + e.face + "\"";
        if (height > -100000 && height < 100000 &&
            seen.size != std::to_string(MulDiv(height < 0 ? -height : height, 72, dpi_)))
            return "the dialog shows the size \"" + seen.size + "\" for the height " + std::to_string(height);
    }

    // The answer. A dialog that refused OK (a box about its preset) was cancelled by the driver.
    const bool refused = !seen.error.empty();
    if (refused && (!c.confirm || seen.error.find("refused OK") == std::string::npos))
        return "dialog driver: " + seen.error;
    if (!c.confirm || refused) {
        tally.refused += refused ? 1 : 0;
        if (result.type != glyphhost::Value::Type::Nil)
            return "a cancelled dialog returned " + glyphhost::FormatValue(result);
        return std::string();
    }
    const glyphhost::Value& t = result;
    if (t.type != glyphhost::Value::Type::Table || t.entries.size() != 11 || t.hasMetatable)
        return "a confirmed dialog returned " + glyphhost::FormatValue(t);
    tally.tables++;
    using Type = glyphhost::Value::Type;
    const struct {
        const char* key;
        Type type;
    } fields[] = {{"Font", Type::String},        {"Size", Type::Number},       {"Bold", Type::Boolean},
                  {"Italics", Type::Boolean},    {"Underline", Type::Boolean}, {"StrikeOut", Type::Boolean},
                  {"ColorDecimal", Type::Number}, {"ColorRed", Type::Number},  {"ColorGreen", Type::Number},
                  {"ColorBlue", Type::Number},   {"ColorHex", Type::String}};
    for (const auto& f : fields) {
        const glyphhost::Value* v = t.Field(f.key);
        if (v == nullptr || v->type != f.type)
            return std::string("field ") + f.key + " missing or of the wrong type in " + glyphhost::FormatValue(t);
    }
    // The table reports what the dialog left in the module's structures.
    const CHOOSEFONTA& after = *call.requestAddress;
    const LOGFONTA& font = *call.fontAddress;
    const COLORREF colour = after.rgbColors;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    const bool consistent =
        t.Field("Font")->string == std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)) &&
        t.Field("Size")->number == after.iPointSize / 10 &&
        t.Field("Bold")->boolean == ((after.nFontType & BOLD_FONTTYPE) != 0) &&
        t.Field("Italics")->boolean == ((after.nFontType & ITALIC_FONTTYPE) != 0) &&
        t.Field("Underline")->boolean == (font.lfUnderline != 0) &&
        t.Field("StrikeOut")->boolean == (font.lfStrikeOut != 0) &&
        t.Field("ColorDecimal")->number == colour && t.Field("ColorRed")->number == GetRValue(colour) &&
        t.Field("ColorGreen")->number == GetGValue(colour) && t.Field("ColorBlue")->number == GetBValue(colour) &&
        t.Field("ColorHex")->string == hex;
    if (!consistent)
        return "the table does not match the dialog's result: " + glyphhost::FormatValue(t);
    return std::string();
}

// Seconds on the performance counter since `since`.
double SecondsSince(const LARGE_INTEGER& since)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - since.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// With the default options this runs in a few minutes under Wine; any count
// and seed can be asked for, and a share of them (--shard K/N):
//   reliability_tests --gtest_filter=RandomArguments.* --cases 1000000 --seed 7
TEST(RandomArguments, EveryCaseKeepsTheInvariants)
{
    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);
    RandomArgumentsRun run;
    const double setUp = SecondsSince(started);
    long long first = options.cases * (options.shard - 1) / options.shards;
    long long end = options.cases * options.shard / options.shards;
    if (options.onlyCase >= 0) {
        first = options.onlyCase;
        end = options.onlyCase + 1;
    }
    std::printf("random arguments: seed %llu, cases %lld to %lld", static_cast<unsigned long long>(options.seed),
                first, end - 1);
    if (options.shards > 1 && options.onlyCase < 0)
        std::printf(" (shard %d/%d of %lld cases)", options.shard, options.shards, options.cases);
    std::printf(" (replay one: --seed %llu --case I)\n", static_cast<unsigned long long>(options.seed));
    double dialogSeconds = 0, otherSeconds = 0;
    int failures = 0;
    for (long long i = first; i < end; i++) {
        LARGE_INTEGER caseStarted;
        QueryPerformanceCounter(&caseStarted);
        const long long dialogsBefore = run.tally.dialogs;
        const std::string problem = run.Run(i);
        (run.tally.dialogs != dialogsBefore ? dialogSeconds : otherSeconds) += SecondsSince(caseStarted);
        if (!problem.empty()) {
            ADD_FAILURE() << "seed " << options.seed << " case " << i << " (replay: --seed " << options.seed
                          << " --case " << i << "): " << Describe(Generate(options.seed, i)) << ": " << problem;
            if (++failures >= 25) {
                ADD_FAILURE() << "stopped after 25 failing cases";
                break;
            }
        }
        if (i % 256 == 255)
            run.Collect();
    }
    std::printf("random arguments: %lld rejected, %lld dialogs (%lld tables, %lld refused by the dialog, "
                "%lld showing an installed face), %lld cases through the DLL; %.1f s\n",
                run.tally.rejected, run.tally.dialogs, run.tally.tables, run.tally.refused, run.tally.facesShown,
                run.tally.throughModule, SecondsSince(started));
    // Where the time went: the cases that showed a dialog, the others, and the
    // set-up (loading the module, listing the installed families).
    std::printf("random arguments: %.1f s in dialog cases (%.1f ms each), %.1f s in the others, %.1f s set-up\n",
                dialogSeconds, run.tally.dialogs ? 1000 * dialogSeconds / run.tally.dialogs : 0.0, otherSeconds,
                setUp);
}
