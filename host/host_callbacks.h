// The host's C functions that Lua calls: the syntax-error formatter the
// plug-in reaches through Debug.GetSyntaxErrorString, the panic handler, and
// the protected preparation of an action call. A Lua error can long-jump out
// of any of them, so they are written in C (host_callbacks.c): nothing in
// them owns a resource.
#ifndef GLYPHHOST_HOST_CALLBACKS_H
#define GLYPHHOST_HOST_CALLBACKS_H

#include <stddef.h>

#include "lua_c_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// What the host's formatter puts before the plain message it is given:
// "2 arguments required." becomes "glyphhost syntax error: 2 arguments required.".
extern const char HostSyntaxErrorPrefix[];

// Debug.GetSyntaxErrorString(message): HostSyntaxErrorPrefix .. message.
// A message that is neither a string nor a number is formatted as "?".
int HostFormatSyntaxError(lua_State* L);

// The exit code of a Lua error raised outside any protected call: the panic
// handler reports the error on stderr and ends the process with it.
enum { HostPanicExitCode = 70 };
int HostPanic(lua_State* L);

// One argument to push, in a form a C function can read: the values a
// script author can write on glyphhost's command line.
enum HostArgumentType {
    HostArgNil,
    HostArgBoolean,
    HostArgNumber,
    HostArgString,      // string, length bytes (may hold NULs)
    HostArgEmptyTable
};

typedef struct HostArgument {
    enum HostArgumentType type;
    int boolean;
    lua_Number number;
    const char* string;
    size_t length;
} HostArgument;

// Pushes one argument. Can raise (lack of memory).
void HostPushArgument(lua_State* L, const HostArgument* argument);

// Pushes the argument at index of arguments, whatever their form; may raise.
typedef void (*HostPushArgumentAt)(lua_State* L, const void* arguments, int index);

// Pushes arguments[index] of an array of HostArgument.
void HostPushArgumentOfArray(lua_State* L, const void* arguments, int index);

// What HostPrepareCall looks up and pushes.
typedef struct HostCallPlan {
    const char* table;  // global holding the action table, e.g. "Glyphtrove"
    const char* field;  // the action's field in it, e.g. "Show"
    const void* arguments;
    int count;
    HostPushArgumentAt push;  // pushes each of the count arguments
} HostCallPlan;

// Run with lua_pcall and a light userdata pointing to a HostCallPlan as its
// one argument: looks up the action as a script does (global, then field,
// both with lua_gettable) and returns it followed by the arguments, so that
// nothing the host does before the call itself runs unprotected.
int HostPrepareCall(lua_State* L);

#ifdef __cplusplus
}
#endif

#endif
