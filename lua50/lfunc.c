/*
 * C closures: a C function with its upvalues.
 */
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"

CClosure *luaF_newCclosure(lua_State *L, int nupvalues) {
  CClosure *c = cast(CClosure *, luaM_malloc(L, sizeCclosure(nupvalues)));
  int i;
  /* nupvalues must not exceed 255, the range of lu_byte, because luaF_freeclosure recomputes the
     block size from this field. */
  c->nupvalues = cast(lu_byte, nupvalues);
  c->gclist = NULL;
  c->f = NULL;
  for (i = 0; i < nupvalues; i++) setnilvalue(&c->upvalue[i]);
  /* From here on the sweep owns and frees it. */
  luaC_link(L, obj2gco(c), LUA_TFUNCTION);
  return c;
}

void luaF_freeclosure(lua_State *L, CClosure *c) {
  luaM_free(L, c, sizeCclosure(c->nupvalues));
}
