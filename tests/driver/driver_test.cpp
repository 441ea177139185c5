// The dialog driver against the system font dialog, called directly.
#include <windows.h>
#include <commdlg.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "test_support.h"

using dialogdriver::Answer;
using dialogdriver::Cancel;
using dialogdriver::Pick;
using dialogdriver::ScopedAnswer;
using dialogdriver::Style;

namespace {

// A decoded image, filled by ReadPng. Rows follow one another without padding, three bytes a pixel
// in the order blue, green, red. At checks no range, so x must be below width and y below height.
struct Picture {
    UINT width = 0, height = 0;
    std::vector<BYTE> bgr;  // rows of width * 3 bytes
    COLORREF At(UINT x, UINT y) const
    {
        // In a picture 120 wide, pixel (60, 40) starts at byte (40 * 120 + 60) * 3 = 14580. Blue
        // is stored first, so the red that RGB wants as its first argument is p[2].
        const BYTE* p = &bgr[(y * width + x) * 3];
        return RGB(p[2], p[1], p[0]);
    }
};

// Reads a PNG with the system's decoder (WIC), independent of the encoder.
bool ReadPng(const std::string& path, Picture& picture)
{
    CoInitialize(nullptr);
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = false;
    std::wstring wide(path.begin(), path.end());
    // The && chain stops at the first call that fails, so each step can rely on the pointers made
    // before it. Pointers not reached stay null, which is why the releases below test each one.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                        nullptr, 0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&picture.width, &picture.height))) {
        // The row length is width * 3 with no rounding up to four bytes, which is what Picture::At
        // counts on. A picture of 120 by 80 takes 28800 bytes.
        picture.bgr.resize(picture.width * picture.height * 3);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, picture.width * 3,
                                             static_cast<UINT>(picture.bgr.size()), picture.bgr.data()));
    }
    // The interfaces have to be released before CoUninitialize, which may unload the code behind
    // them. This runs on failure too.
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    CoUninitialize();
    return ok;
}

// A font dialog run with ChooseFontA itself.
struct DirectRun {
    LOGFONTA font = {};
    CHOOSEFONTA request = {};
    BOOL result = FALSE;
    explicit DirectRun(DWORD flags = CF_EFFECTS, const char* face = "Liberation Sans", int height = -16,
                 COLORREF colour = RGB(0, 0, 0))
    {
        // Cuts a longer name to 31 characters and always ends it with a null.
        lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
        // A negative height asks for the character height without internal leading. At 96 dots per
        // inch the default of -16 is 16 * 72 / 96 = 12 points.
        font.lfHeight = height;
        request.lStructSize = sizeof request;
        // The dialog reads its presets from this member and writes the choice back into it. The
        // pointer refers to this very object, so a copied DirectRun would still point at the first
        // one's font.
        request.lpLogFont = &font;
        // Without CF_INITTOLOGFONTSTRUCT the dialog would ignore the face and height set above.
        request.Flags = flags | CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
        request.rgbColors = colour;
    }
    BOOL Show()
    {
        // Blocks until the dialog is closed, so a ScopedAnswer has to exist before Show is called,
        // or nothing would answer.
        result = ChooseFontA(&request);
        return result;
    }
};

}  // namespace

TEST(DialogDriver, PictureOfAWindowReadsBackWithItsPixels)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    // Three different channel values, so a picture with red and blue swapped would not match.
    cls.hbrBackground = CreateSolidBrush(RGB(10, 200, 30));
    cls.lpszClassName = "DriverPictureTest";
    RegisterClassA(&cls);
    // A popup without border or caption is all client area, so the brush should fill all 120 by 80
    // pixels, corners included.
    HWND window = CreateWindowA("DriverPictureTest", "picture", WS_POPUP | WS_VISIBLE, 40, 30, 120, 80,
                                nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    // Paints now instead of when the queue runs empty; the picture must not be taken of a window
    // still undrawn.
    UpdateWindow(window);
    testsupport::PumpMessages();

    testsupport::TempFolder folder;
    const std::string path = folder.path() + "\\window.png";
    ASSERT_TRUE(dialogdriver::SaveWindowPng(window, path));
    Picture picture;
    ASSERT_TRUE(ReadPng(path, picture));
    EXPECT_EQ(picture.width, 120u);
    EXPECT_EQ(picture.height, 80u);
    EXPECT_EQ(picture.At(60, 40), RGB(10, 200, 30));
    // The last pixel of the last row: a wrong row length or a picture cut short shows up here even
    // if the middle is right.
    EXPECT_EQ(picture.At(119, 79), RGB(10, 200, 30));
    std::string reason;
    // The folder "none" was never made inside the temporary folder, so Windows reports error 3,
    // path not found.
    EXPECT_FALSE(dialogdriver::SaveWindowPng(window, folder.path() + "\\none\\window.png", &reason));
    EXPECT_NE(reason.find("(error 3)"), std::string::npos) << reason;  // the path is not there
    DestroyWindow(window);
    EXPECT_FALSE(dialogdriver::SaveWindowPng(window, path, &reason));  // no window, no picture
    EXPECT_EQ(reason, "there is no such window");
}

TEST(DialogDriver, PictureOfTheFontDialogAsItOpened)
{
    Answer answer = Cancel();
    answer.screenshotPath = testsupport::ExeFolder() + "font_dialog.png";
    // A picture left by an earlier run would let ReadPng succeed below even if this run saved
    // none.
    DeleteFileA(answer.screenshotPath.c_str());
    RECT shown = {};
    // The size is taken while the dialog exists, since the handle is of no use once Show has
    // returned. It is held against the size of the picture.
    answer.whileOpen = [&](HWND dialog) { GetWindowRect(dialog, &shown); };
    ScopedAnswer driver(answer);
    DirectRun run;
    run.Show();
    EXPECT_EQ(driver.observed().error, "");

    Picture picture;
    ASSERT_TRUE(ReadPng(answer.screenshotPath, picture)) << answer.screenshotPath;
    EXPECT_EQ(picture.width, static_cast<UINT>(shown.right - shown.left));
    EXPECT_EQ(picture.height, static_cast<UINT>(shown.bottom - shown.top));
    // A drawn dialog: frame, face, text and the sample make many colours.
    std::vector<COLORREF> seen;
    // Looks at every third pixel of every third row and stops at eight different colours. A blank
    // picture would be scanned to its end and leave one.
    for (UINT y = 0; y < picture.height && seen.size() < 8; y += 3)
        for (UINT x = 0; x < picture.width && seen.size() < 8; x += 3)
            if (std::find(seen.begin(), seen.end(), picture.At(x, y)) == seen.end())
                seen.push_back(picture.At(x, y));
    EXPECT_GE(seen.size(), 8u);
}

TEST(DialogDriver, ReadsWhatTheDialogWasPresetWith)
{
    {
        ScopedAnswer driver(Cancel());
        // Height -19 is 19 * 72 / 96 = 14.25 points, which the dialog shows as size 14.
        DirectRun run(CF_EFFECTS, "DejaVu Sans", -19, RGB(0, 0, 255));
        EXPECT_FALSE(run.Show());
        const auto& seen = driver.observed();
        EXPECT_TRUE(seen.opened);
        EXPECT_EQ(seen.face, "DejaVu Sans");
        EXPECT_EQ(seen.size, "14");
        EXPECT_EQ(seen.style, "Regular");
        EXPECT_TRUE(seen.effectsShown);
        EXPECT_EQ(seen.colour, RGB(0, 0, 255));
        EXPECT_EQ(seen.error, "");
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        // ChooseFontA returns FALSE both for Cancel and for a failure; the extended error is 0
        // only for Cancel.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
    }
    {
        ScopedAnswer driver(Cancel());
        // Without CF_EFFECTS the dialog hides its underline, strikeout and colour controls, so
        // only face and size are compared here.
        DirectRun run(0, "Liberation Sans", -16, RGB(128, 0, 0));
        run.Show();
        EXPECT_EQ(driver.observed().face, "Liberation Sans");
        EXPECT_EQ(driver.observed().size, "12");
        EXPECT_FALSE(driver.observed().effectsShown);
    }
}

TEST(DialogDriver, AnswersAsAUserWould)
{
    // The first six fields are what the driver is told to pick; weight, italic and rgb are what
    // ChooseFontA should hand back for the style and colour name.
    struct Case {
        const char* face;
        Style style;
        int size;
        bool underline, strikeOut;
        const char* colour;
        LONG weight;
        BYTE italic;
        COLORREF rgb;
    } cases[] = {
        {"DejaVu Sans", Style::Bold, 14, true, false, "Olive", FW_BOLD, 0, RGB(128, 128, 0)},
        {"Liberation Sans", Style::Italic, 9, false, true, "Blue", FW_NORMAL, 1, RGB(0, 0, 255)},
        {"Liberation Serif", Style::BoldItalic, 72, true, true, "White", FW_BOLD, 1, RGB(255, 255, 255)},
        {"DejaVu Sans Mono", Style::Regular, 13, false, false, "Black", FW_NORMAL, 0, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        ScopedAnswer driver(Pick(c.face, c.style, c.size, c.underline, c.strikeOut, c.colour));
        // The preset colour, pure green, is the result of no case, so a colour the driver failed
        // to choose cannot pass.
        DirectRun run(CF_EFFECTS, "Liberation Sans", -16, RGB(0, 255, 0));
        ASSERT_TRUE(run.Show());
        EXPECT_EQ(driver.observed().error, "");
        EXPECT_STREQ(run.font.lfFaceName, c.face);
        EXPECT_EQ(run.font.lfWeight, c.weight);
        EXPECT_EQ(run.font.lfItalic, c.italic);
        EXPECT_EQ(run.font.lfUnderline != 0, c.underline);
        EXPECT_EQ(run.font.lfStrikeOut != 0, c.strikeOut);
        EXPECT_EQ(run.request.rgbColors, c.rgb);
        // iPointSize counts tenths of a point: 14 points come back as 140.
        EXPECT_EQ(run.request.iPointSize, c.size * 10);
        // Assumes a screen of 96 dots per inch. MulDiv rounds to nearest: 14 points give 18.67,
        // hence -19, and 13 points give 17.33, hence -17.
        EXPECT_EQ(run.font.lfHeight, -MulDiv(c.size, 96, 72));
    }
}

TEST(DialogDriver, CancelsWhatItCannotAnswerAndSaysWhy)
{
    // Each answer sets a single field and leaves the others at their defaults, so the error can
    // come from that field alone.
    struct Case {
        const char* name;
        DWORD flags;
        Answer answer;
        const char* errorPart;
    } cases[] = {
        {"unknown face", CF_EFFECTS, [] { Answer a; a.face = "No Such Face"; return a; }(), "No Such Face"},
        {"unknown colour", CF_EFFECTS, [] { Answer a; a.colour = "Mauve"; return a; }(), "Mauve"},
        {"hidden effects", 0, [] { Answer a; a.underline = true; return a; }(), "hides the effects"},
        {"size refused", CF_EFFECTS | CF_LIMITSIZE, [] { Answer a; a.size = 12; return a; }(),
         "when answered; the font dialog refused OK"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAnswer driver(c.answer);
        DirectRun run(c.flags);
        // These limits count only under CF_LIMITSIZE, which only the last case passes. There size
        // 12 lies below 20 and the dialog refuses OK; the other cases are not limited.
        run.request.nSizeMin = 20;
        run.request.nSizeMax = 30;
        // That Show returns at all matters as well: a dialog left open after a failed answer would
        // block the test.
        EXPECT_FALSE(run.Show());
        EXPECT_EQ(driver.dialogsAnswered(), 1);
        EXPECT_NE(driver.observed().error.find(c.errorPart), std::string::npos) << driver.observed().error;
    }
}

TEST(DialogDriver, CancelsASecondDialogOpenedWhileTheFirstIsOpen)
{
    Answer answer;
    // Starts as TRUE so that the check for FALSE below also proves that the inner dialog was run.
    BOOL inner = TRUE;
    // The inner Show runs inside the callback of the first dialog and blocks it. Unless the driver
    // cancels the second dialog, neither call returns.
    answer.whileOpen = [&](HWND) {
        DirectRun second;
        inner = second.Show();
    };
    ScopedAnswer driver(answer);
    DirectRun first;
    // The default answer confirms, so the first dialog still ends with OK although the second one
    // was cancelled and noted as an error.
    EXPECT_TRUE(first.Show());
    EXPECT_FALSE(inner);
    // The cancelled second dialog is not counted.
    EXPECT_EQ(driver.dialogsAnswered(), 1);
    EXPECT_NE(driver.observed().error.find("second font dialog"), std::string::npos) << driver.observed().error;
}
