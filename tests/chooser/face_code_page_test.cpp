// Face names in the system's ANSI code page: the preset and the choice keep
// their bytes, and a name longer than the field is cut before the first
// character that does not fit whole. The program runs once under code page
// 932 (Japanese, double-byte) and once under 1252 (single-byte), from the
// locale its ctest entry sets; each test fails under any other code page.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chooser_support.h"
#include "code_page_932.h"
#include "dialog_driver.h"
#include "font_chooser.h"

using choosertest::ChooserRun;
using choosertest::RunChooser;
using dialogdriver::Answer;
using dialogdriver::Cancel;
using testsupport::IpaGothic;
using testsupport::Me;
using testsupport::Repeated;

namespace {

// "ｱ" in code page 932: a single-byte character above 0x7F.
const char HalfWidthA = '\xB1';

// The text of a LF_FACESIZE field: up to its NUL, or all of it.
std::string FieldText(const char (&field)[LF_FACESIZE])
{
    return std::string(field, strnlen(field, LF_FACESIZE));
}

struct CutCase {
    const char* name;
    std::string face;
    size_t keptUnder932;  // bytes of face kept, under code page 932
    size_t keptUnder1252;
};

std::vector<CutCase> CutCases()
{
    return {
        // 32 bytes; the 31st begins a two-byte character, which cannot be kept whole.
        {"31st byte a first byte", "IPA " + Repeated(Me, 14), 30, 31},
        // 33 bytes; the 31st ends a two-byte character (and is a first-byte value too).
        {"31st byte a second byte", "IPA" + Repeated(Me, 15), 31, 31},
        // 31 bytes fit, whatever the last one is: the name is copied whole.
        {"fits, ending in a first byte", "IPA " + Repeated(Me, 13) + "\x83", 31, 31},
        // Bytes above 0x7F that begin no two-byte character are characters of their own.
        {"single-byte characters above 0x7F", std::string(40, HalfWidthA), 31, 31},
    };
}

class FaceNameCut : public testing::TestWithParam<UINT> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), GetParam()) << "the ctest entry sets the locale for this code page";
    }

    size_t Kept(const CutCase& c) const { return GetParam() == 932 ? c.keptUnder932 : c.keptUnder1252; }
};

}  // namespace

// The preset that the dialog gets, and the accessor's copy of a field that
// the dialog filled to its last byte.
TEST_P(FaceNameCut, PresetAndChoiceKeepWholeCharacters)
{
    const ChooserRun shortRun = RunChooser(Cancel(), "A", 12, CF_EFFECTS);
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.name);
        const std::string kept = c.face.substr(0, Kept(c));
        const ChooserRun run = RunChooser(Cancel(), c.face.c_str(), 12, CF_EFFECTS);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(FieldText(run.font.lfFaceName), kept);
        EXPECT_EQ(run.afterFont, shortRun.afterFont) << "written past the structure";

        // As many bytes as the field holds, with no NUL when the face is longer.
        const size_t held = c.face.size() < LF_FACESIZE ? c.face.size() + 1 : LF_FACESIZE;
        std::memcpy(ChooserFont.lfFaceName, c.face.data(), held);
        char face[LF_FACESIZE];
        FaceName(face);
        EXPECT_EQ(std::string(face), kept);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePage932, FaceNameCut, testing::Values(932u));
INSTANTIATE_TEST_SUITE_P(CodePage1252, FaceNameCut, testing::Values(1252u));

// A Japanese face that the machine has: the dialog shows the preset as it
// was given, and the choice comes back in the same bytes, kept or picked.
TEST(JapaneseFace, ComesBackByteForByte)
{
    ASSERT_EQ(GetACP(), 932u) << "the ctest entry sets the locale for code page 932";
    Answer keep;  // OK on the preset
    const ChooserRun kept = RunChooser(keep, IpaGothic.c_str(), 12, CF_EFFECTS);
    ASSERT_TRUE(kept.confirmed) << kept.seen.error;
    EXPECT_EQ(kept.seen.face, IpaGothic);
    char face[LF_FACESIZE];
    FaceName(face);
    EXPECT_EQ(std::string(face), IpaGothic);

    Answer pick;
    pick.face = IpaGothic;
    const ChooserRun picked = RunChooser(pick, "Liberation Sans", 12, CF_EFFECTS);
    ASSERT_TRUE(picked.confirmed) << picked.seen.error;
    FaceName(face);
    EXPECT_EQ(std::string(face), IpaGothic);
}
