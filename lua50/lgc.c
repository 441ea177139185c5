/*
 * Mark and sweep.
 *
 * Roots: the registry, the globals and every slot of the stack below the
 * top (C frames included: each frame's function sits in the stack, and so
 * the upvalues of running closures are reached). As in Lua 5.0, the
 * userdata waiting for their __gc (a collection in a __gc) are marked only
 * after the unreachable userdata have been set aside for theirs: a userdata
 * that only such a one reaches is set aside too, and a weak value that
 * only such a one reaches is cleared. Tables mark their metatable, keys
 * and values (unless weak); userdata mark their metatable; closures mark
 * their upvalues. Marking is iterative through a gray list, so deep
 * structures need no C stack.
 *
 * Collection happens only at points where everything alive is reachable
 * from the roots (luaC_checkGC in the API and after each call), never
 * inside an allocation.
 */
#include <string.h>

#include "lapi.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

#define setmark(o) ((o)->gch.marked |= MARKBIT)
#define unmark(o) ((o)->gch.marked &= cast(lu_byte, ~MARKBIT))
#define isfinalized(u) ((u)->uv.marked & FINALIZEDBIT)
#define markfinalized(u) ((u)->uv.marked |= FINALIZEDBIT)

void luaC_link(lua_State *L, GCObject *o, lu_byte tt) {
  global_State *g = G(L);
  o->gch.next = g->rootgc;
  g->rootgc = o;
  o->gch.marked = 0;
  o->gch.tt = tt;
}

/* ---- mark ---- */

static void reallymarkobject(global_State *g, GCObject *o) {
  setmark(o);
  switch (o->gch.tt) {
    case LUA_TUSERDATA: {
      Table *mt = gco2u(o)->uv.metatable;
      if (mt != NULL && !ismarked(obj2gco(mt)))
        reallymarkobject(g, obj2gco(mt));
      break;
    }
    case LUA_TFUNCTION:
      gco2cl(o)->gclist = g->gray;
      g->gray = o;
      break;
    case LUA_TTABLE:
      gco2h(o)->gclist = g->gray;
      g->gray = o;
      break;
    default: break; /* strings have nothing inside */
  }
}

#define markvalue(g, o)                                                    \
  {                                                                        \
    if (iscollectable(o) && ttype(o) != LUA_TDEADKEY &&                    \
        !ismarked(gcvalue(o)))                                             \
      reallymarkobject(g, gcvalue(o));                                     \
  }

#define markobject(g, t)                                 \
  {                                                      \
    if (!ismarked(obj2gco(t))) reallymarkobject(g, obj2gco(t)); \
  }

/* a node that no longer has a value keeps its key only as an address */
static void removeentry(Node *n) {
  setnilvalue(gval(n));
  if (iscollectable(gkey(n))) gkey(n)->tt = LUA_TDEADKEY;
}

static void traversetable(global_State *g, Table *h) {
  int i;
  int weakkey = 0, weakvalue = 0;
  const TValue *mode;
  if (h->metatable) markobject(g, h->metatable);
  mode = gfasttm(g, h->metatable, TM_MODE);
  if (mode && ttisstring(mode)) {
    weakkey = (strchr(svalue(mode), 'k') != NULL);
    weakvalue = (strchr(svalue(mode), 'v') != NULL);
    if (weakkey || weakvalue) {
      h->marked &= cast(lu_byte, ~(KEYWEAKBIT | VALUEWEAKBIT));
      h->marked |= cast(lu_byte, (weakkey ? KEYWEAKBIT : 0) |
                                     (weakvalue ? VALUEWEAKBIT : 0));
      h->gclist = g->weak;
      g->weak = obj2gco(h);
    }
  }
  if (!weakvalue) {
    i = h->sizearray;
    while (i--) markvalue(g, &h->array[i]);
  }
  i = sizenode(h);
  while (i--) {
    Node *n = gnode(h, i);
    if (ttisnil(gval(n))) {
      removeentry(n);
    } else {
      if (!weakkey) markvalue(g, gkey(n));
      if (!weakvalue) markvalue(g, gval(n));
    }
  }
}

static void traverseclosure(global_State *g, CClosure *cl) {
  int i;
  for (i = 0; i < cl->nupvalues; i++) markvalue(g, &cl->upvalue[i]);
}

static void propagatemarks(global_State *g) {
  while (g->gray) {
    GCObject *o = g->gray;
    if (o->gch.tt == LUA_TTABLE) {
      g->gray = gco2h(o)->gclist;
      traversetable(g, gco2h(o));
    } else {
      g->gray = gco2cl(o)->gclist;
      traverseclosure(g, gco2cl(o));
    }
  }
}

/* the stack up to the top; the dead part above is cleared, so that no
 * stale reference can come back through lua_settop */
static void traversestack(global_State *g, lua_State *L) {
  int i;
  for (i = 0; i < L->top; i++) markvalue(g, s2v(L, i));
  for (; i < L->stacksize; i++) setnilvalue(s2v(L, i));
}

/* userdata waiting for __gc stay alive, with what they reach */
static void marktmu(global_State *g) {
  GCObject *o;
  for (o = g->tmudata; o; o = o->gch.next) {
    Table *mt = gco2u(o)->uv.metatable;
    setmark(o);
    if (mt != NULL) markobject(g, mt);
  }
}

/* ---- weak tables ---- */

/* strings are values, never weak; other objects count if marked */
static int valismarked(const TValue *o) {
  if (ttisstring(o)) setmark(gcvalue(o));
  return !iscollectable(o) || ismarked(gcvalue(o));
}

static void cleartablekeys(GCObject *l) {
  for (; l; l = gco2h(l)->gclist) {
    Table *h = gco2h(l);
    int i = sizenode(h);
    if (!(h->marked & KEYWEAKBIT)) continue;
    while (i--) {
      Node *n = gnode(h, i);
      if (!ttisnil(gval(n)) && !valismarked(gkey(n))) removeentry(n);
    }
  }
}

static void cleartablevalues(GCObject *l, GCObject *stop) {
  for (; l != stop; l = gco2h(l)->gclist) {
    Table *h = gco2h(l);
    int i;
    if (!(h->marked & VALUEWEAKBIT)) continue;
    i = h->sizearray;
    while (i--) {
      TValue *o = &h->array[i];
      if (!valismarked(o)) setnilvalue(o);
    }
    i = sizenode(h);
    while (i--) {
      Node *n = gnode(h, i);
      if (!ttisnil(gval(n)) && !valismarked(gval(n))) removeentry(n);
    }
  }
}

/*
 * Move the unreachable userdata that have a __gc (or all of them, when
 * the state closes) to tmudata, keeping their order, ahead of those that
 * wait there already (as Lua 5.0). Those without one will never need it:
 * they are flagged so and freed by the sweep.
 */
void luaC_separateudata(lua_State *L, int all) {
  global_State *g = G(L);
  GCObject **p = &g->rootgc;
  GCObject *collected = NULL;
  GCObject **lastcollected = &collected;
  GCObject *curr;
  while ((curr = *p) != NULL) {
    if (curr->gch.tt != LUA_TUSERDATA || (!all && ismarked(curr)) ||
        isfinalized(gco2u(curr))) {
      p = &curr->gch.next;
    } else if (fasttm(L, gco2u(curr)->uv.metatable, TM_GC) == NULL) {
      markfinalized(gco2u(curr));
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      *lastcollected = curr;
      lastcollected = &curr->gch.next; /* set by the next one, or below */
    }
  }
  *lastcollected = g->tmudata;
  g->tmudata = collected;
}

static void mark(lua_State *L) {
  global_State *g = G(L);
  GCObject *firstweak;
  int i;
  g->gray = NULL;
  g->weak = NULL;
  markvalue(g, registry(L));
  markvalue(g, gt(L));
  for (i = 0; i < TM_N; i++) setmark(obj2gco(g->tmname[i]));
  setmark(obj2gco(g->memerrmsg));
  setmark(obj2gco(g->errerrmsg));
  traversestack(g, L);
  propagatemarks(g);
  /* values first: a userdata about to be finalized leaves weak values */
  cleartablevalues(g->weak, NULL);
  firstweak = g->weak;
  luaC_separateudata(L, 0);
  marktmu(g);
  propagatemarks(g); /* what the finalizers will need stays alive */
  cleartablevalues(g->weak, firstweak); /* tables met only now */
  cleartablekeys(g->weak);
}

/* ---- sweep ---- */

static void freeobj(lua_State *L, GCObject *o) {
  switch (o->gch.tt) {
    case LUA_TTABLE: luaH_free(L, gco2h(o)); break;
    case LUA_TFUNCTION: luaF_freeclosure(L, gco2cl(o)); break;
    case LUA_TUSERDATA: luaM_free(L, o, sizeudata(gco2u(o)->uv.len)); break;
    default: luaM_free(L, o, sizestring(gco2ts(o)->tsv.len)); break;
  }
}

/* a table that a collection met as weak (its weak bits stay in its mark) */
#define wasweak(o) ((o)->gch.tt == LUA_TTABLE && ((o)->gch.marked & (KEYWEAKBIT | VALUEWEAKBIT)))

/*
 * Lua 5.0 never frees a weak table that a collection met before it became
 * garbage: the weak bits left in its mark keep it from every sweep until
 * lua_close. The stand-in stops there rather than free it.
 */
static void sweeplist(lua_State *L, GCObject **p, int all) {
  GCObject *curr;
  while ((curr = *p) != NULL) {
    if (!all && (curr->gch.marked & (MARKBIT | FIXEDBIT))) {
      unmark(curr);
      p = &curr->gch.next;
    } else {
      api_require(L, all || !wasweak(curr),
                  luaA_report("collection", "a weak table that an earlier collection met is "
                              "garbage (Lua 5.0.2 keeps such a table until lua_close)"));
      *p = curr->gch.next;
      if (curr->gch.tt == LUA_TSTRING) G(L)->strt.nuse--;
      freeobj(L, curr);
    }
  }
}

static void sweepstrings(lua_State *L) {
  int i;
  for (i = 0; i < G(L)->strt.size; i++) sweeplist(L, &G(L)->strt.hash[i], 0);
}

/* give back what the last peak left over */
static void checkSizes(lua_State *L) {
  global_State *g = G(L);
  if (g->strt.nuse < cast(lu_hash, g->strt.size / 4) &&
      g->strt.size > MINSTRTABSIZE * 2)
    luaS_resize(L, g->strt.size / 2);
  if (g->buffsize > LUA_MINBUFFER * 2) {
    size_t newsize = g->buffsize / 2;
    luaM_reallocvector(L, g->buff, g->buffsize, newsize, char);
    g->buffsize = newsize;
  }
  if (L->stacksize > 2 * BASIC_STACK_SIZE &&
      4 * (luaD_stackinuse(L) + EXTRA_STACK) < L->stacksize)
    luaD_reallocstack(L, L->stacksize / 2);
  if (L->size_ci > 4 * BASIC_CI_SIZE && 4 * (L->ci + 1) < L->size_ci)
    luaD_reallocCI(L, L->size_ci / 2);
  g->GCthreshold = 2 * g->nblocks; /* as Lua 5.0: twice the live size */
}

/* ---- finalizers ---- */

static void do1gcTM(lua_State *L, Udata *udata) {
  const TValue *tm = fasttm(L, udata->uv.metatable, TM_GC);
  if (tm != NULL) {
    setobj(s2v(L, L->top), tm);
    setuvalue(s2v(L, L->top + 1), udata);
    L->top += 2;
    luaD_checkstack(L, 0);
    luaD_call(L, L->top - 2, 0);
  }
}

/*
 * Each userdata goes back to the normal list, flagged as finalized, before
 * its __gc runs: an error in a __gc method leaves the others queued.
 */
void luaC_callGCTM(lua_State *L) {
  global_State *g = G(L);
  while (g->tmudata != NULL) {
    GCObject *o = g->tmudata;
    Udata *udata = gco2u(o);
    g->tmudata = udata->uv.next;
    udata->uv.next = g->rootgc;
    g->rootgc = o;
    unmark(o);
    markfinalized(udata);
    do1gcTM(L, udata);
  }
}

void luaC_collectgarbage(lua_State *L) {
  mark(L);
  sweeplist(L, &G(L)->rootgc, 0);
  sweepstrings(L);
  checkSizes(L);
  luaC_callGCTM(L);
}

/* free every object: the state is closing (finalizers have run) */
void luaC_freeall(lua_State *L) {
  sweeplist(L, &G(L)->rootgc, 1);
  sweeplist(L, &G(L)->tmudata, 1);
}
