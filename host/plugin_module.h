// A plug-in module loaded as the host loads it: by path, after a look at its
// headers, with every export resolved; its texts and version resource.
#ifndef GLYPHHOST_PLUGIN_MODULE_H
#define GLYPHHOST_PLUGIN_MODULE_H

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "export_list.h"

namespace glyphhost {

class ModuleError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,           // no file at the path
        NotAModule,         // a folder, or a file that is no PE image
        WrongArchitecture,  // a PE image for another machine than 32-bit x86
        NotADll,            // a 32-bit program, not a library
        LoadFailed,         // LoadLibrary refused it
        MissingExport,      // loaded, but one or more of the exports are missing
        BadAnswer,          // a metadata query broke its contract
    };
    ModuleError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The exports the host resolves, one field for each export of the module's
// export list, named as the export: C calling convention, undecorated names.
// The arguments are a name and a parameter list, which parentheses would break.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define GLYPHHOST_EXPORT_FIELD(name, parameters) int(__cdecl* name) parameters = nullptr;
struct ModuleExports {
    using Query = int(__cdecl*)(char* buffer, int size);
    GLYPHTROVE_EXPORTS(GLYPHHOST_EXPORT_FIELD)
};
#undef GLYPHHOST_EXPORT_FIELD

// The export names, in the order of ModuleExports.
#define GLYPHHOST_EXPORT_NAME(name, parameters) #name,
inline constexpr const char* ExportNames[] = {GLYPHTROVE_EXPORTS(GLYPHHOST_EXPORT_NAME)};
#undef GLYPHHOST_EXPORT_NAME
inline constexpr int ExportCount = sizeof ExportNames / sizeof ExportNames[0];

// Throws ModuleError unless path names a 32-bit x86 Windows DLL, judged by
// its MZ and PE headers alone (nothing is loaded). With dllOnly false, a
// 32-bit x86 program passes too.
void CheckModuleFile(const std::string& path, bool dllOnly = true);

class PluginModule {
public:
    // Checks the file, loads it with LoadLibrary and resolves every export;
    // throws ModuleError naming what is wrong.
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The path as the caller gave it, which every message names (the file
    // is loaded by its full path, so that LoadLibrary searches no folders).
    const std::string& path() const { return path_; }
    HMODULE handle() const { return handle_; }
    const ModuleExports& exports() const { return exports_; }

    // The metadata texts, read with a buffer that grows until the text fits.
    std::string PluginName() const;
    std::string PluginVersion() const;
    std::string AuthorInfo() const;
    std::string ActionXml() const;
    std::string LuaVersion() const;

private:
    std::string path_;
    HMODULE handle_ = nullptr;
    ModuleExports exports_;
};

// Reads a metadata text through query (named name in errors): -1 means the
// buffer is too small, so it is tried with 256 bytes and then larger ones
// up to 1 MB. Throws ModuleError(BadAnswer) for an answer that breaks the
// contract (a length that does not match what was written, or -1 throughout).
std::string ReadModuleText(ModuleExports::Query query, const char* name);

// The version resource of a file: fixed versions and file flags, and the
// strings of the "000004E4" table (nullopt: not in the table).
struct VersionResource {
    bool present = false;
    std::string fileVersion;     // from VS_FIXEDFILEINFO, "a.b.c.d"
    std::string productVersion;
    DWORD fileFlags = 0;         // dwFileFlags within dwFileFlagsMask
    std::vector<std::pair<std::string, std::optional<std::string>>> strings;

    const std::optional<std::string>* String(const char* name) const;  // nullptr: not read
};

// The string names read, in the order they are reported.
extern const char* const VersionStringNames[12];

VersionResource ReadVersionResource(const std::string& path);

// The file flags by their names ("VS_FF_SPECIALBUILD", joined by " | "), "0" for none.
std::string FileFlagsText(DWORD flags);

// What the version resource tells of the Lua library a module carries, as
// lines for people. A test build (the SpecialBuild flag or entry) is on the
// project's Lua stand-in and must not go into a host: its first line is the
// SpecialBuild text, the second says so. Without the mark, it is a
// production build on the release that luaVersion names.
std::vector<std::string> DescribeLuaLibrary(const VersionResource& resource, const std::string& luaVersion);

// The text of a Windows error code, without the trailing line break.
std::string SystemErrorText(DWORD code);

// Replaces the import of `function` from `dll` in the loaded module
// `importer` (NULL: the program) with `replacement`, so that the module's
// calls reach it; returns the address it called before (the real function,
// or what an earlier replacement put there), or NULL when the module does
// not import that function by name.
void* ReplaceImport(HMODULE importer, const char* dll, const char* function, void* replacement);

}  // namespace glyphhost

#endif
