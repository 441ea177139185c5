// Opening and closing a state: what a fresh state holds and counts, a state
// opened in memory that held other data, the heap kept whole as the string
// table grows and shrinks, the state's own error messages, and lua_close
// running every finalizer even when they fail.
#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_info.h"
#include "import_patch.h"
#include "lua_fixture.h"

namespace {

// The C run-time's malloc, realloc and free of this program (through which
// lua50 allocates), replaced for a while: the allocation numbered fail_at
// gives NULL, the memory given out is filled with copies of a word (none
// for 0), and the blocks and bytes given out and not freed are counted.
// Nothing else may allocate meanwhile (no GoogleTest check in between).
namespace allocations {
void *(__cdecl *real_malloc)(size_t);
void *(__cdecl *real_realloc)(void *, size_t);
void(__cdecl *real_free)(void *);
int made, fail_at, live;
size_t live_bytes;
uintptr_t fill;

void fill_from(void *block, size_t from, size_t to) {
  unsigned char *bytes = static_cast<unsigned char *>(block);
  if (fill != 0)
    for (size_t i = from; i < to; i++) bytes[i] = reinterpret_cast<const unsigned char *>(&fill)[i % sizeof fill];
}

void *__cdecl counted_malloc(size_t size) {
  if (made++ == fail_at) return nullptr;
  void *block = real_malloc(size);
  if (block != nullptr) live++, live_bytes += size, fill_from(block, 0, size);
  return block;
}

void *__cdecl counted_realloc(void *old, size_t size) {
  if (made++ == fail_at) return nullptr;
  const size_t old_size = old != nullptr ? _msize(old) : 0;
  void *block = real_realloc(old, size);
  if (block != nullptr) {
    if (old == nullptr) live++;
    live_bytes += size - old_size;
    fill_from(block, old_size, size);
  }
  return block;
}

void __cdecl counted_free(void *block) {
  if (block != nullptr) live--, live_bytes -= _msize(block);
  real_free(block);
}

void *replace(const char *function, void *replacement) {
  return pe::ReplaceImport(nullptr, GLYPHTROVE_CRT_DLL, function, replacement);
}

// Counts from now on, failing allocation number `allocation` (-1: none) and
// filling new memory with copies of `word`.
bool start(int allocation, uintptr_t word = 0) {
  made = live = 0;
  live_bytes = 0;
  fail_at = allocation;
  fill = word;
  real_malloc = reinterpret_cast<decltype(real_malloc)>(replace("malloc", reinterpret_cast<void *>(counted_malloc)));
  real_realloc =
      reinterpret_cast<decltype(real_realloc)>(replace("realloc", reinterpret_cast<void *>(counted_realloc)));
  real_free = reinterpret_cast<decltype(real_free)>(replace("free", reinterpret_cast<void *>(counted_free)));
  return real_malloc && real_realloc && real_free;
}

void stop() {
  if (real_malloc) replace("malloc", reinterpret_cast<void *>(real_malloc));
  if (real_realloc) replace("realloc", reinterpret_cast<void *>(real_realloc));
  if (real_free) replace("free", reinterpret_cast<void *>(real_free));
}

lua_State *open_failing_at(int allocation) {
  lua_State *L = start(allocation) ? lua_open() : nullptr;
  stop();
  return L;
}

// A state whose memory held copies of word before lua_open took it.
lua_State *open_in_memory_holding(uintptr_t word) {
  lua_State *L = start(-1, word) ? lua_open() : nullptr;
  stop();
  return L;
}
}  // namespace allocations

int raise_message(lua_State *L) {
  lua_pushstring(L, "raised");
  return lua_error(L);
}

int sum_two(lua_State *L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
  return 1;
}

// The memory lua_open takes holds a pattern, or the address of a block in
// use, which a state must neither free nor write to.
TEST(LuaOpen, AStateOpensWholeInMemoryThatHeldOtherData) {
  const size_t victim_size = 48;
  char *victim = static_cast<char *>(malloc(victim_size));
  ASSERT_NE(victim, nullptr);
  memset(victim, 'v', victim_size);
  const uintptr_t words[] = {0xA5A5A5A5u, reinterpret_cast<uintptr_t>(victim), 0x5A5A5A5Au};
  for (uintptr_t word : words) {
    SCOPED_TRACE(word);
    lua_State *L = allocations::open_in_memory_holding(word);
    ASSERT_NE(L, nullptr);
    // a few KB, and the first collection at four times them (both figures
    // are whole KB, rounded down)
    const int count = lua_getgccount(L);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 32);
    EXPECT_GE(lua_getgcthreshold(L), 4 * count);
    EXPECT_LT(lua_getgcthreshold(L), 4 * (count + 1));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(lua_istable(L, LUA_REGISTRYINDEX));
    EXPECT_TRUE(lua_istable(L, LUA_GLOBALSINDEX));
    EXPECT_FALSE(lua_rawequal(L, LUA_REGISTRYINDEX, LUA_GLOBALSINDEX));
    lua_pushstring(L, "x");
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));  // no globals yet
    lua_pop(L, 1);
    allocations::start(-1, word);
    lua_newuserdata(L, 40);
    allocations::stop();
    EXPECT_EQ(lua_getmetatable(L, -1), 0);  // nor has a new userdata a metatable
    lua_pop(L, 1);

    lua_pushcfunction(L, sum_two);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    EXPECT_EQ(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    lua_pushcfunction(L, raise_message);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "raised");
    EXPECT_EQ(lua_gettop(L), 2);
    lua_concat(L, 2);
    EXPECT_STREQ(lua_tostring(L, -1), "5raised");
    lua_setgcthreshold(L, 0);
    EXPECT_LE(lua_getgccount(L), count + 1);
    lua_close(L);
    EXPECT_EQ(_msize(victim), victim_size);  // still allocated
    EXPECT_EQ(std::count(victim, victim + victim_size, 'v'), static_cast<long>(victim_size));
  }
  free(victim);
}

// The threshold lua_open sets lets a state collect without any call to
// lua_setgcthreshold: garbage made from the start stays bounded.
TEST(LuaOpen, AFreshStateCollectsOnItsOwn) {
  lua_State *L = lua_open();
  ASSERT_NE(L, nullptr);
  const int base = lua_getgccount(L);
  int peak = 0;
  for (int i = 0; i < 20000; i++) {
    lua_newtable(L);
    lua_pop(L, 1);
    peak = std::max(peak, lua_getgccount(L));
  }
  // 20,000 such tables alive would be some 800 KB
  EXPECT_LT(peak, 4 * base + 64) << "base " << base << " KB";
  lua_close(L);
}

// as an error handler, it would replace the message
int replacing_handler(lua_State *L) {
  lua_pushstring(L, "handled");
  return 1;
}

int panic_to_stderr(lua_State *L) {
  fprintf(stderr, "panic: %s\n", lua_tostring(L, -1));
  fflush(stderr);
  return 0;
}

// A fresh state has no error handler: an error outside any lua_pcall
// reaches the panic function as raised, whatever function the stack holds;
// with no panic function set, the program exits.
TEST(LuaOpenDeathTest, AnErrorOutsideAnyPcallCallsNoHandler) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        lua_State *L = allocations::open_in_memory_holding(0xA5A5A5A5u);
        lua_atpanic(L, panic_to_stderr);
        lua_pushcfunction(L, replacing_handler);
        lua_pushcfunction(L, replacing_handler);
        lua_pushcfunction(L, raise_message);
        lua_call(L, 0, 0);
        exit(0);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "panic: raised");
  EXPECT_EXIT(
      {
        lua_State *L = allocations::open_in_memory_holding(0xA5A5A5A5u);
        lua_pushcfunction(L, raise_message);
        lua_call(L, 0, 0);
        exit(0);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

int huge_userdata(lua_State *L) {
  lua_newuserdata(L, 0x7FFFFF00u);  // cannot exist in a 32-bit process
  return 1;
}

int calls_itself(lua_State *L) {
  lua_pushcfunction(L, calls_itself);
  lua_call(L, 0, 0);
  return 0;
}

// The messages of a memory error and of an error in error handling are the
// state's own strings: collections, and new strings of their length in the
// memory of the collected ones, leave them as they were.
TEST_F(LuaTest, TheStatesOwnMessagesOutliveCollections) {
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 300; i++) {
      lua_pushfstring(L, "%d %s", 1000000 + i, "garbage garbage garbage");
      lua_pushlstring(L, lua_tostring(L, -1), 17);
      lua_pushlstring(L, lua_tostring(L, -2), 23);
      lua_pop(L, 3);
      if (i % 100 == 0) lua_setgcthreshold(L, 0);
    }
    lua_pushcfunction(L, huge_userdata);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
    EXPECT_STREQ(top_string(), "not enough memory");
    lua_pushcfunction(L, calls_itself);  // as its own handler
    lua_pushcfunction(L, raise_message);
    EXPECT_EQ(lua_pcall(L, 0, 0, -2), LUA_ERRERR);
    EXPECT_STREQ(top_string(), "error in error handling");
    lua_settop(L, 0);
  }
}

// Every heap of the process passes HeapValidate (msvcrt's malloc uses one).
bool heaps_are_whole() {
  HANDLE heaps[256];
  const DWORD n = GetProcessHeaps(256, heaps);
  for (DWORD i = 0; i < n && i < 256; i++)
    if (!HeapValidate(heaps[i], 0, nullptr)) return false;
  return true;
}

// The string table doubles as strings come and halves as they go: no
// write of that lands outside its blocks.
TEST(LuaOpen, TheHeapStaysWholeAsTheStringTableGrowsAndShrinks) {
  ASSERT_TRUE(heaps_are_whole());
  lua_State *L = lua_open();
  ASSERT_NE(L, nullptr);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    lua_newtable(L);
    for (int i = 0; i < 3000; i++) {
      lua_pushfstring(L, "string %d of round %d", i, round);
      lua_rawseti(L, 1, i + 1);
    }
    EXPECT_TRUE(heaps_are_whole());
    lua_settop(L, 0);
    lua_setgcthreshold(L, 0);
    EXPECT_TRUE(heaps_are_whole());
  }
  lua_close(L);
  EXPECT_TRUE(heaps_are_whole());
}

// lua_open fails, whichever of its allocations finds no memory, with NULL,
// and gives back every block it had taken.
TEST(LuaOpen, WhenMemoryRunsOutItGivesBackWhatItTook) {
  int needed = 0;
  for (int fail_at = 0; fail_at < 200; fail_at++) {
    SCOPED_TRACE(fail_at);
    lua_State *L = allocations::open_failing_at(fail_at);
    ASSERT_NE(allocations::real_malloc, nullptr);
    ASSERT_NE(allocations::real_realloc, nullptr);
    ASSERT_NE(allocations::real_free, nullptr);
    if (L != nullptr) {
      needed = fail_at;
      EXPECT_EQ(allocations::made, fail_at);  // no allocation failed
      lua_close(L);
      break;
    }
    EXPECT_EQ(allocations::live, 0);
  }
  EXPECT_GT(needed, 5);  // it opened once every allocation had failed in turn
}

// lua_getgccount is the bytes the state holds from the C run-time, in whole
// KB, at every moment of its life: through strings, tables, userdata and
// stacks that grow, shrink and are collected; lua_close gives them all back.
TEST(LuaOpen, TheCountIsTheBytesTheStateHolds) {
  int steps = 0, wrong = 0, first_wrong = -1, counted = 0, held = 0;
  int live_after_close = -1;
  size_t bytes_after_close = 1;
  if (allocations::start(-1)) {
    lua_State *L = lua_open();
    lua_newtable(L);  // 1: what is kept
    for (int i = 1; i <= 3000; i++) {
      switch (i % 4) {
        case 0: lua_newuserdata(L, static_cast<size_t>(i)); break;
        case 1: lua_pushfstring(L, "%d:%s", i, i % 8 == 1 ? "a longer string to keep" : "s"); break;
        case 2: lua_newtable(L), lua_pushnumber(L, i), lua_rawseti(L, -2, i % 50 + 1); break;
        default: lua_pushnumber(L, i), lua_pushnumber(L, i), lua_concat(L, 2); break;
      }
      if (i % 3 == 0) lua_rawseti(L, 1, i); else lua_pop(L, 1);
      if (i % 500 == 0) {  // a deep stack, then nothing kept
        lua_checkstack(L, 1000);
        for (int k = 0; k < 1000; k++) lua_pushnumber(L, k);
        lua_settop(L, 1);
        if (i % 1000 == 0) {
          lua_settop(L, 0);
          lua_newtable(L);
        }
        for (int k = 0; k < 4; k++) lua_setgcthreshold(L, 0);
      }
      steps++;
      if (lua_getgccount(L) != static_cast<int>(allocations::live_bytes >> 10) && wrong++ == 0) {
        first_wrong = i;
        counted = lua_getgccount(L);
        held = static_cast<int>(allocations::live_bytes);
      }
    }
    lua_close(L);
    live_after_close = allocations::live;
    bytes_after_close = allocations::live_bytes;
  }
  allocations::stop();
  ASSERT_NE(allocations::real_malloc, nullptr);
  EXPECT_EQ(steps, 3000);
  EXPECT_EQ(wrong, 0) << "first at step " << first_wrong << ": " << counted << " KB counted, " << held
                      << " bytes held";
  EXPECT_EQ(live_after_close, 0);
  EXPECT_EQ(bytes_after_close, 0u);
}

// ---- lua_close and the finalizers ----

int finalizer_calls;
int count_at_first_failure, most_count_at_failure;  // lua_getgccount seen by failing_finalizer

int failing_finalizer(lua_State *L) {
  const int count = lua_getgccount(L);
  if (finalizer_calls++ == 0) count_at_first_failure = most_count_at_failure = count;
  most_count_at_failure = std::max(most_count_at_failure, count);
  lua_pushstring(L, "finalizer failed");
  return lua_error(L);
}

// A userdata whose __gc is finalizer.
void push_userdata_finalized_by(lua_State *L, lua_CFunction finalizer) {
  lua_newuserdata(L, 8);
  lua_newtable(L);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, finalizer);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
}

// n userdata whose __gc fails, in the registry, and one more on the stack;
// how many __gc calls lua_close makes.
int finalizer_calls_at_close(int n) {
  lua_State *L = lua_open();
  for (int i = 1; i <= n; i++) {
    push_userdata_finalized_by(L, failing_finalizer);
    lua_rawseti(L, LUA_REGISTRYINDEX, i);
  }
  push_userdata_finalized_by(L, failing_finalizer);
  finalizer_calls = 0;
  lua_close(L);
  return finalizer_calls;
}

// Each failure is caught and the rest go on: every finalizer runs once, each
// with a call depth of its own (there are more than calls may nest), and a
// failure leaves nothing behind: the last one runs in the memory the first
// had.
TEST(LuaClose, EveryFinalizerRunsOnceThoughEachOneFails) {
  for (int n : {0, 2, 300}) {
    EXPECT_EQ(finalizer_calls_at_close(n), n + 1) << n;
    EXPECT_LE(most_count_at_failure, count_at_first_failure + 1) << n;
  }
}

// Nor does the stack, or anything else, grow with the failures: the last of
// hundreds of thousands runs as the first did.
TEST(LuaClose, HundredsOfThousandsOfFailingFinalizersAllRun) {
  EXPECT_EQ(finalizer_calls_at_close(400000), 400001);
  EXPECT_LE(most_count_at_failure, count_at_first_failure + 1);
}

int nest_depth;

int nest(lua_State *L) {  // calls itself until calls nest too deep
  nest_depth++;
  lua_pushcfunction(L, nest);
  lua_call(L, 0, 0);
  return 0;
}

int deepest_nesting;

int measuring_finalizer(lua_State *L) {
  nest_depth = 0;
  lua_pushcfunction(L, nest);
  if (lua_pcall(L, 0, 0, 0) == LUA_ERRRUN) deepest_nesting = nest_depth;
  return 0;
}

// Finalizers at lua_close run as those of a collection from outside any
// call do: calls nest as deep below them.
TEST(LuaClose, FinalizersRunAtTheDepthOfACollection) {
  lua_State *L = lua_open();
  ASSERT_NE(L, nullptr);
  push_userdata_finalized_by(L, measuring_finalizer);
  lua_pop(L, 1);
  deepest_nesting = 0;
  lua_setgcthreshold(L, 0);
  const int in_collection = deepest_nesting;
  EXPECT_GT(in_collection, 150);
  push_userdata_finalized_by(L, measuring_finalizer);
  lua_rawseti(L, LUA_REGISTRYINDEX, 1);
  deepest_nesting = 0;
  lua_close(L);
  EXPECT_EQ(deepest_nesting, in_collection);
}

int count_in_finalizer;

// (userdata): collects until the stack has shrunk back, then takes the count
int collecting_finalizer(lua_State *L) {
  for (int i = 0; i < 20; i++) lua_setgcthreshold(L, 0);
  count_in_finalizer = lua_getgccount(L);
  return 0;
}

int fill_granted_space(lua_State *L) {  // grants itself 2000 slots and fills them
  if (lua_checkstack(L, 2000)) lua_settop(L, 2000);
  return 0;
}

// A finalizer at lua_close runs in a frame of its own, above no frame of a
// call made before: the stack that a call which returned had grown is given
// back by the finalizer's collections.
TEST(LuaClose, AFinalizerRunsInAFrameOfItsOwn) {
  lua_State *L = lua_open();
  ASSERT_NE(L, nullptr);
  push_userdata_finalized_by(L, collecting_finalizer);
  lua_rawseti(L, LUA_REGISTRYINDEX, 1);
  lua_setgcthreshold(L, 0);
  const int base = lua_getgccount(L);
  lua_setgcthreshold(L, base + 1000);  // no collection before lua_close
  lua_pushcfunction(L, fill_granted_space);
  lua_call(L, 0, 0);
  const int grown = lua_getgccount(L);
  count_in_finalizer = -1;
  lua_close(L);
  EXPECT_GT(grown, base + 30);  // 2000 slots of 16 bytes
  EXPECT_GE(count_in_finalizer, base);
  EXPECT_LE(count_in_finalizer, base + 2);
}

}  // namespace
