// Whether a module, loaded into this program, calls the very C run-time
// functions this program calls: the heap's and the long jump's above all.
//
//   crt_binding_check MODULE CRT.dll
//
// This program is built on the run-time CRT.dll. It checks that the process
// has CRT.dll loaded and its own malloc comes from there, loads MODULE and
// compares, name by name, the run-time functions that both import, as the
// loader bound them (each one's import address). Exit 0 when the module
// imports CRT.dll alone and every shared function is the program's own,
// malloc, free, realloc and longjmp among them; else 1, saying what differs.
#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "crt_imports.h"

namespace {

struct RuntimeImports {
    std::set<std::string> dlls;                  // the run-time DLLs named, lower case
    std::map<std::string, const void*> bound;   // function name -> the address bound to it
};

// The run-time imports of a loaded image, read from its import directory in memory.
RuntimeImports ReadRuntimeImports(HMODULE image)
{
    RuntimeImports imports;
    auto base = reinterpret_cast<const BYTE*>(image);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return imports;
    for (auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; entry++) {
        const std::string crt = pe::CRuntimeOf(reinterpret_cast<const char*>(base + entry->Name));
        if (crt.empty() || entry->OriginalFirstThunk == 0)
            continue;
        imports.dlls.insert(crt);
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + entry->OriginalFirstThunk);
        auto bound = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; names++, bound++) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
                continue;
            auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            imports.bound[reinterpret_cast<const char*>(byName->Name)] =
                reinterpret_cast<const void*>(static_cast<DWORD_PTR>(bound->u1.Function));
        }
    }
    return imports;
}

std::string FileOfAddress(const void* address)
{
    HMODULE owner = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &owner))
        return "(no module)";
    char path[MAX_PATH] = "";
    GetModuleFileNameA(owner, path, sizeof path);
    return path;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "crt_binding_check: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: crt_binding_check MODULE CRT.dll\n");
        return 2;
    }
    const std::string expected = pe::CRuntimeOf(argv[2]);
    if (expected.empty())
        return Fail(std::string(argv[2]) + " is no C run-time DLL");

    // The functions the check must find shared. Taking their addresses makes
    // this program import them.
    const void* const volatile used[] = {reinterpret_cast<const void*>(&std::malloc),
                                         reinterpret_cast<const void*>(&std::free),
                                         reinterpret_cast<const void*>(&std::realloc),
                                         reinterpret_cast<const void*>(&std::longjmp)};
    (void)used;
    const char* const required[] = {"malloc", "free", "realloc", "longjmp"};

    if (GetModuleHandleA(expected.c_str()) == nullptr)
        return Fail(expected + " is not loaded in this process");
    const RuntimeImports program = ReadRuntimeImports(GetModuleHandleA(nullptr));
    if (program.dlls != std::set<std::string>{expected})
        return Fail("this program imports the C run-times " + Joined(program.dlls) + ", not " + expected + " alone");
    for (const char* name : required) {
        if (program.bound.count(name) == 0)
            return Fail(std::string("this program does not import ") + name);
    }
    const std::string crtFile = FileOfAddress(program.bound.at("malloc"));
    if (pe::CRuntimeOf(BaseName(crtFile)) != expected)
        return Fail("this program's malloc is in " + crtFile + ", not in " + expected);

    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr)
        return Fail(std::string("cannot load ") + argv[1]);
    const RuntimeImports loaded = ReadRuntimeImports(module);
    if (loaded.dlls != std::set<std::string>{expected})
        return Fail(std::string(argv[1]) + " imports the C run-times " + Joined(loaded.dlls) + ", not " + expected);
    for (const char* name : required) {
        if (loaded.bound.count(name) == 0)
            return Fail(std::string(argv[1]) + " does not import " + name);
    }

    int shared = 0;
    for (const auto& function : loaded.bound) {
        const auto mine = program.bound.find(function.first);
        if (mine == program.bound.end())
            continue;
        if (mine->second != function.second)
            return Fail("the module's " + function.first + " is at " + FileOfAddress(function.second) +
                        ", this program's at " + FileOfAddress(mine->second));
        shared++;
    }
    std::printf("%s loaded from %s; the module and this program call the same %d run-time functions, "
                "malloc, free, realloc and longjmp among them\n",
                expected.c_str(), crtFile.c_str(), shared);
    FreeLibrary(module);
    return 0;
}
