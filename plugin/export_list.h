// The module's exports, the one list of them: X(name, parameters) for each,
// in the order the host resolves them. Every export returns int and uses the
// C calling convention under its undecorated name. The build writes the
// linker's Glyphtrove.def from this list (plugin/exports.def.in), exports.h
// declares the functions from it, and the host stand-in resolves them by it.
#ifndef GLYPHTROVE_EXPORT_LIST_H
#define GLYPHTROVE_EXPORT_LIST_H

// Its includers get the types of the parameters with it; the preprocessor
// run that writes the .def (GLYPHTROVE_EXPORT_NAMES_ONLY) takes the list alone.
#ifndef GLYPHTROVE_EXPORT_NAMES_ONLY
#include <windows.h>

struct lua_State;
#endif

#define GLYPHTROVE_EXPORTS(X)                                                  \
    X(irPlg_GetPluginName, (char* buffer, int size))                           \
    X(irPlg_GetPluginVersion, (char* buffer, int size))                        \
    X(irPlg_GetAuthorInfo, (char* buffer, int size))                           \
    X(irPlg_GetPluginActionXML, (char* buffer, int size))                      \
    X(irPlg_GetLuaVersion, (char* buffer, int size))                           \
    X(irPlg_Action_RegisterActions, (lua_State * L))                           \
    X(irPlg_ShowHelpForPlugin, (const char* folder, HWND owner))               \
    X(irPlg_ShowHelpForAction, (const char* action, const char* folder, HWND owner)) \
    X(ShowDialog, (lua_State * L))

#endif
