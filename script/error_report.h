// Argument checks of the plug-in's script functions, and the error path
// through the host's message formatter.
#ifndef GLYPHTROVE_ERROR_REPORT_H
#define GLYPHTROVE_ERROR_REPORT_H

struct lua_State;

// The last formatted error message, shared by every Lua state of the
// process, and the limit a formatted message must stay below.
extern char ErrorText[];
extern int ErrorTextCapacity;

// Run once at load, before any script call: the capacity and an empty text.
void InitErrorText();

// Has the host's Debug.GetSyntaxErrorString format message and keeps the
// result in ErrorText. When there is no formatter, it fails, or it gives no
// text, ErrorText becomes message itself. The stack is left as it was.
void FormatErrorText(lua_State* L, const char* message);

// Raises ErrorText as the error of the current call.
[[noreturn]] void RaiseScriptError(lua_State* L);

// Returns when the call has at least count arguments; raises otherwise.
void RequireArgumentCount(lua_State* L, int count);

// The text of the argument at position (a number is converted in place), as a
// copy up to its first NUL that the caller releases with free(); raises when
// the argument is no string or number. The caller must release the copy
// before anything that can raise.
char* RequireStringArgument(lua_State* L, int position);

// Writes value in base ten into out (room for 12 bytes) and returns out.
char* FormatDecimal(int value, char* out);

#endif
