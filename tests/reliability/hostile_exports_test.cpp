// The exports called the way a careless host might: metadata queries with
// sizes around each text's length into buffers that end at an inaccessible
// page, and help with folders from 0 to 70,000 characters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include <shellapi.h>

#include "plugin_module.h"
#include "test_support.h"

namespace {

struct ShellCalls {
    int count = 0;
    std::string file;
};
ShellCalls Shell;

// Stands in for the shell: nothing is opened.
HINSTANCE WINAPI ShellExecuteStub(HWND, LPCSTR, LPCSTR file, LPCSTR, LPCSTR, INT)
{
    Shell.count++;
    Shell.file = file != nullptr ? file : "<null>";
    return reinterpret_cast<HINSTANCE>(42);
}

class HostileExportsTest : public ::testing::Test {
protected:
    glyphhost::PluginModule module{testsupport::ModulePath()};
};

}  // namespace

// A buffer of exactly min(size, length + 1) bytes before a guard page: a
// write past the text's terminator, or past a small size, faults at once.
// Sizes larger than the buffer (up to INT_MAX) show that only the text and
// its NUL are written, never the whole size.
TEST_F(HostileExportsTest, QueriesWriteNothingPastTheText)
{
    const glyphhost::ModuleExports& e = module.exports();
    const struct {
        const char* name;
        glyphhost::ModuleExports::Query query;
    } queries[] = {{"PluginName", e.irPlg_GetPluginName}, {"PluginVersion", e.irPlg_GetPluginVersion},
                   {"AuthorInfo", e.irPlg_GetAuthorInfo}, {"ActionXML", e.irPlg_GetPluginActionXML},
                   {"LuaVersion", e.irPlg_GetLuaVersion}};
    for (const auto& q : queries) {
        const std::string text = glyphhost::ReadModuleText(q.query, q.name);
        const int length = static_cast<int>(text.size());
        for (int size : {INT_MIN, -1, 0, 1, length - 1, length, length + 1, length + 2, 4096, INT_MAX}) {
            SCOPED_TRACE(std::string(q.name) + " size " + std::to_string(size));
            const size_t room = size <= 0 ? 1 : std::min<size_t>(static_cast<size_t>(size), text.size() + 1);
            testsupport::GuardedBuffer buffer(room);
            std::memset(buffer.data(), 'x', room);
            const int result = q.query(buffer.data(), size);
            if (size > length) {
                EXPECT_EQ(result, length);
                EXPECT_EQ(std::memcmp(buffer.data(), text.c_str(), text.size() + 1), 0);
            } else {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(std::string(buffer.data(), room), std::string(room, 'x')) << "written although refused";
            }
        }
    }
}

// Folders of any length: 0 for a missing file, no crash, the shell not
// asked; 1 and the shell asked for a folder that holds the file.
TEST_F(HostileExportsTest, HelpWithFoldersOfAnyLength)
{
    ASSERT_NE(testsupport::PatchImport(module.handle(), "shell32.dll", "ShellExecuteA",
                                       reinterpret_cast<void*>(ShellExecuteStub)),
              nullptr);
    testsupport::TempFolder temp;
    const std::string& base = temp.path();
    const glyphhost::ModuleExports& e = module.exports();

    for (size_t length : {0u, 1u, 259u, 260u, 261u, 4096u, 32767u, 32768u, 70000u}) {
        SCOPED_TRACE("folder of " + std::to_string(length) + " characters");
        // Inside the empty temporary folder where the length allows, else a
        // relative name that does not exist.
        const std::string folder = length > base.size() + 1 ? base + "\\" + std::string(length - base.size() - 1, 'q')
                                                            : std::string(length, 'q');
        ASSERT_EQ(folder.size(), length);
        Shell = ShellCalls();
        EXPECT_EQ(e.irPlg_ShowHelpForPlugin(folder.c_str(), nullptr), 0);
        EXPECT_EQ(e.irPlg_ShowHelpForAction("Glyphtrove.Show", folder.c_str(), nullptr), 0);
        EXPECT_EQ(Shell.count, 0);
    }

    // Folders that hold the file: the temporary folder, and one inside it
    // whose help path is 259 characters, the longest Windows allows.
    const std::string deep = base + "\\" + std::string(259 - 20 - base.size() - 1, 'd');
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr)) << deep;
    for (const std::string& folder : {base, deep}) {
        SCOPED_TRACE("folder " + folder);
        const std::string path = folder + "\\Glyphtrove_Help.htm";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        Shell = ShellCalls();
        EXPECT_EQ(e.irPlg_ShowHelpForPlugin(folder.c_str(), nullptr), 1);
        EXPECT_EQ(e.irPlg_ShowHelpForAction("Glyphtrove.Show", folder.c_str(), nullptr), 1);
        EXPECT_EQ(Shell.count, 2);
        EXPECT_EQ(Shell.file, path);
        DeleteFileA(path.c_str());
    }
}
