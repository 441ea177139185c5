/*
 * Loads a plug-in DLL into the process, binds its exports and reads its metadata texts. The
 * constructor checks the file's headers, then loads it, then looks up the exports; a failure at
 * any stage throws ModuleError, so a finished object has a handle and a non-null pointer for each
 * listed export. The text getters call those pointers through ReadModuleText, which checks the
 * module's answer before making a string of it.
 */
#include "plugin_module.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace glyphhost {

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH * 2];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // For a buffer that is too small, GetFullPathNameA returns the size it needs, so a length of
    // sizeof full or more means that full holds no usable path.
    if (length == 0 || length >= sizeof full)
        return path;
    return full;
}

PluginModule::PluginModule(const std::string& path) : path_(path)
{
    pe::CheckModuleFile(path_);
    // No system message box for a missing dependency: the caller gets the error.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryA(FullPath(path_).c_str());
    // Read at once, because SetErrorMode or building the message could replace the thread's last
    // error.
    const DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (handle_ == nullptr)
        throw ModuleError(ModuleError::Kind::LoadFailed, "cannot load " + path_ + ": " + pe::SystemErrorText(error));

    // Each export looked up once, by the list; all that are missing named.
    std::string missing;
    int missingCount = 0;
#define GLYPHHOST_RESOLVE_EXPORT(name, parameters)                                              \
    exports_.name = reinterpret_cast<decltype(exports_.name)>(                                  \
        reinterpret_cast<void*>(GetProcAddress(handle_, #name)));                               \
    if (exports_.name == nullptr)                                                               \
        missing += (missingCount++ ? ", " : "") + std::string(#name);
    GLYPHTROVE_EXPORTS(GLYPHHOST_RESOLVE_EXPORT)
#undef GLYPHHOST_RESOLVE_EXPORT
    if (missingCount > 0) {
        // The destructor does not run for an object whose constructor throws, so the module is
        // released here.
        FreeLibrary(handle_);
        handle_ = nullptr;
        throw ModuleError(ModuleError::Kind::MissingExport,
                          path_ + (missingCount == 1 ? " lacks the export " : " lacks the exports ") + missing);
    }
}

// Pointers taken from exports() must not be called after this, as the code they lead to may be
// unmapped.
PluginModule::~PluginModule()
{
    if (handle_ != nullptr)
        FreeLibrary(handle_);
}

std::string ReadModuleText(ModuleExports::Query query, const char* name)
{
    // Seven tries at most: 256, 1024, 4096 and so on up to 1048576 bytes, each with a fresh
    // buffer.
    for (int size = 256; size <= (1 << 20); size *= 4) {
        // The non-zero fill exposes a missing terminator: a module that answers 5 but writes only
        // five characters leaves 0x7F at buffer[5].
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\x7F');
        buffer[size] = '\0';  // a sentinel past the end the module was given
        const int length = query(buffer.data(), size);
        if (length == -1)
            continue;
        // The range tests come first because they make buffer[length] a valid index. The strlen
        // test catches a text that ends early, such as an answer of 5 with a NUL at index 3.
        if (length < 0 || length >= size || buffer[length] != '\0' ||
            std::strlen(buffer.data()) != static_cast<size_t>(length)) {
            char detail[128];
            (void)std::snprintf(detail, sizeof detail, " answered %d for a buffer of %d bytes, "
                                "which does not match the text it wrote", length, size);
            throw ModuleError(ModuleError::Kind::BadAnswer, name + std::string(detail));
        }
        return std::string(buffer.data(), length);
    }
    throw ModuleError(ModuleError::Kind::BadAnswer, name + std::string(" refused a buffer of 1 MB"));
}

#define GLYPHHOST_READ_TEXT(export) ReadModuleText(exports_.export, #export)
std::string PluginModule::PluginName() const { return GLYPHHOST_READ_TEXT(irPlg_GetPluginName); }
std::string PluginModule::PluginVersion() const { return GLYPHHOST_READ_TEXT(irPlg_GetPluginVersion); }
std::string PluginModule::AuthorInfo() const { return GLYPHHOST_READ_TEXT(irPlg_GetAuthorInfo); }
std::string PluginModule::ActionXml() const { return GLYPHHOST_READ_TEXT(irPlg_GetPluginActionXML); }
std::string PluginModule::LuaVersion() const { return GLYPHHOST_READ_TEXT(irPlg_GetLuaVersion); }
#undef GLYPHHOST_READ_TEXT

}  // namespace glyphhost
