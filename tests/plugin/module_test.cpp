// The module as a file and as a loaded library: its version resource, its
// entry point's notifications, and repeated loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "build_info.h"
#include "crt_imports.h"
#include "dialog_driver.h"
#include "pe_image.h"
#include "plugin_module.h"
#include "script_state.h"
#include "test_support.h"

namespace {

std::string VersionString(const std::vector<char>& info, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\000004E4\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        return "<missing>";
    return length > 0 ? std::string(value) : std::string();
}

std::vector<char> ReadVersionInfo(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, info.data()))
        info.clear();
    return info;
}

// The version resource as the host's tools see it, the same in both kinds
// but for the mark: a test build has the SpecialBuild flag and an entry that
// says what it is (a build on the stand-in, a checking build), a production
// build has no file flags and no such entry. Either names a C run-time other
// than msvcrt.dll in a Comments entry.
void ExpectVersionResource(const std::string& path, bool testBuild, const char* testKind = "stand-in")
{
    SCOPED_TRACE(path);
    const std::vector<char> info = ReadVersionInfo(path);
    ASSERT_FALSE(info.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The version's four numbers, two to a double word.
    const DWORD numbers[] = {GLYPHTROVE_VERSION_NUMBERS};
    const DWORD most = MAKELONG(numbers[1], numbers[0]), least = MAKELONG(numbers[3], numbers[2]);
    EXPECT_EQ(fixed->dwFileVersionMS, most);
    EXPECT_EQ(fixed->dwFileVersionLS, least);
    EXPECT_EQ(fixed->dwProductVersionMS, most);
    EXPECT_EQ(fixed->dwProductVersionLS, least);
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, testBuild ? DWORD(VS_FF_SPECIALBUILD) : 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 1252);

    EXPECT_EQ(VersionString(info, "ProductVersion"), GLYPHTROVE_VERSION);
    EXPECT_EQ(VersionString(info, "FileVersion"), GLYPHTROVE_VERSION);
    EXPECT_EQ(VersionString(info, "InternalName"), "Glyphtrove");
    EXPECT_EQ(VersionString(info, "OriginalFilename"), "Glyphtrove.lmd");
    EXPECT_EQ(VersionString(info, "FileDescription"), "");
    for (const char* name : {"ProductName", "CompanyName", "LegalCopyright", "E-Mail", "Web"}) {
        const std::string value = VersionString(info, name);
        EXPECT_NE(value, "<missing>") << name;
        EXPECT_FALSE(value.empty()) << name;
    }
    const std::string special = VersionString(info, "SpecialBuild");
    if (testBuild) {
        EXPECT_NE(special.find(testKind), std::string::npos) << special;
        EXPECT_NE(special.find("not for a host"), std::string::npos) << special;
    } else {
        EXPECT_EQ(special, "<missing>");
    }
    // A build for a host on another C run-time than msvcrt.dll names it.
    EXPECT_EQ(VersionString(info, "Comments"), GLYPHTROVE_CRT_DEFAULT ? "<missing>" : GLYPHTROVE_CRT_NOTE);
}

}  // namespace

// Both kinds of the resource, whichever kind this build is, and the module's
// own, marked as this build's kind.
TEST(ModuleFile, VersionResource)
{
    ExpectVersionResource(testsupport::WindowsPath(TEST_RESOURCE_DLL), true);
    ExpectVersionResource(testsupport::WindowsPath(PRODUCTION_RESOURCE_DLL), false);
    ExpectVersionResource(testsupport::ModulePath(), GLYPHTROVE_TEST_BUILD == 1,
                          GLYPHTROVE_CHECKING_BUILD ? "Checking build" : "stand-in");
}

// The maker's details agree with the author text the module hands out.
TEST(ModuleFile, VersionResourceAgreesWithTheAuthorText)
{
    const std::string path = testsupport::ModulePath();
    const std::vector<char> info = ReadVersionInfo(path);
    ASSERT_FALSE(info.empty());
    const glyphhost::PluginModule module(path);
    const std::string author = module.AuthorInfo();
    EXPECT_EQ(author.rfind(VersionString(info, "ProductName") + "\r\n", 0), 0u) << author;
    EXPECT_NE(author.find(VersionString(info, "Web")), std::string::npos);
    EXPECT_NE(author.find(VersionString(info, "CompanyName")), std::string::npos);
    EXPECT_NE(author.find(VersionString(info, "LegalCopyright")), std::string::npos);
}

// What loading prepares: the registration answers 1, and the first call a
// script gets wrong raises the host's formatted message, whole.
TEST(ModuleLifecycle, LoadPreparesTheRegistrationAndTheErrorText)
{
    const glyphhost::PluginModule module(testsupport::ModulePath());
    glyphhost::ScriptState state;
    EXPECT_EQ(state.RegisterActions(module), 1);
    const glyphhost::CallOutcome outcome = state.CallShow({});
    ASSERT_EQ(outcome.status, glyphhost::CallOutcome::Status::Raised);
    EXPECT_EQ(outcome.error.string, "glyphhost syntax error: 2 arguments required.");
}

namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

EntryPoint EntryPointOf(HMODULE module)
{
    auto base = reinterpret_cast<BYTE*>(module);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return reinterpret_cast<EntryPoint>(base + nt->OptionalHeader.AddressOfEntryPoint);
}

int CommonControlsRegistrations;

void WINAPI InitCommonControlsSpy()
{
    CommonControlsRegistrations++;
}

}  // namespace

// Each call Windows makes of the entry point: the reasons, and at attach and
// detach the reserved pointer NULL (LoadLibrary, FreeLibrary) or not (the
// module loaded with the program, the process ending). Made while a dialog
// is open, so that the window lock holds records: every call answers TRUE;
// the attach step registers the common controls, once; thread notifications
// do nothing, and the window disabled for the dialog is enabled when it
// closes; the detach step, either way, lets the records go and changes no
// window, so that window stays disabled. The C run-time's start-up code
// around the entry point ends the run-time at a process detach, and ends the
// program when it is ended twice, so each case has a copy of the module,
// loaded for it alone.
TEST(ModuleLifecycle, EntryPointAnswersEveryCallWindowsMakes)
{
    static int Reserved;
    const struct {
        const char* name;
        DWORD reason;
        LPVOID reserved;
        int registrations;
        bool enabledAfterTheDialog;
    } cases[] = {
        {"process attach, LoadLibrary", DLL_PROCESS_ATTACH, nullptr, 1, true},
        {"process attach, with the program", DLL_PROCESS_ATTACH, &Reserved, 1, true},
        {"thread attach", DLL_THREAD_ATTACH, nullptr, 0, true},
        {"thread detach", DLL_THREAD_DETACH, nullptr, 0, true},
        {"process detach, FreeLibrary", DLL_PROCESS_DETACH, nullptr, 0, false},
        {"process detach, the process ending", DLL_PROCESS_DETACH, &Reserved, 0, false},
    };
    const testsupport::TempFolder folder;
    HWND other = testsupport::CreateTopWindow("disabled during the dialog");
    HWND owner = testsupport::CreateTopWindow("owner");
    ASSERT_TRUE(testsupport::MakeForeground(owner));

    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = folder.path() + "\\Glyphtrove-" + std::to_string(++copies) + ".lmd";
        ASSERT_TRUE(CopyFileA(testsupport::ModulePath().c_str(), copy.c_str(), TRUE));
        BOOL answer = -1;
        bool disabledWhileOpen = false;
        {
            const glyphhost::PluginModule module(copy);
            const EntryPoint entry = EntryPointOf(module.handle());
            ASSERT_NE(testsupport::PatchImport(module.handle(), "comctl32.dll", "InitCommonControls",
                                               reinterpret_cast<void*>(InitCommonControlsSpy)),
                      nullptr)
                << "the module does not import InitCommonControls";
            glyphhost::ScriptState state;
            ASSERT_EQ(state.RegisterActions(module), 1);
            dialogdriver::Answer cancel;
            cancel.confirm = false;
            cancel.whileOpen = [&](HWND) {
                disabledWhileOpen = !IsWindowEnabled(other);
                CommonControlsRegistrations = 0;
                answer = entry(module.handle(), c.reason, c.reserved);
            };
            dialogdriver::ScopedAnswer driver(cancel);
            const glyphhost::CallOutcome outcome =
                state.CallShow({glyphhost::Value::String("Liberation Sans"), glyphhost::Value::Number(12)});
            EXPECT_EQ(outcome.status, glyphhost::CallOutcome::Status::Returned);
            EXPECT_EQ(driver.dialogsAnswered(), 1);
        }
        EXPECT_TRUE(disabledWhileOpen);
        EXPECT_EQ(answer, TRUE);
        EXPECT_EQ(CommonControlsRegistrations, c.registrations);
        EXPECT_EQ(IsWindowEnabled(other) != FALSE, c.enabledAfterTheDialog);
        EnableWindow(other, TRUE);
    }
    DestroyWindow(owner);
    DestroyWindow(other);
}

static DWORD WINAPI QuietThread(LPVOID)
{
    return 0;
}

// Threads starting and ending while the module is loaded reach its entry
// point with the thread notifications; those change nothing.
TEST(ModuleLifecycle, ThreadNotificationsChangeNothing)
{
    const glyphhost::PluginModule module(testsupport::ModulePath());
    const std::string before = module.AuthorInfo() + module.ActionXml();

    using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    auto base = reinterpret_cast<BYTE*>(module.handle());
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    auto entry = reinterpret_cast<EntryPoint>(base + nt->OptionalHeader.AddressOfEntryPoint);
    for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)})
        EXPECT_EQ(entry(module.handle(), reason, nullptr), TRUE);

    for (int i = 0; i < 20; i++) {
        HANDLE thread = CreateThread(nullptr, 0, QuietThread, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(module.AuthorInfo() + module.ActionXml(), before);
}

TEST(ModuleLifecycle, RepeatedLoadAndUnloadLeavesNoMemory)
{
    const std::string path = testsupport::ModulePath();
    // The DLLs the module imports stay loaded, as in a host that has them
    // anyway: each cycle loads and unloads the module itself, and whatever
    // it leaves behind in those DLLs adds up where the heaps show it.
    std::vector<HMODULE> imports;
    for (const std::string& dll : pe::ReadImportedDlls(path))
        imports.push_back(LoadLibraryA(dll.c_str()));
    for (HMODULE import : imports)
        ASSERT_NE(import, nullptr);
    auto cycle = [&](int times) {
        for (int i = 0; i < times; i++) {
            HMODULE module = LoadLibraryA(path.c_str());
            ASSERT_NE(module, nullptr);
            ASSERT_TRUE(FreeLibrary(module));
        }
    };
    cycle(20);  // warm-up: the loader's own first-time allocations

    // The measure sees a deliberate allocation of 100 KB.
    const size_t baseline = testsupport::HeapBytesInUse();
    void* probe = std::malloc(100 * 1024);
    std::memset(probe, 1, 100 * 1024);
    EXPECT_GE(testsupport::HeapBytesInUse(), baseline + 100 * 1024);
    std::free(probe);

    const size_t before = testsupport::HeapBytesInUse();
    cycle(1000);
    const size_t after = testsupport::HeapBytesInUse();
    EXPECT_LE(after, before) << "grew by " << (after - before) << " bytes over 1000 cycles";
    for (HMODULE import : imports)
        FreeLibrary(import);
}
