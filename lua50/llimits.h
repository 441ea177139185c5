/*
 * Limits, basic internal types and small helpers shared by the core.
 */
#ifndef llimits_h
#define llimits_h

#include <limits.h>
#include <stddef.h>

#include "lua.h"

typedef unsigned int lu_hash;   /* hash of a string or key */
typedef unsigned char lu_byte;  /* small natural number */
typedef size_t lu_mem;          /* byte counts of the allocator */

#define MAX_LUMEM ((lu_mem)(~(lu_mem)0) - 2)
#define MAX_SIZET ((size_t)(~(size_t)0) - 2)
#define MAX_INT (INT_MAX - 2)

#define cast(t, exp) ((t)(exp))

/* lua_assert(c): a condition on the library's own state. Empty, as in the
   release, unless the build defines it (the checking build does: a failed
   one names its file, line and condition, and aborts). */
#ifndef lua_assert
#define lua_assert(c) ((void)0)
#endif

/* return type of a function that never returns: it long-jumps or exits */
#if defined(__GNUC__)
#define l_noret void __attribute__((noreturn))
#elif defined(_MSC_VER)
#define l_noret void __declspec(noreturn)
#else
#define l_noret void
#endif

/* type with the strictest alignment: userdata blocks start after it */
typedef union {
  double u;
  void *s;
  long l;
} L_Umaxalign;

/* nested C calls allowed before "C stack overflow" (as Lua 5.0) */
#define LUAI_MAXCCALLS 200

/* the most a C function may ask for with lua_checkstack (as Lua 5.0) */
#define LUA_MAXCSTACK 2048

/* free slots that are always writable above the top (see ldo.h) */
#define EXTRA_STACK 8

/* initial stack: twice what a C function is guaranteed */
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

#define BASIC_CI_SIZE 8

/* hops through __index/__newindex tables before "loop in gettable" */
#define MAXTAGLOOP 100

#define MINSTRTABSIZE 32
#define LUA_MINBUFFER 32

/* array part of a table: at most 2^MAXBITS slots */
#define MAXBITS 26
#define MAXASIZE (1 << MAXBITS)

#endif
