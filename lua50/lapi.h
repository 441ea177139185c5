/*
 * The stop on a call that Lua 5.0 leaves undefined (see lapi.c).
 */
#ifndef lapi_h
#define lapi_h

#include "llimits.h"

/*
 * api_check(L, o): the hook through which Lua's own lapi.c checks what the
 * caller of the C API passes. Empty, as in the release, unless the build
 * defines it: the checking build does, for lua50/ and the release alike,
 * with a report that names file, line and condition, and an abort.
 */
#ifndef api_check
#define api_check(L, o) ((void)0)
#endif

/*
 * api_require(L, c, report): unless c holds, the call is undefined: the
 * stand-in says so with report (a call of luaA_report) and stops the
 * program. Before it stops, c goes to api_check, so that a checking build
 * stops there, with its own report after the stand-in's.
 */
#define api_require(L, c, report) \
  do {                            \
    if (!(c)) {                   \
      report;                     \
      api_check(L, c);            \
      luaA_stop();                \
    }                             \
  } while (0)

/* writes "lua50: FUNC: message" to stderr */
void luaA_report(const char *func, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* the stop after a report: aborts */
l_noret luaA_stop(void);

#endif
