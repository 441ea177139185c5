/* rand_s, which msvcr71.dll lacks (it came with msvcr80) and libstdc++'s
   std::random_device refers to: a random number from the system's generator,
   RtlGenRandom (advapi32's SystemFunction036), as the later run-times take it. */
#include <windows.h>
#include <errno.h>

BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

static int __cdecl RandS(unsigned int* value)
{
    if (value == NULL)
        return EINVAL;
    if (!SystemFunction036(value, sizeof *value)) {
        *value = 0;
        return ENOMEM;
    }
    return 0;
}

/* Callers reach it through the import pointer, as they would a DLL's function. */
int(__cdecl* __MINGW_IMP_SYMBOL(rand_s))(unsigned int*) = RandS;
