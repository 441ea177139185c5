/*
 * The string table: every string of a state is interned in it, so that
 * equal strings are one object. Userdata are allocated here as well.
 */
#include <string.h>

#include "lapi.h"
#include "lgc.h"
#include "lmem.h"
#include "lstring.h"

/* hash of all bytes; the cost is that of the copy that follows anyway */
static lu_hash hashstr(const char *str, size_t l) {
  lu_hash h = cast(lu_hash, l);
  size_t i;
  for (i = 0; i < l; i++)
    h = h ^ ((h << 5) + (h >> 2) + cast(unsigned char, str[i]));
  return h;
}

void luaS_resize(lua_State *L, int newsize) {
  stringtable *tb = &G(L)->strt;
  GCObject **newhash;
  int i;
  newhash = NULL;
  luaM_reallocvector(L, newhash, 0, newsize, GCObject *);
  for (i = 0; i < newsize; i++) newhash[i] = NULL;
  /* rehash: the hash is kept in each string */
  for (i = 0; i < tb->size; i++) {
    GCObject *p = tb->hash[i];
    while (p) {
      GCObject *next = p->gch.next;
      int h1 = lmod(gco2ts(p)->tsv.hash, newsize);
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, GCObject *);
  tb->size = newsize;
  tb->hash = newhash;
}

static TString *newlstr(lua_State *L, const char *str, size_t l, lu_hash h) {
  stringtable *tb = &G(L)->strt;
  TString *ts;
  int h1;
  if (l + 1 > MAX_SIZET - sizeof(TString)) luaM_toobig(L);
  ts = cast(TString *, luaM_malloc(L, sizestring(l)));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = 0;
  ts->tsv.tt = LUA_TSTRING;
  if (l > 0) memcpy(ts + 1, str, l);
  cast(char *, ts + 1)[l] = '\0';
  h1 = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h1];
  tb->hash[h1] = obj2gco(ts);
  tb->nuse++;
  /* keep chains short; should growing fail, the new string is already
     linked and the table is still consistent */
  if (tb->nuse > cast(lu_hash, tb->size) && tb->size <= MAX_INT / 2)
    luaS_resize(L, tb->size * 2);
  return ts;
}

TString *luaS_newlstr(lua_State *L, const char *str, size_t l) {
  lu_hash h = hashstr(str, l);
  GCObject *o;
  for (o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL;
       o = o->gch.next) {
    TString *ts = gco2ts(o);
    if (ts->tsv.len == l && ts->tsv.hash == h &&
        (l == 0 || memcmp(str, getstr(ts), l) == 0))
      return ts;
  }
  return newlstr(L, str, l, h);
}

/*
 * A block of MAX_SIZET bytes or more is too big (luaM_realloc). Lua 5.0.2
 * adds the header to the size without a check: past what a size holds the
 * sum wraps, a small block is allocated and the header is written past it.
 * The stand-in stops there.
 */
Udata *luaS_newudata(lua_State *L, size_t s) {
  Udata *u;
  api_require(L, s <= ~(size_t)0 - sizeof(Udata),
              luaA_report("lua_newuserdata", "%lu bytes and the header of %lu: past what a size "
                          "holds (Lua 5.0.2 allocates what the sum wraps to and writes past it)",
                          (unsigned long)s, (unsigned long)sizeof(Udata)));
  u = cast(Udata *, luaM_malloc(L, sizeudata(s)));
  u->uv.metatable = NULL;
  u->uv.len = s;
  luaC_link(L, obj2gco(u), LUA_TUSERDATA);
  return u;
}

/* free every string, the fixed ones too: the state is going away */
void luaS_freeall(lua_State *L) {
  stringtable *tb = &G(L)->strt;
  int i;
  for (i = 0; i < tb->size; i++) {
    GCObject *p = tb->hash[i];
    while (p) {
      GCObject *next = p->gch.next;
      luaM_free(L, p, sizestring(gco2ts(p)->tsv.len));
      p = next;
    }
    tb->hash[i] = NULL;
  }
  tb->nuse = 0;
  luaM_freearray(L, tb->hash, tb->size, GCObject *);
  tb->hash = NULL;
  tb->size = 0;
}
