// The module's exports: undecorated names, C calling convention.
#ifndef GLYPHTROVE_EXPORTS_H
#define GLYPHTROVE_EXPORTS_H

#include <windows.h>

struct lua_State;

extern "C" {
int __cdecl irPlg_GetPluginName(char* buffer, int size);
int __cdecl irPlg_GetPluginVersion(char* buffer, int size);
int __cdecl irPlg_GetAuthorInfo(char* buffer, int size);
int __cdecl irPlg_GetPluginActionXML(char* buffer, int size);
int __cdecl irPlg_GetLuaVersion(char* buffer, int size);
int __cdecl irPlg_Action_RegisterActions(lua_State* L);
int __cdecl irPlg_ShowHelpForPlugin(const char* folder, HWND owner);
int __cdecl irPlg_ShowHelpForAction(const char* action, const char* folder, HWND owner);
int __cdecl ShowDialog(lua_State* L);
}

#endif
