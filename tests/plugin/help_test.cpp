// The help exports, observed through a real shell association: .htm files
// (and folders) open with a small recorder program for the length of a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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
    HWND owner = nullptr;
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
    LastShellCall.owner = owner;
    LastShellCall.verb = verb ? verb : "<null>";
    LastShellCall.file = file ? file : "<null>";
    LastShellCall.noParameters = parameters == nullptr;
    LastShellCall.noDirectory = directory == nullptr;
    LastShellCall.show = show;
    return RealShellExecute(owner, verb, file, parameters, directory, show);
}

// What the existence test asked of Windows: the paths FindFirstFileA got,
// the handles it gave back, and the handles FindClose got.
struct Searches {
    std::vector<std::string> paths;
    std::vector<HANDLE> found, closed;
};
Searches LastSearches;
decltype(&FindFirstFileA) RealFindFirstFile;
decltype(&FindClose) RealFindClose;

HANDLE WINAPI FindFirstFileSpy(LPCSTR path, LPWIN32_FIND_DATAA data)
{
    LastSearches.paths.push_back(path ? path : "<null>");
    const HANDLE search = RealFindFirstFile(path, data);
    if (search != INVALID_HANDLE_VALUE)
        LastSearches.found.push_back(search);
    return search;
}

BOOL WINAPI FindCloseSpy(HANDLE search)
{
    LastSearches.closed.push_back(search);
    return RealFindClose(search);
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
        LastSearches = Searches();
        RealFindFirstFile = reinterpret_cast<decltype(&FindFirstFileA)>(testsupport::PatchImport(
            module.handle(), "kernel32.dll", "FindFirstFileA", reinterpret_cast<void*>(FindFirstFileSpy)));
        RealFindClose = reinterpret_cast<decltype(&FindClose)>(testsupport::PatchImport(
            module.handle(), "kernel32.dll", "FindClose", reinterpret_cast<void*>(FindCloseSpy)));
        ASSERT_NE(RealFindFirstFile, nullptr) << "the module does not import FindFirstFileA";
        ASSERT_NE(RealFindClose, nullptr) << "the module does not import FindClose";
    }

    // The module handed exactly path to the shell, with the owner, "open",
    // no parameters, no working folder and SW_SHOWNORMAL.
    void ExpectShellGot(const std::string& path, HWND owner = nullptr)
    {
        EXPECT_EQ(LastShellCall.calls, 1);
        EXPECT_EQ(LastShellCall.owner, owner);
        EXPECT_EQ(LastShellCall.verb, "open");
        EXPECT_EQ(LastShellCall.file, path);
        EXPECT_TRUE(LastShellCall.noParameters);
        EXPECT_TRUE(LastShellCall.noDirectory);
        EXPECT_EQ(LastShellCall.show, SW_SHOWNORMAL);
    }

    // The existence test searched for probe alone and closed the search it
    // got back, or found nothing and closed nothing.
    void ExpectSearched(const std::string& probe, bool found)
    {
        EXPECT_EQ(LastSearches.paths, std::vector<std::string>{probe});
        ASSERT_EQ(LastSearches.found.size(), found ? 1u : 0u);
        EXPECT_EQ(LastSearches.closed, LastSearches.found) << "FindClose gets the search FindFirstFileA gave";
    }

    void TearDown() override
    {
        if (RealFindFirstFile != nullptr)
            testsupport::PatchImport(module.handle(), "kernel32.dll", "FindFirstFileA",
                                     reinterpret_cast<void*>(RealFindFirstFile));
        if (RealFindClose != nullptr)
            testsupport::PatchImport(module.handle(), "kernel32.dll", "FindClose", reinterpret_cast<void*>(RealFindClose));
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

// What Windows receives: the owner window reaches the shell as the host gave
// it, by either export; the existence test searches for the first 260
// characters of the help path without one trailing backslash, and closes
// the search it gets back (and none when nothing was found).
TEST_F(HelpTest, WindowsGetsTheOwnerTheProbeAndTheSearchBack)
{
    HWND window = testsupport::CreateTopWindow("help owner", 0);
    ASSERT_NE(window, nullptr);
    const std::string present = temp.path() + "\\present";
    const std::string missing = temp.path() + "\\missing";
    ASSERT_TRUE(CreateDirectoryA(present.c_str(), nullptr));
    std::ofstream(present + "\\Glyphtrove_Help.htm") << "x";
    // 259 characters and the backslash of the file name: the probe is the folder.
    std::string long259 = temp.path() + "\\";
    long259 += std::string(259 - long259.size(), 'f');
    ASSERT_TRUE(CreateDirectoryA(long259.c_str(), nullptr));
    // 258 characters and a backslash, then the file name's: one of the two
    // goes, and the probe that ends in the other finds nothing.
    const std::string long258 = long259.substr(0, 258);
    ASSERT_TRUE(CreateDirectoryA(long258.c_str(), nullptr));

    const struct {
        const char* name;
        bool forAction;
        HWND owner;
        std::string folder;
        std::string probe;
        bool found;
    } cases[] = {
        {"a window, for the plug-in", false, window, present, present + "\\Glyphtrove_Help.htm", true},
        {"a window, for the action", true, window, present, present + "\\Glyphtrove_Help.htm", true},
        {"no window, for the action", true, nullptr, present, present + "\\Glyphtrove_Help.htm", true},
        {"missing, for the plug-in", false, window, missing, missing + "\\Glyphtrove_Help.htm", false},
        {"a folder of 259 characters", false, window, long259, long259, true},
        {"a folder of 258 characters and a backslash", false, window, long258 + "\\", long258 + "\\", false},
    };
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastShellCall = ShellCall();
        LastSearches = Searches();
        const std::string path = c.folder + "\\Glyphtrove_Help.htm";
        const glyphhost::ModuleExports& e = module.exports();
        const int shown = c.forAction ? e.irPlg_ShowHelpForAction("Glyphtrove.Show", c.folder.c_str(), c.owner)
                                      : e.irPlg_ShowHelpForPlugin(c.folder.c_str(), c.owner);
        EXPECT_EQ(shown, c.found ? 1 : 0);
        ExpectSearched(c.probe, c.found);
        if (c.found)
            ExpectShellGot(path, c.owner);
        else
            EXPECT_EQ(LastShellCall.calls, 0);
        if (path.size() < MAX_PATH)
            opened += LastShellCall.calls;
    }
    // The programs the shell started (for the paths it can open) have
    // written their lines before the folder goes.
    std::string lines;
    for (int waited = 0; waited <= 15000 && std::count(lines.begin(), lines.end(), '\n') < opened; waited += 50) {
        Sleep(50);
        std::ifstream in(record, std::ios::binary);
        lines.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), opened) << lines;
    DestroyWindow(window);
}
