// Loading a module as the host does: the checks before LoadLibrary, the
// exports, and the reading of the metadata texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_info.h"
#include "module_files.h"
#include "plugin_module.h"
#include "plugin_texts.h"
#include "test_support.h"

using glyphhost::ModuleError;
using glyphhost::PluginModule;

TEST(ModuleLoad, RefusesEachBadFileNamingWhatIsWrong)
{
    testsupport::TempFolder folder;
    for (const BadModule& bad : MakeBadModules(folder)) {
        SCOPED_TRACE(bad.label);
        try {
            PluginModule module(bad.path);
            // Records the failure without leaving the test, so the remaining bad files are still
            // tried.
            ADD_FAILURE() << "loaded";
        } catch (const ModuleError& e) {
            EXPECT_EQ(e.kind(), bad.kind);
            const std::string message = e.what();
            EXPECT_NE(message.find(bad.path), std::string::npos) << message;
            EXPECT_NE(message.find(bad.message), std::string::npos) << message;
        }
        // Whatever was loaded on the way is released again.
        EXPECT_EQ(GetModuleHandleA(bad.path.c_str()), nullptr);
    }
}

// The DllMain of this module returns FALSE on DLL_PROCESS_ATTACH, which makes LoadLibrary fail
// with 1114, ERROR_DLL_INIT_FAILED.
TEST(ModuleLoad, LoadFailureCarriesTheSystemsReason)
{
    try {
        PluginModule module(testsupport::WindowsPath(REFUSING_MODULE));
        FAIL() << "loaded";
    } catch (const ModuleError& e) {
        EXPECT_NE(std::string(e.what()).find("(error 1114)"), std::string::npos) << e.what();
    }
}

TEST(ModuleLoad, ResolvesAllNineExportsOfTheRealModule)
{
    const std::string path = testsupport::ModulePath();
    PluginModule module(path);
    ASSERT_NE(module.handle(), nullptr);
    const glyphhost::ModuleExports& x = module.exports();
    ASSERT_EQ(glyphhost::ExportCount, 9);
    // Each field holds the address of the export it is named after.
#define EXPECT_RESOLVED(name, parameters)                                                           \
    EXPECT_NE(reinterpret_cast<void*>(x.name), nullptr) << #name;                                 \
    EXPECT_EQ(reinterpret_cast<void*>(x.name), reinterpret_cast<void*>(GetProcAddress(module.handle(), #name))) \
        << #name;
    // Expands to the two checks once for each export in the list. The null check matters: a field
    // left null would equal a null answer from GetProcAddress, and the comparison alone would
    // pass.
    GLYPHTROVE_EXPORTS(EXPECT_RESOLVED)
#undef EXPECT_RESOLVED
    EXPECT_EQ(module.PluginName(), "Glyphtrove");
    EXPECT_EQ(module.PluginVersion(), GLYPHTROVE_VERSION);
    EXPECT_EQ(module.LuaVersion(), "Lua 5.0.2");
    EXPECT_EQ(module.ActionXml().size(), static_cast<size_t>(ActionXMLLength));  // longer than the first buffer tried
    // rfind with position 0 can match only at the start, so this asks for a prefix.
    EXPECT_EQ(module.AuthorInfo().rfind("Glyphtrove Action Plugin\r\n", 0), 0u);
}

namespace {

// Global because a query is a plain function pointer and has no other way to hand its record to
// the test.
std::vector<int> SizesAsked;
char LongText[5001];

// Answers -1 while the buffer is too small. The 5000 characters need 5001 bytes with their
// terminator, but the length returned leaves the terminator out.
int __cdecl LongQuery(char* buffer, int size)
{
    SizesAsked.push_back(size);
    if (size <= 5000)
        return -1;
    std::memcpy(buffer, LongText, 5001);
    return 5000;
}

// Claims 10 characters, though the terminator stands after the third.
int __cdecl OverstatedLength(char* buffer, int)
{
    std::memcpy(buffer, "abc", 4);
    return 10;
}

// Fills the whole buffer and leaves no terminator; the greatest length that fits is size - 1.
int __cdecl NoRoomForTerminator(char* buffer, int size)
{
    std::memset(buffer, 'a', static_cast<size_t>(size));
    return size;
}

// Asks for more room at every size, so the reader has to give up at some point instead of growing
// forever.
int __cdecl NeverFits(char*, int)
{
    return -1;
}

// -2 is neither a length nor the -1 that asks for a larger buffer.
int __cdecl NegativeLength(char*, int)
{
    return -2;
}

}  // namespace

TEST(ModuleText, GrowsTheBufferUntilTheTextFits)
{
    std::memset(LongText, 'g', 5000);
    LongText[5000] = '\0';
    // Emptied first, since the comparison below covers the full list. Each size is four times the
    // last: 4096 is still short of 5001, and 16384 is the first that holds the text.
    SizesAsked.clear();
    EXPECT_EQ(glyphhost::ReadModuleText(LongQuery, "LongQuery"), std::string(5000, 'g'));
    EXPECT_EQ(SizesAsked, (std::vector<int>{256, 1024, 4096, 16384}));
}

TEST(ModuleText, RejectsAnswersThatBreakTheContract)
{
    const struct {
        const char* name;
        glyphhost::ModuleExports::Query query;
    } cases[] = {
        {"OverstatedLength", OverstatedLength},
        {"NoRoomForTerminator", NoRoomForTerminator},
        {"NeverFits", NeverFits},
        {"NegativeLength", NegativeLength},
    };
    for (const auto& c : cases) {
        try {
            glyphhost::ReadModuleText(c.query, c.name);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const ModuleError& e) {
            EXPECT_EQ(e.kind(), ModuleError::Kind::BadAnswer) << c.name;
            // The error text must begin with the name passed in, which tells the reader which
            // export gave the bad answer.
            EXPECT_EQ(std::string(e.what()).rfind(c.name, 0), 0u) << e.what();
        }
    }
}
