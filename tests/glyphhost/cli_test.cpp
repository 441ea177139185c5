// glyphhost run as a program: its commands, its errors and exit codes.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "build_info.h"
#include "module_files.h"
#include "plugin_texts.h"
#include "run_program.h"
#include "test_support.h"

TEST(Cli, HelpReadsLikeAManualPage)
{
    const ProgramResult help = RunGlyphhost({"--help"});
    EXPECT_EQ(help.exitCode, 0u);
    for (const char* section : {"NAME\n", "SYNOPSIS\n", "COMMANDS\n", "ARGUMENTS\n", "OPTIONS\n",
                                "ENVIRONMENT\n", "EXIT STATUS\n", "GLYPHTROVE_HEADLESS", "'\"12\"'"})
        EXPECT_TRUE(Contains(help.out, section)) << section;
    // Lines end in a bare line feed; a stream in text mode would have added carriage returns.
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    // --help after a command gives the same page and does not run the command, which here lacks
    // its arguments.
    EXPECT_EQ(RunGlyphhost({"show", "--help"}).out, help.out);
}

TEST(Cli, CommandLineErrorsExitWith2)
{
    // Each of these must be refused before a dialog opens, with stdout left empty. Among them are
    // options that contradict each other (--answer with --cancel, even when the answer is empty),
    // an unclosed quote, an option without its value, and options given to a command that does not
    // take them. Words after -- still count as arguments, so the four there are too many.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"show", "--bogus"},
        {"show", "--answer", "style=heavy", "Arial", "12"},
        {"show", "--answer=", "--cancel", "Arial", "12"},
        {"show", "\"open", "12"},
        {"show", "{1}", "12"},
        {"show", "--module"},
        {"info", "a.lmd", "b.lmd"},
        {"info", "--cancel"},
        {"help"},
        {"show", "--screenshot", "dialog.jpg", "Arial", "12"},
        {"show", "--screenshot", "dialog", "Arial", "12"},
        {"show", "Arial", "12", "extra"},
        {"show", "--cancel", "--", "Arial", "12", "x", "5"},
        {"show", "--answer", "size=10,5", "Arial", "12"},
        {"show", "--answer", "size=1e1", "Arial", "12"},
    };
    for (const auto& args : cases) {
        std::string line;
        // Joins the arguments only to name the failing case in the messages.
        for (const auto& arg : args)
            line += " " + arg;
        const ProgramResult result = RunGlyphhost(args);
        EXPECT_EQ(result.exitCode, 2u) << line;
        EXPECT_TRUE(Contains(result.err, "glyphhost --help")) << line << ": " << result.err;
        EXPECT_EQ(result.out, "") << line;
    }
}

TEST(Cli, InfoPrintsWhatTheHostReads)
{
    const ProgramResult info = RunGlyphhost({"info", testsupport::ModulePath()});
    ASSERT_EQ(info.exitCode, 0u) << info.err;
    const unsigned numbers[] = {GLYPHTROVE_VERSION_NUMBERS};
    const std::string fileVersion = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                                    std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
    // Each entry is looked for on its own, so their order in the output is not checked. The
    // entries that depend on GLYPHTROVE_TEST_BUILD are chosen when this test is compiled, so test
    // and module must come from the same kind of build.
    for (const std::string& line : std::vector<std::string>{
             "Exports:         all 9 resolved\n",
             "Plugin name:     Glyphtrove\n",
             "Plugin version:  " GLYPHTROVE_VERSION "\n",
             "Lua version:     Lua 5.0.2 (the host's Lua library: Lua 5.0.2)\n",
             "Author info:\n    Glyphtrove Action Plugin\n    Written by Glyphtrove Software\n",
             "    FILEVERSION        " + fileVersion + "\n",
             GLYPHTROVE_TEST_BUILD ? "    FILEFLAGS          VS_FF_SPECIALBUILD\n" : "    FILEFLAGS          0\n",
             GLYPHTROVE_TEST_BUILD
                 ? "Lua library:     " GLYPHTROVE_TEST_BUILD_NOTE "\n"
                   "                 TEST BUILD: this module must not be installed into a host\n"
                 : "Lua library:     Lua 5.0.2 release (a production build: no SpecialBuild mark)\n",
             "    ProductName        Glyphtrove Action Plugin\n",
             "    CompanyName        Glyphtrove Software\n",
             "    OriginalFilename   Glyphtrove.lmd\n",
             "    FileDescription    (empty)\n",
             "    E-Mail             support@glyphtrove.example\n",
             "    Web                https://www.glyphtrove.example/\n",
             "Action template (" + std::to_string(ActionXMLLength) + " characters):\n    <ActionTemplates>\n    <Action>\n",
             "    </ActionTemplates>\n",
         })
        EXPECT_TRUE(Contains(info.out, line)) << line;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the module line.
    EXPECT_EQ(info.out.rfind("Module:          " + testsupport::ModulePath() + "\n", 0), 0u) << info.out;
}

TEST(Cli, InfoFindsTheBuildTreesModuleByDefault)
{
    const ProgramResult info = RunGlyphhost({"info"});
    ASSERT_EQ(info.exitCode, 0u) << info.err;
    // The first line without its line feed, so that the comparison below is exact and would catch
    // anything after the path.
    const std::string first = info.out.substr(0, info.out.find('\n'));
    EXPECT_TRUE(Contains(first, "\\plugin\\Glyphtrove.lmd")) << first;
    // Named as a user would name it: its absolute path, no ".." in it.
    EXPECT_EQ(first, "Module:          " + testsupport::ModulePath());
}

TEST(Cli, ModuleErrorsExitWith3AndSayWhatIsWrong)
{
    testsupport::TempFolder folder;
    // The folder is declared before the loop and outlives it, so the files are still there when
    // glyphhost is started on each path.
    for (const BadModule& bad : MakeBadModules(folder)) {
        const ProgramResult info = RunGlyphhost({"info", bad.path});
        EXPECT_EQ(info.exitCode, 3u) << bad.label;
        EXPECT_TRUE(Contains(info.err, bad.message)) << bad.label << ": " << info.err;
        EXPECT_EQ(info.out, "") << bad.label;
    }
    // The show command must fail in the same way as info, before any dialog: a module that cannot
    // be loaded is exit 3, not the 1 of a rejected call.
    const ProgramResult show = RunGlyphhost({"show", "--module", folder.path() + "\\absent.lmd", "Arial", "12"});
    EXPECT_EQ(show.exitCode, 3u);
    EXPECT_TRUE(Contains(show.err, "no such file")) << show.err;
    // A path is named as it was written, not as the full Windows path.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", "absent.lmd"}, {"help", "--module", "absent.lmd", "."}}) {
        // The whole of stderr is compared, so a path expanded to its full form, or a second line,
        // would fail.
        const ProgramResult relative = RunGlyphhost(args);
        EXPECT_EQ(relative.exitCode, 3u) << args[0];
        EXPECT_EQ(relative.err, "glyphhost: absent.lmd: no such file\n") << args[0];
    }
}

// Calls the action rejects open no dialog: the error goes to stderr as the
// host's formatter made it, and nothing to stdout.
TEST(Cli, ShowReportsTheActionsErrorAndExitsWith1)
{
    // The error is given without the prefix "glyphhost syntax error: " and the line end, which the
    // check below adds. Unquoted nil, true, false and {} reach the action as Lua values and not as
    // text, hence its complaint about argument 1. The two calls with too few words show that
    // counting arguments is left to the action; only too many are refused by glyphhost itself.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"show"}, "2 arguments required."},
        {{"show", "Arial"}, "2 arguments required."},
        {{"show", "nil", "12"}, "Argument 1 must be a string."},
        {{"show", "true", "12"}, "Argument 1 must be a string."},
        {{"show", "{}", "12"}, "Argument 1 must be a string."},
        {{"show", "--module", testsupport::ModulePath(), "--", "false", "12"}, "Argument 1 must be a string."},
    };
    for (const auto& c : cases) {
        const ProgramResult result = RunGlyphhost(c.args);
        // Exit 1 is the action's own refusal, set apart from 2, where glyphhost could not accept
        // the command line.
        EXPECT_EQ(result.exitCode, 1u) << c.error;
        EXPECT_EQ(result.err, "glyphhost syntax error: " + c.error + "\n");
        EXPECT_EQ(result.out, "");
    }
}

// A face with spaces, unquoted, is the usual third word: the refusal says
// how to quote it, with the words given where the last one is the size.
TEST(Cli, ShowRefusesAThirdWordWithAHintToQuote)
{
    // The first hint would read the same if it were a fixed example; the second, with Liberation
    // Sans, proves that the words come from the command line. It also shows that an option and its
    // value are not part of the face. In the third the last word is a number too, but so is an
    // earlier one, and the hint falls back to the Times New Roman example.
    const struct {
        std::vector<std::string> args;
        std::string hint;
    } cases[] = {
        {{"show", "Times", "New", "Roman", "12"},
         "glyphhost: show takes FACE and SIZE, but was given 4 words: Times New Roman 12 "
         "(quote a face with spaces: show 'Times New Roman' 12)\n"},
        {{"show", "--answer", "", "Liberation", "Sans", "10.5"},
         "(quote a face with spaces: show 'Liberation Sans' 10.5)\n"},
        {{"show", "Arial", "12", "x", "5"}, "given 4 words: Arial 12 x 5 (quote a face with spaces: show 'Times New Roman' 12)\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = RunGlyphhost(c.args);
        EXPECT_EQ(result.exitCode, 2u) << result.err;
        EXPECT_TRUE(Contains(result.err, c.hint)) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(Cli, ScreenshotOtherThanPngIsRefusedByName)
{
    const ProgramResult result = RunGlyphhost({"show", "--cancel", "--screenshot", "dialog.JPG", "Arial", "12"});
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_TRUE(Contains(result.err, "the file name must end in .png, not \"dialog.JPG\"")) << result.err;
    // The face nil makes the action refuse the call, so no dialog opens and nothing is written to
    // this path. Exit 1 instead of 2 proves that the file name passed the check on the command
    // line.
    EXPECT_EQ(RunGlyphhost({"show", "--cancel", "--screenshot", "Z:\\nowhere\\dialog.PNG", "nil", "1"}).exitCode, 1u)
        << "an upper-case .PNG is a PNG name";
}

// Both exports, with the page the module looks for named, and what each
// handed to the shell (seen from the module's import of ShellExecuteA).
TEST(Cli, HelpReportsBothExportsAndThePathHandedOver)
{
    testsupport::TempFolder empty;
    // With no page in the folder neither export hands anything to the shell, and glyphhost ends
    // with 5.
    const ProgramResult missing = RunGlyphhost({"help", empty.path()});
    EXPECT_EQ(missing.exitCode, 5u) << missing.err;
    const std::string page = empty.path() + "\\Glyphtrove_Help.htm";
    EXPECT_EQ(missing.out, "irPlg_ShowHelpForPlugin: 0 (not shown: " + page + " does not exist)\n"
                           "irPlg_ShowHelpForAction: 0 (not shown: " + page + " does not exist)\n");

    testsupport::TempFolder folder;
    // The content does not matter: the page only has to exist under this name for the exports to
    // hand it over.
    const std::string present = folder.WriteFile("Glyphtrove_Help.htm", "<html></html>");
    const ProgramResult shown = RunGlyphhost({"help", folder.path()});
    EXPECT_EQ(shown.out, "irPlg_ShowHelpForPlugin: 1 (handed to the shell: open \"" + present + "\")\n"
                         "irPlg_ShowHelpForAction: 1 (handed to the shell: open \"" + present + "\")\n");
    // A prefix with no program for .htm files: the shell's refusal is told,
    // for each export, and is an exit status of its own.
    if (shown.err.empty()) {
        // With nothing on stderr the shell took the page both times. Which branch runs depends on
        // the machine, while the two lines on stdout are the same in both.
        EXPECT_EQ(shown.exitCode, 0u);
    } else {
        EXPECT_EQ(shown.exitCode, 7u) << shown.err;
        const std::string refusal = "glyphhost: the shell could not open " + present + ": ";
        EXPECT_EQ(shown.err.find(refusal), 0u) << shown.err;
        // Searching from position 1 skips the message found at 0, so a match means the refusal was
        // printed a second time, for the other export.
        EXPECT_NE(shown.err.find(refusal, 1), std::string::npos) << shown.err;
    }
}

// The real font dialog, answered by glyphhost through the dialog driver.
TEST(DialogCli, AnswersTheDialogAndPrintsTheChoice)
{
    // Every case must print its result on stdout, exit with 0 and say nothing on stderr.
    // ColorDecimal is a Windows colour value with blue in the highest byte, so blue is 255 * 65536
    // = 16711680, whereas ColorHex is written red first and gives 0000FF. The last case passes an
    // empty answer, which accepts the presets: face and size come back as given on the command
    // line.
    const struct {
        std::vector<std::string> args;
        // Variables set for the run. GLYPHTROVE_HEADLESS would make glyphhost cancel by itself,
        // but an explicit --answer, even an empty one, comes first, and the notice about it is not
        // printed either.
        std::vector<std::pair<std::string, std::string>> env;
        std::string out;
    } cases[] = {
        {{"show", "--cancel", "Arial", "12"}, {}, "nil\n"},
        // Faces and colours are found in any case, as the dialog's lists find them.
        {{"show", "--answer", "face=dejavu sans,size=14,style=bold,underline,color=BLUE", "Arial", "12"},
         {},
         "{ Font = \"DejaVu Sans\", Size = 14, Bold = true, Italics = false, Underline = true, "
         "StrikeOut = false, ColorDecimal = 16711680, ColorRed = 0, ColorGreen = 0, ColorBlue = 255, "
         "ColorHex = \"0000FF\" }\n"},
        // A fractional size, typed into the size box as a user types it,
        // comes back in whole points.
        {{"show", "--answer", "size=10.5", "Arial", "12"},
         {},
         "{ Font = \"Arial\", Size = 10, Bold = false, Italics = false, Underline = false, "
         "StrikeOut = false, ColorDecimal = 0, ColorRed = 0, ColorGreen = 0, ColorBlue = 0, "
         "ColorHex = \"000000\" }\n"},
        {{"show", "--answer", "", "'Liberation Serif'", "10"},
         {{"GLYPHTROVE_HEADLESS", "1"}},
         "{ Font = \"Liberation Serif\", Size = 10, Bold = false, Italics = false, Underline = false, "
         "StrikeOut = false, ColorDecimal = 0, ColorRed = 0, ColorGreen = 0, ColorBlue = 0, "
         "ColorHex = \"000000\" }\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = RunGlyphhost(c.args, c.env);
        EXPECT_EQ(result.exitCode, 0u) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// Nobody sees the dialog and nobody said how to answer: Cancel at once, in
// one line, said only when a dialog opened.
TEST(DialogCli, CancelsADialogNobodyCanSee)
{
    // The automatic Cancel is an ordinary outcome: exit 0 and nil, just as with --cancel. Only the
    // line on stderr tells the two apart.
    const ProgramResult result = RunGlyphhost({"show", "Arial", "12"}, {{"GLYPHTROVE_HEADLESS", "1"}});
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(result.out, "nil\n");
    EXPECT_EQ(result.err, "glyphhost: no display anyone can see (GLYPHTROVE_HEADLESS is set): "
                          "the dialog is answered with Cancel; --answer ITEMS chooses\n");
    // Here the action refuses the call before a dialog opens, so stderr must hold its error alone,
    // without the notice.
    const ProgramResult refused = RunGlyphhost({"show", "Arial"}, {{"GLYPHTROVE_HEADLESS", "1"}});
    EXPECT_EQ(refused.exitCode, 1u);
    EXPECT_EQ(refused.err, "glyphhost syntax error: 2 arguments required.\n");
}

// What the dialog could not be made to do: cancelled, exit 4, and why, with
// what would have worked.
TEST(DialogCli, SaysWhyTheDialogCouldNotBeAnswered)
{
    testsupport::TempFolder folder;
    // The folder in between is never made, so the picture cannot be written although the dialog
    // itself opens normally.
    const std::string unwritable = folder.path() + "\\no-such-folder\\dialog.png";
    // The options go between show and its two words. The expected text may be just the beginning
    // of the message: for the picture it stops before the reason, which is Windows' own wording.
    const struct {
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {{"--answer", "color=orange"},
         "glyphhost: the dialog: the colour list has no \"Orange\" (it has Black, Maroon, Green, Olive, Navy, "
         "Purple, Teal, Gray, Silver, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White); cancelled\n"},
        {{"--answer", "face=No Such Face"}, "glyphhost: the dialog: the face list has no \"No Such Face\"; cancelled\n"},
        {{"--cancel", "--screenshot", unwritable}, "glyphhost: the dialog: could not save " + unwritable + ": "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"Arial", "12"});
        const ProgramResult result = RunGlyphhost(args);
        // Exit 4 sets a dialog that could not be answered apart from a plain Cancel, which prints
        // the same nil but exits with 0.
        EXPECT_EQ(result.exitCode, 4u) << result.err;
        EXPECT_EQ(result.out, "nil\n");
        // substr stops at the end of a shorter string, so a missing or shortened message fails the
        // comparison and does not throw.
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    }
    // The reason for the picture is Windows' own, with its code.
    const ProgramResult unsaved = RunGlyphhost({"show", "--cancel", "--screenshot", unwritable, "Arial", "12"});
    EXPECT_TRUE(Contains(unsaved.err, "(error 3)\n")) << unsaved.err;  // ERROR_PATH_NOT_FOUND
}

TEST(DialogCli, SavesAPictureOfTheDialog)
{
    testsupport::TempFolder folder;
    const std::string picture = folder.path() + "\\dialog.png";
    const ProgramResult result = RunGlyphhost({"show", "--cancel", "--screenshot", picture, "Arial", "12"});
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    const std::string png = testsupport::ReadFileBytes(picture);
    // The first eight bytes are the signature every PNG file begins with. It holds no null byte,
    // so comparing with a plain literal covers all of it.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

namespace {

// Passed through EnumWindows to FindProcessDialog: processId is set by the caller, dialog is
// filled in by the callback and stays null when nothing matches.
struct DialogSearch {
    DWORD processId;
    HWND dialog;
};

// Called by EnumWindows for each top-level window until it returns FALSE, so the first match is
// kept. Checking the process keeps dialogs of other programs out, and #32770 is the class Windows
// gives to standard dialogs.
BOOL CALLBACK FindProcessDialog(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<DialogSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Room for 15 characters and a null. A longer class name is cut to 15 and so cannot be
    // mistaken for the six characters of #32770.
    char name[16];
    if (owner == search->processId && IsWindowVisible(window) &&
        GetClassNameA(window, name, sizeof name) && lstrcmpA(name, "#32770") == 0) {
        search->dialog = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Without an answer the dialog waits for the user, here played by the test:
// it cancels the dialog once the picture is there.
TEST(DialogCli, LeavesTheDialogToTheUserAndPicturesIt)
{
    testsupport::TempFolder folder;
    const std::string picture = folder.path() + "\\dialog.png";
    bool pictureSeen = false;
    bool dialogFound = false;
    // RunGlyphhost calls this with the process id while the program runs. It has to act from
    // outside, as glyphhost was given no answer and returns only when the dialog is closed. What
    // it saw is kept in the two flags and checked after the run.
    auto user = [&](unsigned long processId) {
        // Waits up to 300 * 100 ms, or 30 seconds, and leaves as soon as the file exists. If it
        // never appears, the search for the dialog still goes ahead, so the dialog gets closed and
        // the test fails on pictureSeen.
        for (int i = 0; i < 300 && !pictureSeen; i++) {
            Sleep(100);
            pictureSeen = GetFileAttributesA(picture.c_str()) != INVALID_FILE_ATTRIBUTES;
        }
        // The file can be seen from the moment it is created, which may be before its last bytes
        // are in it. Closing the dialog at once could end the program too early.
        Sleep(500);  // the picture is written by then
        DialogSearch search = {processId, nullptr};
        // EnumWindows returns only after its last callback, so a pointer to the local search is
        // valid throughout.
        EnumWindows(FindProcessDialog, reinterpret_cast<LPARAM>(&search));
        dialogFound = search.dialog != nullptr;
        // The message is the one the Cancel button sends. It is posted, not sent, so the test does
        // not wait for the other process to handle it.
        if (dialogFound)
            PostMessageA(search.dialog, WM_COMMAND, IDCANCEL, 0);
    };
    const ProgramResult result = RunGlyphhost({"show", "--screenshot", picture, "Arial", "12"}, {}, user);
    EXPECT_TRUE(pictureSeen);
    EXPECT_TRUE(dialogFound);
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(result.out, "nil\n");
    EXPECT_EQ(testsupport::ReadFileBytes(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
}
