// The C run-time DLLs among those a Windows program or module imports
// (ReadImportedDlls, pe_image.h), and whether a module and a host
// application share one.
//
// A module's Lua library frees blocks that the host's Lua allocated and the
// other way round, and long-jumps into the host's protected calls: both must
// use the one run-time DLL, whose heap is then the same. Each Microsoft C
// run-time DLL (msvcrt.dll, msvcr71.dll, ...) keeps a heap of its own.
#ifndef GLYPHTROVE_PE_CRT_IMPORTS_H
#define GLYPHTROVE_PE_CRT_IMPORTS_H

#include <string>
#include <vector>

namespace pe {

// The C run-time DLL that a DLL name belongs to, in lower case, or "" when
// it is none, by the rule of cmake/c_runtime_rule.txt: msvcrt.dll,
// msvcrtNN.dll, msvcrNN.dll (and their debug forms ending in d), crtdll.dll,
// and the Universal C run-time, ucrtbase.dll, whose API-set names
// (api-ms-win-crt-*.dll) all count as ucrtbase.dll.
std::string CRuntimeOf(const std::string& dllName);

// The C run-times among dlls, each once, sorted by name.
std::vector<std::string> CRuntimeDlls(const std::vector<std::string>& dlls);

// Whether a module that imports the run-times moduleCrts can share the
// heap of a host that imports hostCrts, and a line for people that says
// why: both must import exactly one, the same (a host that does not is
// refused with the rule's texts).
struct RuntimeMatch {
    bool agree = false;
    std::string text;
};
RuntimeMatch MatchRuntimes(const std::vector<std::string>& moduleCrts, const std::vector<std::string>& hostCrts);

// The run-times as a list for people: "msvcr71.dll", "msvcrt.dll, msvcr71.dll", "none".
std::string RuntimeList(const std::vector<std::string>& crts);

}  // namespace pe

#endif
