// The script table that makes the Show action reachable from scripts.
#ifndef GLYPHTROVE_REGISTRATION_H
#define GLYPHTROVE_REGISTRATION_H

struct lua_State;

// Stores a new table { Show = ShowDialog } as the global Glyphtrove of L,
// replacing whatever the global held; the stack is left as it was.
void RegisterScriptTable(lua_State* L);

#endif
