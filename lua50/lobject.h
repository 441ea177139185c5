/*
 * Values and collectable objects.
 *
 * Every value is a tagged union (TValue). Strings, tables, userdata and
 * functions live on the heap and start with a common header that links
 * them into the collector's lists. Nothing here is a module-level object:
 * two copies of this library (one per module) must agree on a state only
 * through its layout, so no code compares against the address of a static.
 */
#ifndef lobject_h
#define lobject_h

#include "llimits.h"

/* a node key whose object may already be gone: it only keeps its identity */
#define LUA_TDEADKEY (LUA_TTHREAD + 1)

typedef union GCObject GCObject;

#define CommonHeader \
  GCObject *next;    \
  lu_byte tt;        \
  lu_byte marked

typedef struct GCheader {
  CommonHeader;
} GCheader;

typedef union {
  GCObject *gc;
  void *p;
  lua_Number n;
  int b;
} Value;

typedef struct TValue {
  Value value;
  int tt;
} TValue;

#define ttype(o) ((o)->tt)
#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define gcvalue(o) ((o)->value.gc)
#define pvalue(o) ((o)->value.p)
#define nvalue(o) ((o)->value.n)
#define bvalue(o) ((o)->value.b)
#define tsvalue(o) (&(o)->value.gc->ts)
#define uvalue(o) (&(o)->value.gc->u)
#define clvalue(o) (&(o)->value.gc->cl)
#define hvalue(o) (&(o)->value.gc->h)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
#define setnvalue(obj, x) \
  { TValue *i_o = (obj); i_o->value.n = (x); i_o->tt = LUA_TNUMBER; }
#define setbvalue(obj, x) \
  { TValue *i_o = (obj); i_o->value.b = (x); i_o->tt = LUA_TBOOLEAN; }
#define setpvalue(obj, x) \
  { TValue *i_o = (obj); i_o->value.p = (x); i_o->tt = LUA_TLIGHTUSERDATA; }
#define setgcvalue(obj, x, t) \
  { TValue *i_o = (obj); i_o->value.gc = cast(GCObject *, (x)); i_o->tt = (t); }
#define setsvalue(obj, x) setgcvalue(obj, x, LUA_TSTRING)
#define setuvalue(obj, x) setgcvalue(obj, x, LUA_TUSERDATA)
#define setclvalue(obj, x) setgcvalue(obj, x, LUA_TFUNCTION)
#define sethvalue(obj, x) setgcvalue(obj, x, LUA_TTABLE)
#define setobj(o1, o2) (*(o1) = *(o2))

/*
 * Strings are interned per state: equal contents means the same object,
 * so string equality (and string keys) is a pointer compare. The bytes
 * follow the header and always end with a NUL that is not counted in len.
 */
typedef union TString {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    lu_hash hash;
    size_t len;
  } tsv;
} TString;

#define getstr(ts) cast(const char *, (ts) + 1)
#define svalue(o) getstr(tsvalue(o))

/* full userdata: the block handed to C follows the header */
typedef union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    struct Table *metatable;
    size_t len;
  } uv;
} Udata;

/* the only kind of function there is: a C function with its upvalues
   (a flexible array: each closure is allocated with room for its own) */
typedef struct CClosure {
  CommonHeader;
  lu_byte nupvalues;
  GCObject *gclist;
  lua_CFunction f;
  TValue upvalue[];
} CClosure;

#define sizeCclosure(n) (sizeof(CClosure) + sizeof(TValue) * (size_t)(n))

typedef struct Node {
  TValue i_val;
  TValue i_key;
  struct Node *next; /* chain of keys with the same main position */
} Node;

/*
 * A table has an array part for keys 1..sizearray and a hash part of
 * 2^lsizenode nodes (chained scatter table with Brent's variation, as in
 * Lua). An empty hash part is node == NULL rather than a shared dummy.
 */
typedef struct Table {
  CommonHeader;
  lu_byte flags; /* 1<<e: metamethod e is known to be absent */
  lu_byte lsizenode;
  struct Table *metatable;
  TValue *array;
  Node *node;
  Node *lastfree; /* every node above it has been handed out */
  GCObject *gclist;
  int sizearray;
} Table;

#define sizenode(t) ((t)->node == NULL ? 0 : (1 << (t)->lsizenode))
#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)

#define lmod(s, size) (cast(int, (s) & ((size) - 1)))

union GCObject {
  GCheader gch;
  union TString ts;
  union Udata u;
  CClosure cl;
  Table h;
};

#define gco2ts(o) (&(o)->ts)
#define gco2u(o) (&(o)->u)
#define gco2cl(o) (&(o)->cl)
#define gco2h(o) (&(o)->h)
#define obj2gco(v) (cast(GCObject *, (v)))

int luaO_log2(unsigned int x);
int luaO_rawequalObj(const TValue *t1, const TValue *t2);
int luaO_str2d(const char *s, lua_Number *result);
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp);
const char *luaO_pushfstring(lua_State *L, const char *fmt, ...);

#define ceillog2(x) (luaO_log2((x) - 1) + 1)

#endif
