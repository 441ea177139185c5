// The C run-time DLLs of a program or module, read from its import table,
// and glyphhost info --host-exe, on a host executable of each kind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "build_info.h"
#include "crt_imports.h"
#include "pe_image.h"
#include "run_program.h"
#include "test_support.h"

using pe::CRuntimeDlls;
using pe::CRuntimeOf;
using pe::ModuleError;
using pe::ReadImportedDlls;
using Crts = std::vector<std::string>;

namespace {

// One host executable and what its import table should yield. Both tests that walk the table
// compare crts as a whole vector, so the number, order and lower-case spelling of its entries all
// count.
struct HostFixture {
    // Besides labelling failures, the name picks out the "ucrt" host for its extra API-set check.
    const char* name;
    // Passed through testsupport::WindowsPath before it is opened or handed to glyphhost.
    const char* path;
    Crts crts;  // the C run-times it imports
};

// Covers the three shapes a host can have: one run-time DLL, none (an empty list) and two. A new
// row is picked up by both the import test and the glyphhost info test.
const HostFixture HostFixtures[] = {
    {"msvcrt", CRT_HOST_MSVCRT, {"msvcrt.dll"}},
    {"msvcr71", CRT_HOST_MSVCR71, {"msvcr71.dll"}},
    {"msvcr100", CRT_HOST_MSVCR100, {"msvcr100.dll"}},
    {"msvcr120", CRT_HOST_MSVCR120, {"msvcr120.dll"}},
    {"ucrt", CRT_HOST_UCRT, {"ucrtbase.dll"}},
    {"static", CRT_HOST_STATIC, {}},
    {"two", CRT_HOST_TWO, {"msvcr71.dll", "msvcrt.dll"}},
};

// DLL names in import tables come in mixed case, so comparisons go through this copy. The cast to
// unsigned char is needed because std::tolower is undefined for negative values, which a plain
// char above 0x7F can be.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where the first import descriptor and its DLL name lie in a well-formed image's bytes.
struct ImportLayout {
    // This and the next three fields are offsets into the file's bytes; sectionRva below is an
    // address in the loaded image, and the two must not be mixed.
    size_t directoryEntry = 0;  // the import entry of the optional header's data directory
    size_t firstDescriptor = 0;
    size_t firstName = 0;
    size_t sectionEnd = 0;      // the end of the raw data of the section that holds the descriptors
    DWORD sectionRva = 0;
    DWORD sectionRawSize = 0;
};

// Walks DOS header, NT headers and section table without any bounds check, so the image must be a
// sound 32-bit one. If no section holds the import directory, every field but directoryEntry stays
// 0, which the caller can test for.
ImportLayout FindImports(const std::string& image)
{
    auto base = reinterpret_cast<const BYTE*>(image.data());
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    ImportLayout layout;
    // Headers offset, plus the offset of the directory array, plus index 1 times 8 bytes. The
    // entry starts with its VirtualAddress, so a DWORD written at this offset moves the import
    // directory and leaves its size alone.
    layout.directoryEntry = static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                            offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                            IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof(IMAGE_DATA_DIRECTORY);
    const DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    auto section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; i++, section++) {
        // The upper bound uses the raw size, not the virtual size, so that an address accepted
        // here has bytes in the file.
        if (rva < section->VirtualAddress || rva >= section->VirtualAddress + section->SizeOfRawData)
            continue;
        // With a section at address 0x2000 and raw data at 0x600, address 0x2014 becomes 0x600 +
        // 0x14 = 0x614. The result holds only for addresses inside this section; the DLL name is
        // converted with it too, so it must share the section with the descriptors.
        auto toFile = [&](DWORD at) { return section->PointerToRawData + (at - section->VirtualAddress); };
        layout.firstDescriptor = toFile(rva);
        IMAGE_IMPORT_DESCRIPTOR first;
        // Copied out because nothing guarantees the string's bytes are aligned for the structure.
        std::memcpy(&first, base + layout.firstDescriptor, sizeof first);
        layout.firstName = toFile(first.Name);
        layout.sectionEnd = section->PointerToRawData + section->SizeOfRawData;
        layout.sectionRva = section->VirtualAddress;
        layout.sectionRawSize = section->SizeOfRawData;
    }
    return layout;
}

// Takes the image by value, so each damaged file differs from the intact one in a single field. T
// decides how many bytes are overwritten, which is why callers spell it out: With<WORD> changes
// two, With<DWORD> four. All of them must lie within the image.
template <typename T>
std::string With(std::string image, size_t at, T value)
{
    std::memcpy(&image[at], &value, sizeof value);
    return image;
}

}  // namespace

TEST(CrtImports, HostFixturesImportTheirRunTimes)
{
    for (const HostFixture& fixture : HostFixtures) {
        SCOPED_TRACE(fixture.name);
        const std::vector<std::string> dlls = ReadImportedDlls(testsupport::WindowsPath(fixture.path));
        EXPECT_EQ(CRuntimeDlls(dlls), fixture.crts);
        int kernel32 = 0;
        int apiSets = 0;
        for (const std::string& dll : dlls) {
            kernel32 += Lower(dll) == "kernel32.dll";
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            apiSets += Lower(dll).rfind("api-ms-win-crt-", 0) == 0;
        }
        // An exact count, so a reader that drops a descriptor or reports one twice fails here as
        // well.
        EXPECT_EQ(kernel32, 1);
        // The Universal C run-time's functions come from several API-set DLLs: one run-time.
        if (std::string(fixture.name) == "ucrt") {
            // Together with the single ucrtbase.dll expected above, this proves that several
            // API-set names were folded into one.
            EXPECT_GE(apiSets, 2);
        }
    }
}

TEST(CrtImports, TheModuleImportsTheBuildsRunTime)
{
    const std::vector<std::string> dlls = ReadImportedDlls(testsupport::ModulePath());
    // The run-time list must match exactly, while the system DLLs below need only be present among
    // the others.
    EXPECT_EQ(CRuntimeDlls(dlls), Crts{GLYPHTROVE_CRT_DLL});
    for (const char* system : {"kernel32.dll", "user32.dll", "comdlg32.dll"}) {
        bool found = false;
        for (const std::string& dll : dlls)
            found = found || Lower(dll) == system;
        EXPECT_TRUE(found) << system;
    }
}

TEST(CrtImports, RunTimeNames)
{
    // An empty crt means the name is no C run-time. The near misses matter most: no digits,
    // letters for digits, a doubled debug suffix, a cut or absent extension.
    const struct {
        const char* dll;
        const char* crt;
    } cases[] = {
        {"msvcrt.dll", "msvcrt.dll"},           {"MSVCRT.DLL", "msvcrt.dll"},
        {"MSVCR71.dll", "msvcr71.dll"},         {"msvcr100.dll", "msvcr100.dll"},
        {"msvcr90d.dll", "msvcr90d.dll"},       {"msvcrt20.dll", "msvcrt20.dll"},
        {"crtdll.dll", "crtdll.dll"},           {"msvcrtd.dll", "msvcrtd.dll"},
        {"ucrtbase.dll", "ucrtbase.dll"},
        {"api-ms-win-crt-heap-l1-1-0.dll", "ucrtbase.dll"},
        {"msvcp71.dll", ""},                    {"vcruntime140.dll", ""},
        {"kernel32.dll", ""},                   {"msvcr.dll", ""},
        {"msvcrxx.dll", ""},                    {"msvcr71dd.dll", ""},
        {"msvcr71.dl", ""},                     {"msvcr71", ""},
        {".dll", ""},                           {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRuntimeOf(c.dll), c.crt) << c.dll;
    // Names that differ only in case count once, as do the two API sets, so five imports give two
    // run-times.
    EXPECT_EQ(CRuntimeDlls({"KERNEL32.dll", "MSVCR71.dll", "msvcr71.dll", "api-ms-win-crt-heap-l1-1-0.dll",
                            "api-ms-win-crt-stdio-l1-1-0.dll"}),
              (Crts{"msvcr71.dll", "ucrtbase.dll"}));
}

// Files that are no 32-bit image are refused as glyphhost refuses a module;
// images whose import directory points outside the file or never ends are
// refused, not read past their end.
TEST(CrtImports, DamagedFilesAreRefused)
{
    testsupport::TempFolder folder;
    const std::string image = testsupport::ReadFileBytes(testsupport::WindowsPath(CRT_HOST_MSVCRT));
    const ImportLayout at = FindImports(image);
    // Stops the test before the zero offsets of a failed lookup are used to damage the wrong
    // bytes.
    ASSERT_GT(at.firstName, 0u);

    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    // The 4 skips the PE signature that stands between e_lfanew and the file header.
    const size_t machine = static_cast<size_t>(dos.e_lfanew) + 4 + offsetof(IMAGE_FILE_HEADER, Machine);
    const struct {
        const char* label;
        std::string path;
        ModuleError::Kind kind;
        const char* message;
    } notImages[] = {
        {"missing", folder.path() + "\\absent.exe", ModuleError::Kind::NotFound, "no such file"},
        {"text file", folder.WriteFile("text.exe", "#!/bin/sh\n"), ModuleError::Kind::NotAModule, "no MZ header"},
        {"64-bit program", folder.WriteFile("x64.exe", With<WORD>(image, machine, IMAGE_FILE_MACHINE_AMD64)),
         ModuleError::Kind::WrongArchitecture, "64-bit module (x86-64); only a 32-bit x86 program can load"},
    };
    for (const auto& c : notImages) {
        try {
            // Must throw; the failure after it is reached only when the read succeeds.
            ReadImportedDlls(c.path);
            ADD_FAILURE() << c.label << ": read";
        } catch (const ModuleError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.label;
            EXPECT_TRUE(Contains(e.what(), c.message)) << c.label << ": " << e.what();
        }
    }

    std::string endless = image;
    // Fills from the first name to the section's end with as many 'A's as it removes, so no NUL is
    // left there and every other offset still holds.
    endless.replace(at.firstName, at.sectionEnd - at.firstName, at.sectionEnd - at.firstName, 'A');
    // The case at the section's last bytes leaves 8 of the 20 a descriptor takes: with address
    // 0x2000 and raw size 0x400, the directory starts at 0x23F8. The cut file keeps its headers
    // whole and ends just where the first descriptor would begin.
    const struct {
        const char* label;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"directory outside the file", With<DWORD>(image, at.directoryEntry, 0x7FFF0000), "it lies outside the file"},
        {"directory at the section's last bytes",
         With<DWORD>(image, at.directoryEntry, at.sectionRva + at.sectionRawSize - 8), "it has no end"},
        {"name outside the file",
         With<DWORD>(image, at.firstDescriptor + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0x7FFF0000),
         "a DLL name lies outside the file"},
        {"name without its NUL", endless, "a DLL name has no end"},
        {"cut after the headers", image.substr(0, at.firstDescriptor), "it lies outside the file"},
    };
    for (const auto& c : cases) {
        // The cases share one file name, and each is read before the next is written.
        const std::string path = folder.WriteFile("damaged.exe", c.bytes);
        try {
            ReadImportedDlls(path);
            ADD_FAILURE() << c.label << ": read";
        } catch (const ModuleError& e) {
            EXPECT_TRUE(Contains(e.what(), c.message)) << c.label << ": " << e.what();
        }
    }
}

TEST(CrtImports, MatchingAModuleAgainstAHost)
{
    using pe::MatchRuntimes;
    // Only one run-time on each side, and the same one, agrees. A host with two is refused even
    // when the module's is among them. Each text is a fragment of the message, so some start in
    // mid-sentence.
    const struct {
        Crts module;
        Crts host;
        bool agree;
        const char* text;
    } cases[] = {
        {{"msvcr71.dll"}, {"msvcr71.dll"}, true, "the module and the host share msvcr71.dll"},
        {{"msvcrt.dll"}, {"msvcr71.dll"}, false,
         "the module imports msvcrt.dll, the host msvcr71.dll: blocks would be freed on the wrong heap; "
         "build the module for this host with scripts/release --crt msvcr71 (or --host-exe"},
        // The advice names no release the build would refuse.
        {{"msvcrt.dll"}, {"ucrtbase.dll"}, false,
         "the host ucrtbase.dll: blocks would be freed on the wrong heap; this build cannot make a module "
         "for ucrtbase.dll (it targets msvcrt.dll, msvcr71.dll, msvcr80.dll, msvcr90.dll, msvcr100.dll)"},
        {{"msvcr71.dll"}, {"msvcr120.dll"}, false, "this build cannot make a module for msvcr120.dll"},
        {{"msvcrt.dll"}, {}, false, "linked in statically, so no module can share its heap"},
        {{"msvcrt.dll"}, {"msvcrt.dll", "msvcr71.dll"}, false,
         "more than one C run-time DLL (msvcrt.dll, msvcr71.dll)"},
        {{}, {"msvcrt.dll"}, false, "the module imports no C run-time DLL"},
        {{"msvcrt.dll", "msvcr71.dll"}, {"msvcrt.dll"}, false, "the module imports more than one"},
    };
    for (const auto& c : cases) {
        const pe::RuntimeMatch match = MatchRuntimes(c.module, c.host);
        EXPECT_EQ(match.agree, c.agree) << c.text;
        EXPECT_TRUE(Contains(match.text, c.text)) << match.text;
    }
}

// glyphhost info --host-exe says whether the built module fits each host,
// and exits with 6 where it does not.
TEST(CrtCli, InfoMatchesTheModuleAgainstEachHost)
{
    const std::string module = testsupport::ModulePath();
    for (const HostFixture& fixture : HostFixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string host = testsupport::WindowsPath(fixture.path);
        const ProgramResult info = RunGlyphhost({"info", module, "--host-exe", host});
        // Derived from the build's own target, so the table serves every build: for msvcr71.dll
        // only the "msvcr71" host agrees. The "static" and "two" hosts never do, since their lists
        // do not have exactly one entry.
        const bool agree = fixture.crts == Crts{GLYPHTROVE_CRT_DLL};
        EXPECT_EQ(info.exitCode, agree ? 0u : 6u) << info.err;
        // The macro is joined to its neighbours as adjacent literals, so it has to expand to a
        // string literal.
        EXPECT_TRUE(Contains(info.out, "C run-time:      " GLYPHTROVE_CRT_DLL "\n")) << info.out;
        EXPECT_TRUE(Contains(info.out, "Host program:    " + host + "\n")) << info.out;
        // The expected list is made by pe::RuntimeList itself, so this checks that info prints it,
        // not how it is formatted.
        EXPECT_TRUE(Contains(info.out, "Host run-time:   " + pe::RuntimeList(fixture.crts) + "\n"))
            << info.out;
        EXPECT_TRUE(Contains(info.out, agree ? "Run-time match:  yes: " : "Run-time match:  NO: ")) << info.out;
        EXPECT_EQ(Contains(info.err, "do not share a C run-time"), !agree) << info.err;
    }
}

TEST(CrtCli, HostExeErrors)
{
    testsupport::TempFolder folder;
    const std::string module = testsupport::ModulePath();
    const ProgramResult absent = RunGlyphhost({"info", module, "--host-exe", folder.path() + "\\absent.exe"});
    EXPECT_EQ(absent.exitCode, 6u);
    EXPECT_TRUE(Contains(absent.err, "glyphhost: --host-exe: ")) << absent.err;
    EXPECT_TRUE(Contains(absent.err, "no such file")) << absent.err;
    // An unreadable host gives the same exit code as a mismatch, but no report: on a mismatch,
    // standard output still holds the full one.
    EXPECT_EQ(absent.out, "");

    const ProgramResult text = RunGlyphhost({"info", module, "--host-exe", folder.WriteFile("host.exe", "#!/bin/sh\n")});
    EXPECT_EQ(text.exitCode, 6u);
    EXPECT_TRUE(Contains(text.err, "no MZ header")) << text.err;

    // A missing value, an empty value and the option given to show are usage errors, with exit
    // code 2 rather than 6.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", module, "--host-exe"},
             {"info", module, "--host-exe="},
             {"show", "--host-exe", testsupport::WindowsPath(CRT_HOST_MSVCRT), "Arial", "12"},
         }) {
        const ProgramResult usage = RunGlyphhost(args);
        EXPECT_EQ(usage.exitCode, 2u) << args.back() << ": " << usage.err;
    }
}
