/*
 * Allocation. All memory comes from realloc/free of the C run-time, and
 * every byte is counted in G(L)->nblocks, which drives the collector.
 */
#ifndef lmem_h
#define lmem_h

#include "llimits.h"

void *luaM_realloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size);
l_noret luaM_toobig(lua_State *L);

#define luaM_free(L, b, s) luaM_realloc(L, (b), (s), 0)
#define luaM_freearray(L, b, n, t) luaM_realloc(L, (b), cast(lu_mem, n) * sizeof(t), 0)
#define luaM_malloc(L, s) luaM_realloc(L, NULL, 0, (s))
/* t is a type name, which cannot take parentheses in "t *" */
#define luaM_new(L, t) cast(t *, luaM_malloc(L, sizeof(t))) /* NOLINT(bugprone-macro-parentheses) */

/* resize a vector of n elements of t, guarding the byte count */
#define luaM_reallocvector(L, v, oldn, n, t)                                \
  ((v) = cast(t *, /* NOLINT(bugprone-macro-parentheses): t is a type */    \
              luaM_vector_(L, (v), cast(size_t, oldn), cast(size_t, n),     \
                           sizeof(t))))

void *luaM_vector_(lua_State *L, void *block, size_t oldn, size_t n,
                   size_t elemsize);

#endif
