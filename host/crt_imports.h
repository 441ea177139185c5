// The C run-time DLLs a Windows program or module imports, read from its
// file, and whether a module and a host application share one.
//
// A module's Lua library frees blocks that the host's Lua allocated and the
// other way round, and long-jumps into the host's protected calls: both must
// use the one run-time DLL, whose heap is then the same. Each Microsoft C
// run-time DLL (msvcrt.dll, msvcr71.dll, ...) keeps a heap of its own.
#ifndef GLYPHHOST_CRT_IMPORTS_H
#define GLYPHHOST_CRT_IMPORTS_H

#include <string>
#include <vector>

namespace glyphhost {

// The names of the DLLs that the 32-bit x86 Windows image at path (a program
// or a DLL) imports, in the order of its import directory, as the file
// writes them. Read from the file itself: nothing is loaded. Throws
// ModuleError (plugin_module.h) when the file is missing, is no 32-bit x86
// PE image, or its import directory lies outside the file.
std::vector<std::string> ReadImportedDlls(const std::string& path);

// The C run-time DLL that a DLL name belongs to, in lower case, or "" when
// it is none: msvcrt.dll, msvcrtNN.dll, msvcrNN.dll (and their debug forms
// ending in d), crtdll.dll, and the Universal C run-time, ucrtbase.dll,
// whose API-set names (api-ms-win-crt-*.dll) all count as ucrtbase.dll.
// The C++ libraries (msvcpNN.dll) and vcruntimeNNN.dll are not C run-times
// of their own.
std::string CRuntimeOf(const std::string& dllName);

// The C run-times among dlls, each once, sorted by name.
std::vector<std::string> CRuntimeDlls(const std::vector<std::string>& dlls);

// Whether a module that imports the run-times moduleCrts can share the
// heap of a host that imports hostCrts, and a line for people that says
// why: both must import exactly one, the same.
struct RuntimeMatch {
    bool agree = false;
    std::string text;
};
RuntimeMatch MatchRuntimes(const std::vector<std::string>& moduleCrts, const std::vector<std::string>& hostCrts);

// The run-times as a list for people: "msvcr71.dll", "msvcrt.dll, msvcr71.dll", "none".
std::string RuntimeList(const std::vector<std::string>& crts);

}  // namespace glyphhost

#endif
