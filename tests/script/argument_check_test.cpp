// Glyphtrove.Show's argument checks, called as a script calls it, by either
// route: the plain messages, and the error that each formatter gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_info.h"
#include "dialog_driver.h"
#include "formatter_cases.h"
#include "host_callbacks.h"
#include "lua_arguments.h"
#include "script_state.h"
#include "show_route.h"
#include "test_support.h"

using glyphhost::CallOutcome;
using glyphhost::ScriptState;
using glyphhost::Value;
using testsupport::Argument;
using testsupport::Route;

namespace {

int SomeFunction(lua_State*)
{
    return 0;
}

struct BadCall {
    const char* label;
    testsupport::Arguments arguments;
    const char* plain;
};

const char* const CountMessage = "2 arguments required.";
const char* const FaceMessage = "Argument 1 must be a string.";

// Calls rejected before any dialog opens.
const std::vector<BadCall>& BadCalls()
{
    static int LightTarget;
    static const std::vector<BadCall> calls = {
        {"no arguments", {}, CountMessage},
        {"a face only", {Argument::String("Arial")}, CountMessage},
        {"a nil only", {Argument::Nil()}, CountMessage},
        {"nil face", {Argument::Nil(), Argument::Number(12)}, FaceMessage},
        {"true face", {Argument::Boolean(true), Argument::Number(12)}, FaceMessage},
        {"false face", {Argument::Boolean(false), Argument::Number(12)}, FaceMessage},
        {"table face", {Argument::EmptyTable(), Argument::Number(12)}, FaceMessage},
        {"table face with metamethods", {Argument::TableWithMetatable(), Argument::Number(12)}, FaceMessage},
        {"function face", {Argument::CFunction(SomeFunction), Argument::Number(12)}, FaceMessage},
        {"light userdata face", {Argument::LightUserdata(&LightTarget), Argument::Number(12)}, FaceMessage},
        {"userdata face with metamethods", {Argument::UserdataWithMetatable(), Argument::Number(12)}, FaceMessage},
        {"nil face, string size, extra", {Argument::Nil(), Argument::String("12"), Argument::Number(1)},
         FaceMessage},
    };
    return calls;
}

const BadCall& NoArguments()
{
    return BadCalls()[0];
}
const BadCall& AFaceOnly()
{
    return BadCalls()[1];
}
const BadCall& TableFace()
{
    return BadCalls()[6];
}

// The raised text, or what came instead.
std::string Raised(const CallOutcome& outcome)
{
    if (outcome.status != CallOutcome::Status::Raised)
        return outcome.status == CallOutcome::Status::Returned ? "<returned>" : "<look-up failed>";
    if (outcome.error.type != Value::Type::String)
        return "<raised " + glyphhost::FormatValue(outcome.error) + ">";
    return outcome.error.string;
}

class ArgumentCheck : public testing::TestWithParam<Route> {
protected:
    ScriptState state;

    void SetUp() override { ASSERT_EQ(testsupport::RegisterShow(state, GetParam()), 1); }
};

}  // namespace

TEST_P(ArgumentCheck, FormatterGetsThePlainMessageOnce)
{
    state.SetFormatter(RecordingFormatter);
    // The counter sees a metamethod that is consulted: the __index of a lookup.
    testsupport::SetGlobal(state, "Probe", Argument::TableWithMetatable());
    const long probed = testsupport::CountingMetamethodCalls();
    testsupport::Call(state, "Probe", "Show", {});
    ASSERT_EQ(testsupport::CountingMetamethodCalls(), probed + 1);

    const long metamethodCalls = testsupport::CountingMetamethodCalls();
    for (const BadCall& call : BadCalls()) {
        SCOPED_TRACE(call.label);
        Recorded = FormatterRecord();
        const CallOutcome outcome = testsupport::CallShow(state, call.arguments);
        EXPECT_EQ(Raised(outcome), "recorded");
        EXPECT_EQ(Recorded.calls, 1);
        EXPECT_EQ(Recorded.arguments, 1);
        EXPECT_EQ(Recorded.type, LUA_TSTRING);
        EXPECT_STREQ(Recorded.message, call.plain);
        EXPECT_EQ(lua_gettop(state.get()), 0);
    }
    // No argument's metamethod (__tostring, __index, __concat...) was consulted.
    EXPECT_EQ(testsupport::CountingMetamethodCalls(), metamethodCalls);
}

// Each formatter in place for two rejected calls, then the host's formatter
// back for two more, which must get the right messages again.
TEST_P(ArgumentCheck, ErrorIsWhatTheFormatterMakesOfThePlainMessage)
{
    const long metamethodCalls = testsupport::CountingMetamethodCalls();
    for (const FormatterCase& formatter : FormatterCases()) {
        SCOPED_TRACE(formatter.name);
        ScriptState faulty;
        ASSERT_EQ(testsupport::RegisterShow(faulty, GetParam()), 1);
        formatter.install(faulty);
        // The plug-in keeps the last text for the process: an earlier,
        // different one must not come back.
        state.SetFormatter(RecordingFormatter);
        auto prime = [&] { ASSERT_EQ(Raised(testsupport::CallShow(state, {})), "recorded"); };

        prime();
        EXPECT_EQ(Raised(testsupport::CallShow(faulty, NoArguments().arguments)),
                  FormatterCase::Fill(formatter.first, NoArguments().plain));
        prime();
        EXPECT_EQ(Raised(testsupport::CallShow(faulty, TableFace().arguments)),
                  FormatterCase::Fill(formatter.next, TableFace().plain))
            << "the next call";
        EXPECT_EQ(lua_gettop(faulty.get()), 0);

        faulty.SetFormatter(HostFormatSyntaxError);
        const std::string hosted = HostSyntaxErrorPrefix;
        EXPECT_EQ(Raised(testsupport::CallShow(faulty, AFaceOnly().arguments)), hosted + AFaceOnly().plain)
            << "after the fault";
        EXPECT_EQ(Raised(testsupport::CallShow(faulty, TableFace().arguments)), hosted + TableFace().plain)
            << "after the fault";
    }
    // A GetSyntaxErrorString with a __call metamethod is not called.
    EXPECT_EQ(testsupport::CountingMetamethodCalls(), metamethodCalls);
}

namespace {

int RaisingCalls;

int RaisingFormatter(lua_State* L)
{
    RaisingCalls++;
    lua_pushstring(L, "the formatter failed");
    return lua_error(L);
}

// Moves the global Debug (or Debug's GetSyntaxErrorString) behind an
// __index table: reachable by an ordinary lookup only.
void BehindIndex(lua_State* L, int owner, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, owner);
    lua_newtable(L);  // the metatable
    lua_pushstring(L, "__index");
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -5);
    lua_rawset(L, -3);
    lua_rawset(L, -3);
    lua_setmetatable(L, owner);
    lua_pushstring(L, name);
    lua_pushnil(L);
    lua_rawset(L, owner);
    lua_pop(L, 1);
}

}  // namespace

// A formatter that fails is called once, and its error goes nowhere.
TEST_P(ArgumentCheck, AFailingFormatterIsCalledOnce)
{
    state.SetFormatter(RaisingFormatter);
    for (const BadCall& call : BadCalls()) {
        SCOPED_TRACE(call.label);
        RaisingCalls = 0;
        EXPECT_EQ(Raised(testsupport::CallShow(state, call.arguments)), call.plain);
        EXPECT_EQ(RaisingCalls, 1);
    }
}

// The host's formatter is found by ordinary lookups: through an __index of
// the globals, and of the table Debug.
TEST_P(ArgumentCheck, FormatterIsFoundThroughIndexMetamethods)
{
    lua_State* L = state.get();
    state.SetFormatter(HostFormatSyntaxError);
    lua_pushstring(L, "Debug");
    lua_rawget(L, LUA_GLOBALSINDEX);
    BehindIndex(L, lua_gettop(L), "GetSyntaxErrorString");
    lua_pop(L, 1);
    BehindIndex(L, LUA_GLOBALSINDEX, "Debug");
    EXPECT_EQ(Raised(testsupport::CallShow(state, {})), std::string(HostSyntaxErrorPrefix) + CountMessage);
}

char* __cdecl NoCopy(const char*)
{
    return nullptr;
}

namespace {

// The checks of the module as it is loaded: a test that replaces one of its
// imports runs by that route alone.
class ArgumentCheckOfTheModule : public ArgumentCheck {};

}  // namespace

// No memory for the copy of the face: Lua's own memory error, and no dialog.
TEST_P(ArgumentCheckOfTheModule, NoMemoryForTheFaceRaisesLuasMemoryError)
{
    const HMODULE module = testsupport::BuiltModule().handle();
    void* const real = testsupport::PatchImport(module, GLYPHTROVE_CRT_DLL, "_strdup", reinterpret_cast<void*>(NoCopy));
    ASSERT_NE(real, nullptr);
    dialogdriver::ScopedAnswer driver(dialogdriver::Cancel());  // a dialog that opens all the same is cancelled
    const CallOutcome outcome = testsupport::CallShow(state, {Argument::String("Arial"), Argument::Number(12)});
    testsupport::PatchImport(module, GLYPHTROVE_CRT_DLL, "_strdup", real);
    EXPECT_EQ(Raised(outcome), "not enough memory");
    EXPECT_EQ(driver.dialogsAnswered(), 0);
}

INSTANTIATE_TEST_SUITE_P(InProcess, ArgumentCheck, testing::Values(Route::InProcess));
INSTANTIATE_TEST_SUITE_P(ThroughModule, ArgumentCheck, testing::Values(Route::ThroughModule));
INSTANTIATE_TEST_SUITE_P(ThroughModule, ArgumentCheckOfTheModule, testing::Values(Route::ThroughModule));
