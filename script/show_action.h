// Glyphtrove.Show(face, size): the font dialog, and the user's choice as a table.
#ifndef GLYPHTROVE_SHOW_ACTION_H
#define GLYPHTROVE_SHOW_ACTION_H

#include <windows.h>

struct lua_State;

// The Lua C function behind Glyphtrove.Show. C linkage and the C calling
// convention, so that the module can also export it under this name.
extern "C" int __cdecl ShowDialog(lua_State* L);

// The nearest integer, halfway values to the even one; -2147483648 for
// values whose nearest integer is out of range, infinities and NaN.
int RoundToPointSize(double size);

// Six upper-case hex digits, red, green, blue, into out (room for 7 bytes).
char* FormatColourHex(COLORREF colour, char* out);

#endif
