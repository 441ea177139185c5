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

int __cdecl irPlg_GetLuaVersion(char* buffer, int size)
{
    // Asked of the Lua library on every call, so the answer always names
    // the library this module was built with.
    const char* version = lua_version();
    return CopyTextToCaller(version, (int)strlen(version), buffer, size);
}
