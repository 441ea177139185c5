// Row 5: loading and unloading the module, against an empty DLL built the same way.
#include "bench_rows.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "bench_harness.h"
#include "build_info.h"
#include "test_support.h"

namespace bench {

namespace {

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

void BenchLoad(const Options& options, const std::string& modulePath)
{
    const std::string emptyPath = testsupport::ExeFolder() + "GlyphtroveBenchEmpty.lmd";
    if (GetModuleHandleA(GLYPHTROVE_MODULE_FILE) != nullptr)
        Fail("the module is still loaded before the load benchmark");
    // The system DLLs the module imports stay loaded, as they are in the host:
    // what is measured is the module's own mapping, fix-ups and DllMain.
    for (const char* dll : {"comctl32.dll", "comdlg32.dll", "gdi32.dll", "user32.dll", "shell32.dll"})
        LoadLibraryA(dll);

    auto cycle = [](const std::string& path) {
        HMODULE handle = LoadLibraryA(path.c_str());
        if (handle == nullptr) {
            Fail("cannot load " + path);
            return;
        }
        FreeLibrary(handle);
    };
    auto throughModule = [&] { cycle(modulePath); };
    auto bare = [&] { cycle(emptyPath); };
    Result result = Compare(options, options.reps * 25, 20, throughModule, bare);
    if (GetModuleHandleA(GLYPHTROVE_MODULE_FILE) != nullptr)
        Fail("the module stayed loaded after FreeLibrary");
    char note[128];
    std::snprintf(note, sizeof note, GLYPHTROVE_MODULE_FILE " %.1f KB, empty DLL %.1f KB",
                  FileSize(modulePath) / 1024.0, FileSize(emptyPath) / 1024.0);
    result.note = note;
    Report(result, "5. Load and unload",
           "LoadLibraryA + FreeLibrary of " GLYPHTROVE_MODULE_FILE,
           "LoadLibraryA + FreeLibrary of an empty DLL built the same way", 0);
    std::printf("   %s\n", note);
}

}  // namespace bench
