/*
 * Small operations on values: raw equality, string to number, and the
 * formatting behind lua_pushfstring.
 */
#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "lapi.h"
#include "ldo.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "lvm.h"

/* floor(log2(x)), and -1 for 0 */
int luaO_log2(unsigned int x) {
  int l = -1;
  while (x >= 256) {
    l += 8;
    x >>= 8;
  }
  while (x) {
    l++;
    x >>= 1;
  }
  return l;
}

int luaO_rawequalObj(const TValue *t1, const TValue *t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    default: return gcvalue(t1) == gcvalue(t2);
  }
}

/*
 * As Lua 5.0: strtod of the C run-time must consume something, and only
 * white space may follow. The C string is what is read, so conversion
 * stops at an embedded NUL just as it does in Lua 5.0.
 */
int luaO_str2d(const char *s, lua_Number *result) {
  char *endptr;
  lua_Number res = strtod(s, &endptr);
  if (endptr == s) return 0;
  while (isspace(cast(unsigned char, *endptr))) endptr++;
  if (*endptr != '\0') return 0;
  *result = res;
  return 1;
}

static void pushstr(lua_State *L, const char *str) {
  setsvalue(s2v(L, L->top), luaS_new(L, str));
  incr_top(L);
}

/*
 * Lua 5.0's formats: %s (a string), %d (int), %f (double, shown as
 * numbers are, "%.14g"), %c and %%. The pieces are pushed and
 * concatenated, so numbers get exactly the conversion of lua_tostring.
 * Lua 5.0 leaves anything else undefined (a NULL for %s, another
 * conversion, a '%' that ends the format): the stand-in stops there.
 */
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  int n = 1;
  pushstr(L, "");
  for (;;) {
    const char *e = strchr(fmt, '%');
    if (e == NULL) break;
    setsvalue(s2v(L, L->top), luaS_newlstr(L, fmt, cast(size_t, e - fmt)));
    incr_top(L);
    switch (*(e + 1)) {
      case 's': {
        const char *s = va_arg(argp, char *);
        api_require(L, s != NULL,
                    luaA_report("lua_pushfstring", "%%s given NULL at \"%s\", not a string", e));
        pushstr(L, s);
        break;
      }
      case 'c': {
        char buff[2];
        buff[0] = cast(char, va_arg(argp, int));
        buff[1] = '\0';
        pushstr(L, buff);
        break;
      }
      case 'd':
        setnvalue(s2v(L, L->top), cast(lua_Number, va_arg(argp, int)));
        incr_top(L);
        break;
      case 'f':
        setnvalue(s2v(L, L->top), cast(lua_Number, va_arg(argp, double)));
        incr_top(L);
        break;
      case '%':
        pushstr(L, "%");
        break;
      default: /* a '%' at the end, or a conversion Lua 5.0 does not know */
        api_require(L, 0,
                    luaA_report("lua_pushfstring",
                                "%s: \"%s\" (Lua 5.0 knows %%s %%d %%f %%c and %%%%)",
                                *(e + 1) == '\0' ? "a '%' at the end" : "an unknown conversion",
                                e));
    }
    n += 2;
    fmt = e + 2;
  }
  pushstr(L, fmt);
  luaV_concat(L, n + 1, L->top - 1, "lua_pushfstring");
  L->top -= n;
  return svalue(s2v(L, L->top - 1));
}

const char *luaO_pushfstring(lua_State *L, const char *fmt, ...) {
  const char *msg;
  va_list argp;
  va_start(argp, fmt);
  msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}
