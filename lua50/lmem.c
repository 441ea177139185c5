/*
 * Allocation through the C run-time, with a byte count per state.
 */
#include <stdlib.h>

#include "ldebug.h"
#include "ldo.h"
#include "lmem.h"
#include "lstate.h"

/*
 * The one allocation function. oldsize must be the size the block was
 * allocated with: the count of bytes in use is exact, which the collector
 * and lua_getgccount rely on. A failed allocation leaves the block and the
 * count as they were and raises LUA_ERRMEM; as in Lua 5.0, a block of
 * MAX_SIZET bytes or more is refused as too big.
 */
void *luaM_realloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size) {
  if (size == 0) {
    free(block);
    block = NULL;
  } else if (size >= MAX_SIZET) {
    luaM_toobig(L);
  } else {
    void *nb = realloc(block, size);
    if (nb == NULL) luaD_throw(L, LUA_ERRMEM);
    block = nb;
  }
  G(L)->nblocks -= oldsize;
  G(L)->nblocks += size;
  return block;
}

l_noret luaM_toobig(lua_State *L) {
  luaG_runerror(L, "memory allocation error: block too big");
}

void *luaM_vector_(lua_State *L, void *block, size_t oldn, size_t n,
                   size_t elemsize) {
  if (n > MAX_SIZET / elemsize) luaM_toobig(L);
  return luaM_realloc(L, block, oldn * elemsize, n * elemsize);
}
