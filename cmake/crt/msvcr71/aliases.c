/* Names that the build's code, libstdc++ and GoogleTest call, which
   MinGW-w64's import library for msvcr71.dll lacks: each is the msvcr71.dll
   function it stands for. The POSIX names are the DLL's underscored
   functions. msvcr71.dll has no _stat32 and _localtime32: its _stat and
   localtime are the 32-bit-time forms, which the headers for later
   run-times name so.

   Each name is a jump to the import library's own entry of that function,
   and its import pointer (__imp_NAME, what code declared dllimport calls
   through) holds that entry's address. They are code, not import entries
   of a library of their own: the module's import table names msvcr71.dll
   once, and its layout does not depend on the folder the build is in (the
   linker orders the import entries of different libraries by the
   libraries' paths). */

/* In assembler, a C name has a leading underscore. */
#define ALIAS(name, target)                                   \
  __asm__(".text\n"                                           \
          ".globl _" #name "\n"                               \
          "_" #name ":\n"                                     \
          "  jmp _" #target "\n"                              \
          ".section .data\n"                                  \
          ".globl __imp__" #name "\n"                         \
          ".p2align 2\n"                                      \
          "__imp__" #name ":\n"                               \
          "  .long _" #target "\n"                            \
          ".text\n");

ALIAS(close, _close)
ALIAS(creat, _creat)
ALIAS(dup, _dup)
ALIAS(dup2, _dup2)
ALIAS(fdopen, _fdopen)
ALIAS(fileno, _fileno)
ALIAS(nextafter, _nextafter)
ALIAS(read, _read)
ALIAS(strdup, _strdup)
ALIAS(write, _write)
ALIAS(_localtime32, localtime)
ALIAS(_stat32, _stat)
