// Glyphtrove.Show with face names in the system's ANSI code page, by either
// route: a Japanese face comes back in the bytes the script gave, and a face
// longer than the dialog's field reaches ChooseFontA cut before the first
// character that does not fit whole. The program runs once under code page
// 932 (Japanese, double-byte) and once under 1252 (single-byte), from the
// locale its ctest entry sets; each test fails under any other code page.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "code_page_932.h"
#include "dialog_driver.h"
#include "lua_arguments.h"
#include "script_state.h"
#include "show_route.h"

using dialogdriver::Answer;
using dialogdriver::Cancel;
using dialogdriver::ScopedAnswer;
using glyphhost::CallOutcome;
using glyphhost::Value;
using testsupport::Argument;
using testsupport::Route;
using testsupport::IpaGothic;
using testsupport::Me;
using testsupport::Repeated;

namespace {


struct Setting {
    Route route;
    UINT codePage;
};

void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << (setting.route == Route::InProcess ? "in process" : "through the module") << ", code page "
         << setting.codePage;
}

std::string SettingName(const testing::TestParamInfo<Setting>& info)
{
    return info.param.route == Route::InProcess ? "InProcess" : "ThroughModule";
}

class ShowFace : public testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), GetParam().codePage) << "the ctest entry sets the locale for this code page";
        testsupport::SpyOnChooser(GetParam().route);
        ASSERT_EQ(testsupport::RegisterShow(state, GetParam().route), 1);
        testsupport::LastChooserCall = testsupport::ChooserCall();
    }

    // Glyphtrove.Show(face, 12): the one result, or Nil with a failure.
    Value Show(const std::string& face)
    {
        const CallOutcome outcome =
            testsupport::CallShow(state, {Argument::String(face), Argument::Number(12)});
        EXPECT_EQ(outcome.status, CallOutcome::Status::Returned) << glyphhost::FormatValue(outcome.error);
        EXPECT_EQ(outcome.results.size(), 1u);
        return outcome.results.empty() ? Value() : outcome.results[0];
    }

    // The face that ChooseFontA was given last.
    static std::string FaceGiven()
    {
        const char* field = testsupport::LastChooserCall.font.lfFaceName;
        return std::string(field, strnlen(field, LF_FACESIZE));
    }

    glyphhost::ScriptState state;
};

class ShowJapaneseFace : public ShowFace {};

}  // namespace

// The script's text is the face up to its first NUL; of a longer one, the
// whole characters that fit in 31 bytes reach the dialog.
TEST_P(ShowFace, ALongFaceReachesTheDialogInWholeCharacters)
{
    const struct {
        const char* name;
        std::string face;
        size_t keptUnder932, keptUnder1252;
    } cases[] = {
        // 32 bytes; the 31st begins a two-byte character.
        {"31st byte a first byte", "IPA " + Repeated(Me, 14), 30, 31},
        // 33 bytes; the 31st ends a two-byte character.
        {"31st byte a second byte", "IPA" + Repeated(Me, 15), 31, 31},
        // A Lua string of 40 bytes whose text ends at its NUL, after 31
        // bytes: the text fits and is passed whole.
        {"a NUL after 31 bytes", "IPA " + Repeated(Me, 13) + "\x83" + std::string(1, '\0') + "\x53" + Me + Me + Me,
         31, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LastChooserCall = testsupport::ChooserCall();
        ScopedAnswer driver(Cancel());
        EXPECT_EQ(Show(c.face).type, Value::Type::Nil);
        EXPECT_EQ(testsupport::LastChooserCall.calls, 1);
        EXPECT_EQ(FaceGiven(), c.face.substr(0, GetParam().codePage == 932 ? c.keptUnder932 : c.keptUnder1252));
    }
}

// The dialog opens on the face as the script wrote it, and the result's Font
// is the same bytes, whether the face was kept or picked from the list.
TEST_P(ShowJapaneseFace, RoundTripsByteForByte)
{
    {
        ScopedAnswer driver{Answer()};  // OK on the preset
        const Value kept = Show(IpaGothic);
        EXPECT_EQ(driver.observed().error, "");
        EXPECT_EQ(FaceGiven(), IpaGothic);
        EXPECT_EQ(driver.observed().face, IpaGothic);
        ASSERT_EQ(kept.type, Value::Type::Table);
        ASSERT_NE(kept.Field("Font"), nullptr);
        EXPECT_EQ(kept.Field("Font")->string, IpaGothic);
    }
    Answer pick;
    pick.face = IpaGothic;
    ScopedAnswer driver(pick);
    const Value picked = Show("Liberation Sans");
    EXPECT_EQ(driver.observed().error, "");
    ASSERT_EQ(picked.type, Value::Type::Table);
    ASSERT_NE(picked.Field("Font"), nullptr);
    EXPECT_EQ(picked.Field("Font")->string, IpaGothic);
}

INSTANTIATE_TEST_SUITE_P(CodePage932, ShowFace,
                         testing::Values(Setting{Route::InProcess, 932}, Setting{Route::ThroughModule, 932}),
                         SettingName);
INSTANTIATE_TEST_SUITE_P(CodePage1252, ShowFace,
                         testing::Values(Setting{Route::InProcess, 1252}, Setting{Route::ThroughModule, 1252}),
                         SettingName);
INSTANTIATE_TEST_SUITE_P(CodePage932, ShowJapaneseFace,
                         testing::Values(Setting{Route::InProcess, 932}, Setting{Route::ThroughModule, 932}),
                         SettingName);
