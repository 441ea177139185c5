// The help exports, observed through a real shell association: .htm files
// (and folders) open with a small recorder program for the length of a test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "build_info.h"
#include "plugin_module.h"
#include "test_support.h"

#include <shellapi.h>

namespace {

void SetRegistryDefault(const std::string& key, const std::string& value)
{
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS)
        << key;
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

std::string RecorderPath()
{
    return testsupport::ExeFolder() + "shell_recorder.exe";
}

// What the module passed to ShellExecuteA. The spy sits in the module's import
// table and calls the real shell, so the association still runs; it shows the
// exact text, which the shell normalises before the program sees it.
struct ShellCall {
    int calls = 0;
    std::string verb, file;
    bool noParameters = false, noDirectory = false;
    int show = -1;
};
ShellCall LastShellCall;
decltype(&ShellExecuteA) RealShellExecute;

HINSTANCE WINAPI ShellExecuteSpy(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                 LPCSTR directory, INT show)
{
    LastShellCall.calls++;
    LastShellCall.verb = verb ? verb : "<null>";
    LastShellCall.file = file ? file : "<null>";
    LastShellCall.noParameters = parameters == nullptr;
    LastShellCall.noDirectory = directory == nullptr;
    LastShellCall.show = show;
    return RealShellExecute(owner, verb, file, parameters, directory, show);
}

const char* const AssociatedClasses[] = {"GlyphtroveTest.htm", "Folder", "Directory"};

class HelpTest : public ::testing::Test {
protected:
    const glyphhost::PluginModule module{testsupport::ModulePath()};
    testsupport::TempFolder temp;
    std::string record = temp.path() + "\\shell-record.txt";

    void SetUp() override
    {
        AssociateWith("\"" + RecorderPath() + "\" \"%1\"");
        LastShellCall = ShellCall();
        RealShellExecute = reinterpret_cast<decltype(&ShellExecuteA)>(testsupport::PatchImport(
            module.handle(), "shell32.dll", "ShellExecuteA", reinterpret_cast<void*>(ShellExecuteSpy)));
        ASSERT_NE(RealShellExecute, nullptr) << "the module does not import ShellExecuteA";
    }

    // The module handed exactly path to the shell, with "open", no
    // parameters, no working folder and SW_SHOWNORMAL.
    void ExpectShellGot(const std::string& path)
    {
        EXPECT_EQ(LastShellCall.calls, 1);
        EXPECT_EQ(LastShellCall.verb, "open");
        EXPECT_EQ(LastShellCall.file, path);
        EXPECT_TRUE(LastShellCall.noParameters);
        EXPECT_TRUE(LastShellCall.noDirectory);
        EXPECT_EQ(LastShellCall.show, SW_SHOWNORMAL);
    }

    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "GlyphtroveTest.htm");
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".htm");
    }

    // Every test sets the associations it relies on, whatever a previous
    // run left in the prefix.
    void AssociateWith(const std::string& command)
    {
        SetRegistryDefault(".htm", "GlyphtroveTest.htm");
        for (const char* cls : AssociatedClasses)
            SetRegistryDefault(std::string(cls) + "\\shell\\open\\command", command);
        SetEnvironmentVariableA("GLYPHTROVE_SHELL_RECORD", record.c_str());
    }

    // What the recorder wrote, waiting for it up to timeoutMs; when the
    // module never called the shell, nothing is on its way, and a look as long
    // as a check for nothing suffices (a wrong outcome fails in seconds).
    std::string Recorded(int timeoutMs = 15000)
    {
        if (LastShellCall.calls == 0 && timeoutMs > 1500)
            timeoutMs = 1500;
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            std::ifstream in(record, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty() && text.str().back() == '\n')
                return text.str();
            Sleep(50);
        }
        return "";
    }

    std::string Entry(const std::string& path) { return path + "|" + std::to_string(SW_SHOWNORMAL) + "\n"; }
};

std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    while (times-- > 0)
        out += piece;
    return out;
}

}  // namespace

TEST_F(HelpTest, PresentFileOfAnySizeIsHandedToTheShell)
{
    for (const char* contents : {"<html></html>", ""}) {
        std::remove(record.c_str());
        temp.WriteFile("Glyphtrove_Help.htm", contents);
        const std::string path = temp.path() + "\\Glyphtrove_Help.htm";
        LastShellCall = ShellCall();
        EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(temp.path().c_str(), nullptr), 1);
        ExpectShellGot(path);
        EXPECT_EQ(Recorded(), Entry(path)) << "the associated program opened the file";
    }
}

TEST_F(HelpTest, MissingFileGivesZeroWithoutTheShell)
{
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(temp.path().c_str(), nullptr), 0);
    EXPECT_EQ(module.exports().irPlg_ShowHelpForAction("Glyphtrove.Show", temp.path().c_str(), nullptr), 0);
    EXPECT_EQ(LastShellCall.calls, 0);
    EXPECT_EQ(Recorded(1500), "");
}

void* __cdecl NoMemory(size_t)
{
    return nullptr;
}

// Out of memory for the path: no help, as for a missing file, and no crash.
TEST_F(HelpTest, NoMemoryForThePathGivesZeroWithoutTheShell)
{
    temp.WriteFile("Glyphtrove_Help.htm", "<html></html>");
    void* const real = testsupport::PatchImport(module.handle(), GLYPHTROVE_CRT_DLL, "malloc",
                                                reinterpret_cast<void*>(NoMemory));
    ASSERT_NE(real, nullptr);
    const int shown = module.exports().irPlg_ShowHelpForPlugin(temp.path().c_str(), nullptr);
    testsupport::PatchImport(module.handle(), GLYPHTROVE_CRT_DLL, "malloc", real);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(LastShellCall.calls, 0);
}

TEST_F(HelpTest, FolderWithTheFileNameCountsAsPresent)
{
    const std::string path = temp.path() + "\\Glyphtrove_Help.htm";
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(temp.path().c_str(), nullptr), 1);
    ExpectShellGot(path);
    EXPECT_EQ(Recorded(), Entry(path));
}

TEST_F(HelpTest, ShellThatCannotOpenTheFileStillGivesOne)
{
    AssociateWith("\"Z:\\nonexistent\\glyphtrove\\viewer.exe\" \"%1\"");
    temp.WriteFile("Glyphtrove_Help.htm", "x");
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(temp.path().c_str(), nullptr), 1);
    ExpectShellGot(temp.path() + "\\Glyphtrove_Help.htm");
    EXPECT_EQ(Recorded(1500), "");
}

TEST_F(HelpTest, FolderEndingInBackslashGoesThroughUnchanged)
{
    temp.WriteFile("Glyphtrove_Help.htm", "x");
    const std::string folder = temp.path() + "\\";
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(folder.c_str(), nullptr), 1);
    ExpectShellGot(folder + "\\Glyphtrove_Help.htm");
    // The shell itself folds the two backslashes before the program sees the path.
    EXPECT_EQ(Recorded(), Entry(temp.path() + "\\Glyphtrove_Help.htm"));
}

TEST_F(HelpTest, NullFolderMeansTheRootOfTheCurrentDrive)
{
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(temp.path().c_str()));
    const std::string root = temp.path().substr(0, 2) + "\\Glyphtrove_Help.htm";
    DeleteFileA(root.c_str());

    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(nullptr, nullptr), 0);
    std::ofstream(root) << "x";
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(nullptr, nullptr), 1);
    ExpectShellGot("\\Glyphtrove_Help.htm");
    EXPECT_EQ(Recorded(), Entry(root));

    DeleteFileA(root.c_str());
    SetCurrentDirectoryA(previous);
}

TEST_F(HelpTest, AnyActionArgumentGivesTheSameOutcome)
{
    temp.WriteFile("Glyphtrove_Help.htm", "x");
    char garbage[] = "\x01\xff not an action";
    for (const char* action : {static_cast<const char*>(nullptr), "", "Glyphtrove.Show",
                               static_cast<const char*>(garbage)}) {
        std::remove(record.c_str());
        LastShellCall = ShellCall();
        EXPECT_EQ(module.exports().irPlg_ShowHelpForAction(action, temp.path().c_str(), nullptr), 1);
        ExpectShellGot(temp.path() + "\\Glyphtrove_Help.htm");
        EXPECT_EQ(Recorded(), Entry(temp.path() + "\\Glyphtrove_Help.htm"));
    }
}

// Paths past MAX_PATH: only their first 260 characters are tested, without
// one trailing backslash, and wildcards there keep their meaning. The shell
// still receives the whole path.
TEST_F(HelpTest, OnlyTheFirst260CharactersAreTested)
{
    // Folders padded with "\." up to an exact length; "p" or "pp" fixes the parity.
    auto padded = [&](size_t length) {
        std::string base = temp.path() + ((length - temp.path().size()) % 2 ? "\\pp" : "\\p");
        CreateDirectoryA(base.c_str(), nullptr);
        return base + Repeat("\\.", (length - base.size()) / 2);
    };

    // 259 characters: the test sees the folder and one backslash, which it drops.
    const std::string folder = padded(259);
    ASSERT_EQ(folder.size(), 259u);
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(folder.c_str(), nullptr), 1);

    // A wildcard at the 260th character matches the folder "sub".
    const std::string withWildcard = padded(256) + "\\su*" + "\\more\\than\\max\\path";
    CreateDirectoryA((padded(256) + "\\sub").c_str(), nullptr);
    ASSERT_EQ(withWildcard.substr(0, 260).back(), '*');
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(withWildcard.c_str(), nullptr), 1);
    EXPECT_EQ(LastShellCall.file, withWildcard + "\\Glyphtrove_Help.htm") << "the shell gets the whole path";

    // Nothing answers to the first 260 characters here.
    const std::string missing = padded(256) + "\\no*\\more\\than\\max\\path";
    EXPECT_EQ(module.exports().irPlg_ShowHelpForPlugin(missing.c_str(), nullptr), 0);
}
