/*
 * The stop on a call that Lua 5.0 leaves undefined (see lapi.c).
 */
#ifndef lapi_h
#define lapi_h

#include "llimits.h"

/* writes "lua50: FUNC: message" to stderr and aborts */
l_noret luaA_fail(const char *func, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
