/* Lua's own checks in the checking build (cmake/Checking.cmake): forced
   into every file of the Lua library, lua50/ or the release's, from the
   compiler command line (-include), so that both libraries take these two
   definitions in place of their empty ones (each defines api_check and
   lua_assert only where they are not defined yet). A failed check names its
   file, line and condition on stderr and aborts the program. */
#ifndef GLYPHTROVE_LUA_CHECKS_H
#define GLYPHTROVE_LUA_CHECKS_H

void glyphtrove_lua_check_failed(const char *check, const char *file, int line,
                                 const char *condition) __attribute__((noreturn));

/* a condition on what the caller of the C API passes (the stack, an index) */
#define api_check(L, o) \
  ((o) ? (void)0 : glyphtrove_lua_check_failed("api_check", __FILE__, __LINE__, #o))
/* a condition on the library's own state */
#define lua_assert(c) \
  ((c) ? (void)0 : glyphtrove_lua_check_failed("lua_assert", __FILE__, __LINE__, #c))

#endif
