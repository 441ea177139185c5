// Glyphtrove.Show's argument checks, called as a script calls it, through
// the real module: the plain messages, and the error each formatter gives.
#include <gtest/gtest.h>

#include <memory>

#include "formatter_cases.h"
#include "host_callbacks.h"
#include "plugin_module.h"
#include "script_state.h"
#include "test_support.h"

using glyphhost::CallOutcome;
using glyphhost::PluginModule;
using glyphhost::ScriptState;
using glyphhost::Value;

namespace {

int SomeFunction(lua_State*)
{
    return 0;
}

struct BadCall {
    const char* label;
    std::vector<Value> arguments;
    const char* plain;
};

const char* const CountMessage = "2 arguments required.";
const char* const FaceMessage = "Argument 1 must be a string.";

// Calls rejected before any dialog opens.
const std::vector<BadCall>& BadCalls()
{
    static const std::vector<BadCall> calls = {
        {"no arguments", {}, CountMessage},
        {"a face only", {Value::String("Arial")}, CountMessage},
        {"a nil only", {Value::Nil()}, CountMessage},
        {"nil face", {Value::Nil(), Value::Number(12)}, FaceMessage},
        {"true face", {Value::Boolean(true), Value::Number(12)}, FaceMessage},
        {"false face", {Value::Boolean(false), Value::Number(12)}, FaceMessage},
        {"table face", {Value::EmptyTable(), Value::Number(12)}, FaceMessage},
        {"table face with metamethods", {Value::TableWithMetatable(), Value::Number(12)}, FaceMessage},
        {"function face", {Value::CFunction(SomeFunction), Value::Number(12)}, FaceMessage},
        {"light userdata face", {Value::LightUserdata(nullptr), Value::Number(12)}, FaceMessage},
        {"nil face, string size, extra", {Value::Nil(), Value::String("12"), Value::Number(1)}, FaceMessage},
    };
    return calls;
}

std::unique_ptr<ScriptState> RegisteredState(const PluginModule& module)
{
    std::unique_ptr<ScriptState> state(new ScriptState);
    EXPECT_EQ(state->RegisterActions(module), 1);
    return state;
}

}  // namespace

TEST(ArgumentCheck, FormatterGetsThePlainMessageOnce)
{
    PluginModule module(testsupport::ModulePath());
    auto state = RegisteredState(module);
    state->SetFormatter(RecordingFormatter);
    // The counter sees a metamethod that is consulted: the __index of a lookup.
    state->SetGlobal("Probe", Value::TableWithMetatable());
    const long probed = HostMetamethodCalls();
    state->Call("Probe", "Show", {});
    ASSERT_EQ(HostMetamethodCalls(), probed + 1);

    const long metamethodCalls = HostMetamethodCalls();
    for (const BadCall& call : BadCalls()) {
        SCOPED_TRACE(call.label);
        Recorded = FormatterRecord();
        const CallOutcome outcome = state->CallShow(call.arguments);
        ASSERT_EQ(outcome.status, CallOutcome::Status::Raised);
        EXPECT_EQ(outcome.error.type, Value::Type::String);
        EXPECT_EQ(outcome.error.string, "recorded");
        EXPECT_EQ(Recorded.calls, 1);
        EXPECT_EQ(Recorded.arguments, 1);
        EXPECT_EQ(Recorded.type, LUA_TSTRING);
        EXPECT_STREQ(Recorded.message, call.plain);
        EXPECT_EQ(lua_gettop(state->get()), 0);
    }
    // No argument's metamethod (__tostring, __index, __concat...) was consulted.
    EXPECT_EQ(HostMetamethodCalls(), metamethodCalls);
}

TEST(ArgumentCheck, ErrorIsWhatTheFormatterMakesOfThePlainMessage)
{
    PluginModule module(testsupport::ModulePath());
    const long metamethodCalls = HostMetamethodCalls();
    const BadCall& noArguments = BadCalls()[0];
    const BadCall& tableFace = BadCalls()[6];
    for (const FormatterCase& formatter : FormatterCases()) {
        auto state = RegisteredState(module);
        formatter.install(*state);
        for (const BadCall* call : {&noArguments, &tableFace}) {
            SCOPED_TRACE(formatter.name + ", " + call->label);
            // The plug-in keeps the last text for the process: an earlier,
            // different one must not come back.
            auto primer = RegisteredState(module);
            primer->SetFormatter(RecordingFormatter);
            ASSERT_EQ(primer->CallShow({}).error.string, "recorded");

            const CallOutcome outcome = state->CallShow(call->arguments);
            ASSERT_EQ(outcome.status, CallOutcome::Status::Raised);
            ASSERT_EQ(outcome.error.type, Value::Type::String);
            EXPECT_EQ(outcome.error.string, formatter.Expected(call->plain));
            EXPECT_EQ(lua_gettop(state->get()), 0);
        }
    }
    // A GetSyntaxErrorString with a __call metamethod is not called.
    EXPECT_EQ(HostMetamethodCalls(), metamethodCalls);
}
