// A plug-in module loaded as the host loads it: by path, after a look at its
// headers, with every export resolved; its metadata texts.
#ifndef GLYPHHOST_PLUGIN_MODULE_H
#define GLYPHHOST_PLUGIN_MODULE_H

#include <windows.h>

#include <string>

#include "export_list.h"
#include "pe_image.h"

namespace glyphhost {

// The loader's errors are those of the image reader, with kinds of its own
// (LoadFailed, MissingExport, BadAnswer).
using pe::ModuleError;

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

// The absolute path of path, its "." and ".." parts resolved; path itself
// when the system cannot say.
std::string FullPath(const std::string& path);

}  // namespace glyphhost

#endif
