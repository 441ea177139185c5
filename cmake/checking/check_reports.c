/* What the checking build (cmake/Checking.cmake) does when one of its
   checks fails, linked into every program and module it makes: a line on
   stderr that names the check, then abort() (exit status 3).

   GCC's stack protector and the fortified C library calls end in
   __stack_chk_fail and __chk_fail. MinGW-w64's libssp has them, but writes
   its message to /dev/tty, which does not exist on Windows, so a failure is
   a bare illegal instruction there; and it seeds the guard value from
   CryptGenRandom, which adds advapi32.dll to every import table. These
   definitions take the place of its ssp.o (its fortified functions,
   __memcpy_chk and the like, still come from libssp.a and end here). The
   guard is a fixed value, which serves a build that looks for faults
   rather than attacks; it has no zero byte, so that the commonest fault of
   all, a terminating zero written one past a buffer, changes it (the
   terminator canary, whose first byte is zero, lets that pass). */
#include <stdio.h>
#include <stdlib.h>

#include "lua_checks.h"

static void __attribute__((noreturn)) report(const char *what) {
  (void)fputs(what, stderr);
  (void)fflush(stderr);
  abort();
}

void *__stack_chk_guard = (void *)0x5ac3e1a7;

void __attribute__((noreturn)) __stack_chk_fail(void) {
  report("*** stack smashing detected ***: a function's frame was written past its end\n");
}

void __attribute__((noreturn)) __stack_chk_fail_local(void) { __stack_chk_fail(); }

void __attribute__((noreturn)) __chk_fail(void) {
  report("*** buffer overflow detected ***: a fortified C library call was given a too small buffer\n");
}

void glyphtrove_lua_check_failed(const char *check, const char *file, int line,
                                 const char *condition) {
  (void)fprintf(stderr, "%s:%d: %s failed: %s\n", file, line, check, condition);
  (void)fflush(stderr);
  abort();
}
