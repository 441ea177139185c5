// The five metadata queries through which the host reads the plug-in's texts.
#include "metadata.h"

#include <string.h>

#include "exports.h"
#include "lua_c_api.h"
#include "plugin_texts.h"

int CopyTextToCaller(const char* text, int length, char* buffer, int size)
{
    // A size equal to the length has no room for the terminator: the caller
    // never receives an unterminated text.
    if (buffer == NULL || size <= length)
        return -1;
    memcpy(buffer, text, (size_t)length + 1);
    return length;
}

int __cdecl irPlg_GetPluginName(char* buffer, int size)
{
    return CopyTextToCaller(PluginName, PluginNameLength, buffer, size);
}

int __cdecl irPlg_GetPluginVersion(char* buffer, int size)
{
    return CopyTextToCaller(PluginVersion, PluginVersionLength, buffer, size);
}

int __cdecl irPlg_GetAuthorInfo(char* buffer, int size)
{
    return CopyTextToCaller(AuthorInfo, AuthorInfoLength, buffer, size);
}

int __cdecl irPlg_GetPluginActionXML(char* buffer, int size)
{
    return CopyTextToCaller(ActionXML, ActionXMLLength, buffer, size);
}

// LUA_VERSION is a string literal in every Lua 5.0 header, so sizeof is its
// length and a NUL.
static const int LuaVersionLength = (int)sizeof LUA_VERSION - 1;

int __cdecl irPlg_GetLuaVersion(char* buffer, int size)
{
    // Asked of the Lua library on every call, so the answer always names
    // the library this module was built with. lua_version hands out its
    // header's LUA_VERSION, so the length is known at compile time, as the
    // other texts' are: measuring it with strlen on every call (a call into
    // the C run-time) made this the slowest of the five queries.
    const char* version = lua_version();
    return CopyTextToCaller(version, LuaVersionLength, buffer, size);
}
