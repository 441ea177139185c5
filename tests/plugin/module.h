// The built module, loaded by path, with its exports resolved.
#ifndef GLYPHTROVE_TEST_MODULE_H
#define GLYPHTROVE_TEST_MODULE_H

#include <windows.h>

#include <string>

struct lua_State;

struct LoadedModule {
    using Query = int(__cdecl*)(char*, int);
    using HelpForPlugin = int(__cdecl*)(const char*, HWND);
    using HelpForAction = int(__cdecl*)(const char*, const char*, HWND);

    HMODULE handle = nullptr;
    Query pluginName = nullptr;
    Query pluginVersion = nullptr;
    Query authorInfo = nullptr;
    Query actionXml = nullptr;
    Query luaVersion = nullptr;
    HelpForPlugin helpForPlugin = nullptr;
    HelpForAction helpForAction = nullptr;

    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The text a query hands out, read with a generous buffer.
    static std::string Text(Query query);
};

#endif
