// Glyphtrove.Show end to end: the built Glyphtrove.lmd loaded by the host
// stand-in, the action called as a script calls it, the real dialog answered
// by the driver.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chooser_support.h"
#include "dialog_driver.h"
#include "plugin_module.h"
#include "script_state.h"
#include "test_support.h"

using dialogdriver::Answer;
using dialogdriver::Pick;
using dialogdriver::ScopedAnswer;
using dialogdriver::Style;
using glyphhost::CallOutcome;
using glyphhost::Value;

namespace {

// The module is loaded once and shared by the whole suite, while googletest builds a new fixture
// object, and with it a new state_, for each test. Nothing a test leaves in its script state
// reaches the next one. Each state_ is also gone before TearDownTestSuite deletes the module its
// action came from.
class ShowModule : public testing::Test {
protected:
    static void SetUpTestSuite() { module_ = new glyphhost::PluginModule(testsupport::ModulePath()); }
    static void TearDownTestSuite()
    {
        delete module_;
        module_ = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so no test calls Show on a
    // state where registration did not give 1.
    void SetUp() override { ASSERT_EQ(state_.RegisterActions(*module_), 1); }

    CallOutcome Show(const std::vector<Value>& arguments) { return state_.CallShow(arguments); }

    static glyphhost::PluginModule* module_;
    glyphhost::ScriptState state_;
};

glyphhost::PluginModule* ShowModule::module_;

std::vector<Value> Args(const char* face, double size)
{
    return {Value::String(face), Value::Number(size)};
}

}  // namespace

TEST_F(ShowModule, ConfirmedChoiceComesBackAsATableOfElevenKeys)
{
    struct Case {
        const char* name;
        const char* face;
        Style style;
        int size;
        bool effects;
        const char* colour;
        bool bold, italics;
        // The decimal value keeps red in the lowest byte and blue in the third, as a COLORREF
        // does, while the hex text runs red, green, blue. Pure blue is therefore 255 * 65536 =
        // 16711680 in one form and "0000FF" in the other, so swapped channels show up.
        double decimal, red, green, blue;
        const char* hex;
    } cases[] = {
        {"bold italic, underlined, struck out, blue", "DejaVu Sans", Style::BoldItalic, 14, true, "Blue", true,
         true, 16711680, 0, 0, 255, "0000FF"},
        {"black regular", "Liberation Serif", Style::Regular, 10, false, "Black", false, false, 0, 0, 0, 0,
         "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver has to exist before Show is called, because Show does not return until the
        // dialog is closed. c.effects goes in twice, and both Underline and StrikeOut are expected
        // to equal it. Neither case picks the face or size passed to Show, so a table that merely
        // echoed the arguments would fail.
        ScopedAnswer driver(Pick(c.face, c.style, c.size, c.effects, c.effects, c.colour));
        const CallOutcome outcome = Show(Args("Liberation Sans", 12));
        ASSERT_EQ(outcome.status, CallOutcome::Status::Returned);
        EXPECT_EQ(driver.observed().error, "");
        ASSERT_EQ(outcome.results.size(), 1u);
        const Value& table = outcome.results[0];
        ASSERT_EQ(table.type, Value::Type::Table);
        EXPECT_EQ(table.entries.size(), 11u);

        // A missing or wrongly typed key is reported by name and replaced by a default Value, so
        // the remaining keys are still compared and no null pointer is followed.
        auto field = [&](const char* key, Value::Type type) {
            const Value* value = table.Field(key);
            EXPECT_TRUE(value != nullptr && value->type == type) << key;
            return value != nullptr && value->type == type ? *value : Value();
        };
        EXPECT_EQ(field("Font", Value::Type::String).string, c.face);
        EXPECT_EQ(field("Size", Value::Type::Number).number, c.size);
        EXPECT_EQ(field("Bold", Value::Type::Boolean).boolean, c.bold);
        EXPECT_EQ(field("Italics", Value::Type::Boolean).boolean, c.italics);
        EXPECT_EQ(field("Underline", Value::Type::Boolean).boolean, c.effects);
        EXPECT_EQ(field("StrikeOut", Value::Type::Boolean).boolean, c.effects);
        EXPECT_EQ(field("ColorDecimal", Value::Type::Number).number, c.decimal);
        EXPECT_EQ(field("ColorRed", Value::Type::Number).number, c.red);
        EXPECT_EQ(field("ColorGreen", Value::Type::Number).number, c.green);
        EXPECT_EQ(field("ColorBlue", Value::Type::Number).number, c.blue);
        EXPECT_EQ(field("ColorHex", Value::Type::String).string, c.hex);
    }
}

TEST_F(ShowModule, CancelGivesExactlyOneNil)
{
    ScopedAnswer driver(Answer{false});
    const CallOutcome outcome = Show(Args("Liberation Sans", 12));
    ASSERT_EQ(outcome.status, CallOutcome::Status::Returned);
    // A call refused while another dialog is open gives nil too, so the nil counts as a cancel
    // only if a dialog was really answered.
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].type, Value::Type::Nil);
}

TEST_F(ShowModule, DialogIsPresetWithTheRoundedSize)
{
    // The two halves tell the rounding rules apart: 10.5 goes down to 10 and 11.5 up to 12, each
    // to its even neighbour. Rounding halves up would show 11 for the first, and cutting off the
    // fraction would show 11 for the second. The last case passes the size as a string, hence the
    // Value member.
    struct Case {
        Value size;
        const char* shown;
    } cases[] = {
        {Value::Number(10.5), "10"},
        {Value::Number(11.5), "12"},
        {Value::String("14"), "14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ScopedAnswer driver(Answer{false});
        const CallOutcome outcome = Show({Value::String("DejaVu Sans"), c.size});
        ASSERT_EQ(outcome.status, CallOutcome::Status::Returned);
        EXPECT_EQ(driver.observed().face, "DejaVu Sans");
        EXPECT_EQ(driver.observed().size, c.shown);
        EXPECT_TRUE(driver.observed().effectsShown);
        EXPECT_EQ(driver.observed().colour, RGB(0, 0, 0));
    }
}

TEST_F(ShowModule, OwnerAndLockWhileTheDialogIsOpen)
{
    HWND a = choosertest::CreateTopWindow("A");
    HWND b = choosertest::CreateTopWindow("B");
    ASSERT_TRUE(choosertest::MakeForeground(b));
    // Starts as true so that the test fails if whileOpen is never run.
    bool aEnabledDuring = true;
    Answer answer;
    answer.confirm = false;
    answer.whileOpen = [&](HWND) { aEnabledDuring = IsWindowEnabled(a) != FALSE; };
    {
        ScopedAnswer driver(answer);
        Show(Args("Liberation Sans", 12));
        EXPECT_EQ(driver.observed().owner, b);
    }
    // The modal dialog itself disables just its owner, b, so a being disabled is the work of the
    // thread window lock.
    EXPECT_FALSE(aEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(ShowModule, ACallFromInsideTheOpenDialogGivesNil)
{
    CallOutcome inner;
    Answer answer;
    answer.face = "DejaVu Sans";
    answer.style = Style::Bold;
    // The nested call runs on the same script state while the outer one is still waiting for its
    // dialog. Its face and size differ from the outer call's, so a mix-up would show in the outer
    // result.
    answer.whileOpen = [&](HWND) { inner = Show(Args("Liberation Serif", 30)); };
    ScopedAnswer driver(answer);
    const CallOutcome outer = Show(Args("Liberation Sans", 12));

    ASSERT_EQ(inner.status, CallOutcome::Status::Returned);
    ASSERT_EQ(inner.results.size(), 1u);
    EXPECT_EQ(inner.results[0].type, Value::Type::Nil);
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    EXPECT_EQ(driver.observed().error, "");
    ASSERT_EQ(outer.status, CallOutcome::Status::Returned);
    ASSERT_EQ(outer.results.size(), 1u);
    const Value* font = outer.results[0].Field("Font");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->string, "DejaVu Sans");
    // The answer sets a face and a style but no size, so the 12 given to the outer call must come
    // through the dialog unchanged, not the 30 of the inner call.
    EXPECT_EQ(outer.results[0].Field("Size")->number, 12);
    EXPECT_TRUE(outer.results[0].Field("Bold")->boolean);
}
