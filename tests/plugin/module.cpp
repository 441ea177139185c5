/*
 * Loads a plugin DLL and resolves its seven exports up front, so a missing file or export throws
 * from the constructor, and the pointers hold only until the destructor unloads the library.
 */
#include "module.h"

#include <stdexcept>
#include <vector>

template <typename T>
static T Resolve(HMODULE module, const char* name)
{
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr)
        throw std::runtime_error(std::string("missing export ") + name);
    // Nothing checks T against the export, so its signature and calling convention must match the
    // DLL's.
    return reinterpret_cast<T>(reinterpret_cast<void*>(address));
}

LoadedModule::LoadedModule(const std::string& path)
{
    handle = LoadLibraryA(path.c_str());
    if (handle == nullptr)
        throw std::runtime_error("cannot load " + path);
    pluginName = Resolve<Query>(handle, "irPlg_GetPluginName");
    pluginVersion = Resolve<Query>(handle, "irPlg_GetPluginVersion");
    authorInfo = Resolve<Query>(handle, "irPlg_GetAuthorInfo");
    actionXml = Resolve<Query>(handle, "irPlg_GetPluginActionXML");
    luaVersion = Resolve<Query>(handle, "irPlg_GetLuaVersion");
    helpForPlugin = Resolve<HelpForPlugin>(handle, "irPlg_ShowHelpForPlugin");
    helpForAction = Resolve<HelpForAction>(handle, "irPlg_ShowHelpForAction");
}

LoadedModule::~LoadedModule()
{
    FreeLibrary(handle);
}

std::string LoadedModule::Text(Query query)
{
    std::vector<char> buffer(64 * 1024);
    int length = query(buffer.data(), static_cast<int>(buffer.size()));
    if (length < 0)
        throw std::runtime_error("query refused a 64 KB buffer");
    // The returned length sets the end, not a terminator: 0 gives an empty string, and a NUL
    // inside the text is kept.
    return std::string(buffer.data(), length);
}
