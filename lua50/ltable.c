/*
 * Tables: an array part for the keys 1..n and a hash part.
 *
 * The hash part is a chained scatter table with Brent's variation, as in
 * Lua: a key not in its main position (the node its hash gives) was put
 * there only because its own main position was taken by a key that does
 * belong there. Removing a field only sets its value to nil; the node and
 * its key stay (so lua_next can continue from a field just cleared) until
 * the next rehash. The collector turns the key of such a node into a
 * "dead key" (LUA_TDEADKEY) that keeps only the object's address.
 *
 * The sizes of both parts are chosen at each rehash: the array part is
 * the largest n (a power of 2) such that more than half of 1..n are used.
 */
#include <string.h>

#include "ldebug.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "ltable.h"

/* for "wild" hashes (numbers, pointers) use a modulo by an odd number */
#define hashmod(t, n) (gnode(t, ((n) % ((sizenode(t) - 1) | 1))))
#define hashpow2(t, n) (gnode(t, lmod((n), sizenode(t))))

#define numints cast(int, sizeof(lua_Number) / sizeof(unsigned int))

static Node *hashnum(const Table *t, lua_Number n) {
  unsigned int a[numints];
  int i;
  if (n == 0) n = 0; /* -0 and +0 are one key */
  memcpy(a, &n, sizeof(a));
  for (i = 1; i < numints; i++) a[0] += a[i];
  return hashmod(t, a[0]);
}

static Node *hashpointer(const Table *t, const void *p) {
  return hashmod(t, cast(unsigned int, cast(size_t, p)));
}

/* the node where key should be; the table must have a hash part */
static Node *mainposition(const Table *t, const TValue *key) {
  switch (ttype(key)) {
    case LUA_TNUMBER: return hashnum(t, nvalue(key));
    case LUA_TSTRING: return hashpow2(t, tsvalue(key)->tsv.hash);
    case LUA_TBOOLEAN: return hashpow2(t, cast(unsigned int, bvalue(key)));
    case LUA_TLIGHTUSERDATA: return hashpointer(t, pvalue(key));
    default: return hashpointer(t, gcvalue(key));
  }
}

/* key k if it belongs to the array range 1..MAXASIZE, else -1 */
static int arrayindex(const TValue *key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    if (n >= 1 && n <= MAXASIZE) {
      int k = cast(int, n);
      if (cast(lua_Number, k) == n) return k;
    }
  }
  return -1;
}

/* ---- lookups ---- */

const TValue *luaH_getnum(Table *t, int key) {
  if (cast(unsigned int, key - 1) < cast(unsigned int, t->sizearray))
    return &t->array[key - 1];
  if (t->node != NULL) {
    lua_Number nk = cast(lua_Number, key);
    Node *n = hashnum(t, nk);
    do {
      if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk) return gval(n);
      n = n->next;
    } while (n);
  }
  return NULL;
}

const TValue *luaH_getstr(Table *t, TString *key) {
  if (t->node != NULL) {
    Node *n = hashpow2(t, key->tsv.hash);
    do {
      if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key) return gval(n);
      n = n->next;
    } while (n);
  }
  return NULL;
}

static const TValue *getgeneric(Table *t, const TValue *key) {
  if (t->node != NULL) {
    Node *n = mainposition(t, key);
    do {
      if (luaO_rawequalObj(gkey(n), key)) return gval(n);
      n = n->next;
    } while (n);
  }
  return NULL;
}

const TValue *luaH_get(Table *t, const TValue *key) {
  switch (ttype(key)) {
    case LUA_TNIL: return NULL;
    case LUA_TSTRING: return luaH_getstr(t, tsvalue(key));
    case LUA_TNUMBER: {
      int k = arrayindex(key);
      if (k > 0) return luaH_getnum(t, k);
      if (nvalue(key) != nvalue(key)) return NULL; /* NaN is never a key */
      return getgeneric(t, key);
    }
    default: return getgeneric(t, key);
  }
}

/* ---- rehash ---- */

static void setarrayvector(lua_State *L, Table *t, int size) {
  int i;
  luaM_reallocvector(L, t->array, t->sizearray, size, TValue);
  for (i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

/* give t a fresh hash part for at least size keys (none if size is 0) */
static void setnodevector(lua_State *L, Table *t, int size) {
  int lsize, i;
  Node *node = NULL;
  if (size == 0) {
    lsize = 0;
  } else {
    lsize = ceillog2(size);
    if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
    size = 1 << lsize;
    luaM_reallocvector(L, node, 0, size, Node);
    for (i = 0; i < size; i++) {
      node[i].next = NULL;
      setnilvalue(gkey(&node[i]));
      setnilvalue(gval(&node[i]));
    }
  }
  t->node = node;
  t->lsizenode = cast(lu_byte, lsize);
  t->lastfree = node == NULL ? NULL : node + size;
}

/* nums[i] counts the keys k with 2^(i-1) < k <= 2^i */
static int numusearray(const Table *t, int *nums) {
  int lg, ttlg, ause = 0, i = 1;
  for (lg = 0, ttlg = 1; lg <= MAXBITS; lg++, ttlg *= 2) {
    int lc = 0;
    int lim = ttlg;
    if (lim > t->sizearray) {
      lim = t->sizearray;
      if (i > lim) break;
    }
    for (; i <= lim; i++)
      if (!ttisnil(&t->array[i - 1])) lc++;
    nums[lg] += lc;
    ause += lc;
  }
  return ause;
}

static int countint(const TValue *key, int *nums) {
  int k = arrayindex(key);
  if (k > 0) {
    nums[ceillog2(k)]++;
    return 1;
  }
  return 0;
}

static int numusehash(const Table *t, int *nums, int *pnasize) {
  int totaluse = 0, ause = 0;
  int i = sizenode(t);
  while (i--) {
    Node *n = &t->node[i];
    if (!ttisnil(gval(n))) {
      ause += countint(gkey(n), nums);
      totaluse++;
    }
  }
  *pnasize += ause;
  return totaluse;
}

/* the array size n and the number of keys that go to it */
static int computesizes(int nums[], int *narray) {
  int i, twotoi;
  int a = 0;  /* keys below 2^i */
  int na = 0; /* keys that go to the array part */
  int n = 0;  /* array size chosen so far */
  for (i = 0, twotoi = 1; twotoi / 2 < *narray; i++, twotoi *= 2) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a > twotoi / 2) {
        n = twotoi;
        na = a;
      }
    }
    if (a == *narray) break;
  }
  *narray = n;
  return na;
}

static TValue *newkey(lua_State *L, Table *t, const TValue *key);

static void reinsert(lua_State *L, Table *t, const TValue *key,
                     const TValue *val) {
  int k = arrayindex(key);
  if (k > 0 && k <= t->sizearray)
    setobj(&t->array[k - 1], val);
  else
    setobj(newkey(L, t, key), val);
}

static void resize(lua_State *L, Table *t, int nasize, int nhsize) {
  int i;
  int oldasize = t->sizearray;
  int oldhsize = sizenode(t);
  Node *nold = t->node;
  /* grow the array first: if that fails nothing else has changed */
  if (nasize > oldasize) setarrayvector(L, t, nasize);
  setnodevector(L, t, nhsize);
  if (nasize < oldasize) {
    t->sizearray = nasize;
    for (i = nasize; i < oldasize; i++)
      if (!ttisnil(&t->array[i])) {
        TValue k;
        setnvalue(&k, cast(lua_Number, i + 1));
        setobj(newkey(L, t, &k), &t->array[i]);
      }
    luaM_reallocvector(L, t->array, oldasize, nasize, TValue);
  }
  for (i = oldhsize - 1; i >= 0; i--) {
    Node *old = nold + i;
    if (!ttisnil(gval(old))) reinsert(L, t, gkey(old), gval(old));
  }
  if (nold != NULL) luaM_freearray(L, nold, oldhsize, Node);
}

/* make room for key ek, which is about to be inserted */
static void rehash(lua_State *L, Table *t, const TValue *ek) {
  int nasize, na, i, totaluse;
  int nums[MAXBITS + 1];
  for (i = 0; i <= MAXBITS; i++) nums[i] = 0;
  nasize = numusearray(t, nums);
  totaluse = nasize;
  totaluse += numusehash(t, nums, &nasize);
  nasize += countint(ek, nums);
  totaluse++;
  na = computesizes(nums, &nasize);
  resize(L, t, nasize, totaluse - na);
}

/* ---- insertion ---- */

static Node *getfreepos(Table *t) {
  while (t->lastfree > t->node) {
    t->lastfree--;
    if (ttisnil(gkey(t->lastfree))) return t->lastfree;
  }
  return NULL;
}

/*
 * Insert a key that is not in the table (not nil, not NaN, not in the
 * array range). A node whose value is nil is reused in place: it stays in
 * whatever chain it was in, which only adds a harmless step to that chain.
 */
static TValue *newkey(lua_State *L, Table *t, const TValue *key) {
  Node *mp;
  int k = arrayindex(key);
  if (k > 0 && k <= t->sizearray) return &t->array[k - 1];
  if (t->node == NULL) {
    rehash(L, t, key);
    return newkey(L, t, key);
  }
  mp = mainposition(t, key);
  if (!ttisnil(gval(mp))) {
    Node *othern;
    Node *n = getfreepos(t);
    if (n == NULL) {
      rehash(L, t, key);
      return newkey(L, t, key);
    }
    othern = mainposition(t, gkey(mp));
    if (othern != mp) {
      /* the colliding node is out of its main position: move it away */
      while (othern->next != mp) othern = othern->next;
      othern->next = n;
      *n = *mp; /* its chain link goes along */
      mp->next = NULL;
      setnilvalue(gval(mp));
    } else {
      /* the colliding node belongs there: the new key goes to n */
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  /* a node that had a key keeps one (at worst a dead key): mp was free,
     or its value was cleared */
  lua_assert(ttisnil(gval(mp)));
  setobj(gkey(mp), key);
  return gval(mp);
}

void luaH_checkkey(lua_State *L, const TValue *key) {
  if (ttisnil(key))
    luaG_runerror(L, "table index is nil");
  else if (ttisnumber(key) && nvalue(key) != nvalue(key))
    luaG_runerror(L, "table index is NaN");
}

/*
 * A node whose key was declared dead but whose object is the one given
 * (same address, and found in the chain of that key) becomes live again.
 */
static TValue *revive(Table *t, const TValue *key) {
  if (iscollectable(key) && t->node != NULL) {
    Node *n = mainposition(t, key);
    do {
      if (ttype(gkey(n)) == LUA_TDEADKEY && gcvalue(gkey(n)) == gcvalue(key)) {
        setobj(gkey(n), key);
        return gval(n);
      }
      n = n->next;
    } while (n);
  }
  return NULL;
}

/*
 * t[key] = val without metamethods. Assigning nil to an absent key adds
 * nothing; assigning nil to a present one keeps its node (see above).
 */
void luaH_setobj(lua_State *L, Table *t, const TValue *key, const TValue *val) {
  TValue *slot;
  luaH_checkkey(L, key);
  t->flags = 0; /* the table may be a metatable: forget cached absences */
  slot = cast(TValue *, luaH_get(t, key));
  if (slot == NULL) {
    if (ttisnil(val)) return;
    slot = revive(t, key);
    if (slot == NULL) slot = newkey(L, t, key);
  }
  setobj(slot, val);
}

void luaH_setnumobj(lua_State *L, Table *t, int key, const TValue *val) {
  TValue k;
  TValue *slot = cast(TValue *, luaH_getnum(t, key));
  if (slot != NULL) {
    setobj(slot, val);
    return;
  }
  setnvalue(&k, cast(lua_Number, key));
  luaH_setobj(L, t, &k, val);
}

Table *luaH_new(lua_State *L, int narray, int nhash) {
  Table *t = luaM_new(L, Table);
  t->metatable = NULL;
  t->flags = cast(lu_byte, ~0);
  t->array = NULL;
  t->sizearray = 0;
  t->node = NULL;
  t->lsizenode = 0;
  t->lastfree = NULL;
  t->gclist = NULL;
  luaC_link(L, obj2gco(t), LUA_TTABLE);
  /* linked first, so that a failure below leaves a valid (empty) table */
  if (narray > 0) setarrayvector(L, t, narray);
  if (nhash > 0) setnodevector(L, t, nhash);
  return t;
}

void luaH_free(lua_State *L, Table *t) {
  if (t->node != NULL) luaM_freearray(L, t->node, sizenode(t), Node);
  luaM_freearray(L, t->array, t->sizearray, TValue);
  luaM_free(L, t, sizeof(Table));
}

/* ---- traversal ---- */

/*
 * Position of key in the traversal order: array slots first, then nodes.
 * A dead key still matches by address: the caller holds the key, so the
 * object at that address is the one that was in the node.
 */
static int findindex(lua_State *L, Table *t, const TValue *key) {
  int i;
  Node *n;
  if (ttisnil(key)) return -1;
  i = arrayindex(key);
  if (i > 0 && i <= t->sizearray) return i - 1;
  if (t->node != NULL && !(ttisnumber(key) && nvalue(key) != nvalue(key))) {
    n = mainposition(t, key);
    do {
      if (luaO_rawequalObj(gkey(n), key) ||
          (ttype(gkey(n)) == LUA_TDEADKEY && iscollectable(key) &&
           gcvalue(gkey(n)) == gcvalue(key)))
        return cast(int, n - t->node) + t->sizearray;
      n = n->next;
    } while (n);
  }
  luaG_runerror(L, "invalid key for `next'");
  return 0;
}

/* the key is at stack slot keyidx; the next key and value go there */
int luaH_next(lua_State *L, Table *t, int keyidx) {
  int i = findindex(L, t, s2v(L, keyidx));
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(s2v(L, keyidx), cast(lua_Number, i + 1));
      setobj(s2v(L, keyidx + 1), &t->array[i]);
      return 1;
    }
  }
  for (i -= t->sizearray; i < sizenode(t); i++) {
    Node *n = gnode(t, i);
    if (!ttisnil(gval(n))) {
      setobj(s2v(L, keyidx), gkey(n));
      setobj(s2v(L, keyidx + 1), gval(n));
      return 1;
    }
  }
  return 0;
}
